// The list implementation: the first 8 entries and 64 bytes of payload live
// inside the object, so short messages are built without touching the heap.
// Payloads added past the pool go into arena chunks that never move, so a
// long message costs a few allocations instead of one per payload.
#pragma once

#include "IVarList.h"

class CVarList final : public IVarList {
public:
    static constexpr std::size_t kInlineEntries = 8;
    static constexpr std::size_t kPoolBytes = 64;
    // Arena chunks: the first holds this many bytes, each next one twice the
    // last, up to kArenaMaxChunkBytes.
    static constexpr std::size_t kArenaChunkBytes = 1024;
    static constexpr std::size_t kArenaMaxChunkBytes = 64 * 1024;

    CVarList();
    CVarList(const IVarList& source);   // NOLINT: implicit on purpose, like a copy
    CVarList(const CVarList& source);
    // Moves hand over the entry array, the arena and the blocks, and copy
    // only the inline entries and pool bytes; the source is left empty, as if
    // newly constructed.
    CVarList(CVarList&& source) noexcept;
    CVarList& operator=(const IVarList& source);
    CVarList& operator=(const CVarList& source);
    CVarList& operator=(CVarList&& source) noexcept;
    ~CVarList() override;

    bool AddInt(std::int32_t value) override;
    bool AddInt64(std::int64_t value) override;
    bool AddFloat(float value) override;
    bool AddString(const char* value) override;
    bool AddWideStr(const char16_t* value) override;
    bool AddObject(const ObjectId& value) override;
    bool AddUserData(const void* data, std::size_t size) override;
    bool AddIntWithMark(int mark, std::int32_t value) override;
    bool AddFloatWithMark(int mark, float value) override;
    bool AddStringWithMark(int mark, const char* value) override;
    bool AddWideStrWithMark(int mark, const char16_t* value) override;
    bool AddObjectWithMark(int mark, const ObjectId& value) override;
    bool AppendList(const IVarList& source) override;
    bool AppendRange(const IVarList& source, std::size_t start, std::size_t count) override;
    void Clear() override;
    bool IsEmpty() const override;
    std::size_t GetCount() const override;
    std::uint32_t GetTag(std::size_t index) const override;
    int GetType(std::size_t index) const override;
    int GetMark(std::size_t index) const override;
    std::int32_t GetInt(std::size_t index) const override;
    std::int64_t GetInt64(std::size_t index) const override;
    float GetFloat(std::size_t index) const override;
    const char* GetString(std::size_t index) const override;
    const char16_t* GetWideStr(std::size_t index) const override;
    ObjectId GetObject(std::size_t index) const override;
    const void* GetUserData(std::size_t index, std::size_t& size) const override;
    bool SetInt(std::size_t index, std::int32_t value) override;
    bool SetFloat(std::size_t index, float value) override;
    bool SetString(std::size_t index, const char* value) override;
    bool SetWideStr(std::size_t index, const char16_t* value) override;
    bool SetObject(std::size_t index, const ObjectId& value) override;

    // Introspection for tests and diagnostics.
    std::size_t GetCapacity() const { return capacity_; }
    std::size_t GetPoolUsed() const { return poolUsed_; }
    bool IsInPool(const void* p) const;

private:
    // Where a payload lives, which decides whether it is freed on its own.
    enum class Storage : std::uint32_t {
        kNone,      // the value is held in the entry
        kPool,      // in pool_
        kArena,     // in an arena chunk, freed with the arena
        kOwnBlock,  // a setter's copy past the pool: freed when replaced
    };
    struct Entry {
        union Value {
            std::int32_t i32;
            float f32;
            std::int64_t i64;
            void* payload;
        };
        std::uint32_t tag;   // kind in bits 0-3, mark in bits 4-7
        Storage storage;     // fills what would be padding before the value
        Value value;
    };
    struct Payload {
        void* bytes;
        Storage storage;
    };
    struct ArenaChunk;

    void ResetToEmpty() noexcept;
    void TakeFrom(CVarList& source) noexcept;
    void FreeHeapParts();
    void FreeOwnBlocks();
    void FreeArena();
    void FreePayload(Entry& entry);
    void EnsureRoom();
    void* TakePoolBytes(std::size_t size, std::size_t alignment);
    void* ReserveInArena(std::size_t size, std::size_t alignment);
    Payload Reserve(std::size_t size, std::size_t alignment, Storage spill);
    Payload CopyBytes(const void* bytes, std::size_t size, std::size_t alignment, Storage spill);
    Payload CopyString(const char* text, Storage spill);
    Payload CopyWideString(const char16_t* text, Storage spill);
    Payload CopyObject(const ObjectId& id);
    Payload CopyUserData(const void* data, std::size_t size);
    bool Append(std::uint32_t tag, const Entry::Value& value);
    bool Append(std::uint32_t tag, const Payload& payload);
    bool Replace(Entry& entry, const Payload& payload);
    void AppendEntryOf(const IVarList& source, std::size_t index);
    const Entry* Find(std::size_t index, VarKind kind) const;
    Entry* Find(std::size_t index, VarKind kind);

    Entry inline_[kInlineEntries];
    alignas(std::uint64_t) unsigned char pool_[kPoolBytes];
    Entry* entries_;
    std::size_t capacity_;
    std::size_t count_;
    std::size_t poolUsed_;
    ArenaChunk* arena_;            // the chunk being filled; older ones follow it
    std::size_t nextChunkBytes_;   // size of the next regular chunk
    std::size_t ownBlocks_;        // entries whose payload is kOwnBlock
};

// Chaining adders: a message can be written as one expression,
// e.g.  list << 135 << name;
IVarList& operator<<(IVarList& list, std::int32_t value);
IVarList& operator<<(IVarList& list, float value);
IVarList& operator<<(IVarList& list, const char* value);
IVarList& operator<<(IVarList& list, const char16_t* value);
IVarList& operator<<(IVarList& list, const ObjectId& value);
