// The list implementation: the first 8 entries and 64 bytes of payload live
// inside the object, so short messages are built without touching the heap.
// Payloads added past the pool go into arena chunks that never move, so a
// long message costs a few allocations instead of one per payload.
//
// The adders' and getters' fast paths are defined here: the class is final,
// so calls through a CVarList (not an IVarList) are direct and can inline.
// Growth, arena chunks, setters of texts and copies stay in CVarList.cpp.
//
// Beyond IVarList's rules: a null text is stored as the empty text, and null
// user data as zero bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "IVarList.h"

class CVarList final : public IVarList {
public:
    static constexpr std::size_t kInlineEntries = 8;
    static constexpr std::size_t kPoolBytes = 64;
    // Arena chunks: the first holds this many bytes, each next one twice the
    // last, up to kArenaMaxChunkBytes.
    static constexpr std::size_t kArenaChunkBytes = 1024;
    static constexpr std::size_t kArenaMaxChunkBytes = 64 * 1024;

    CVarList() noexcept
        : entries_(inline_),
          capacity_(kInlineEntries),
          count_(0),
          poolUsed_(0),
          arena_(nullptr),
          nextChunkBytes_(kArenaChunkBytes),
          ownBlocks_(0)
    {
    }
    // Copies append every entry of source as AppendList does: marks are not
    // kept. Assignment clears this list first.
    CVarList(const IVarList& source);   // NOLINT: implicit on purpose, like a copy
    CVarList(const CVarList& source);
    // Moves hand over the entry array, the arena and the blocks, and copy
    // only the inline entries and pool bytes; the source is left empty, as if
    // newly constructed. Pointers read from either list before are no longer
    // valid, as after Clear.
    CVarList(CVarList&& source) noexcept;
    CVarList& operator=(const IVarList& source);
    CVarList& operator=(const CVarList& source);
    CVarList& operator=(CVarList&& source) noexcept;
    ~CVarList() override
    {
        if (entries_ != inline_ || arena_ != nullptr || ownBlocks_ != 0) {
            FreeHeapParts();
        }
    }

    bool AddInt(std::int32_t value) override { return CVarList::AddIntWithMark(0, value); }
    bool AddInt64(std::int64_t value) override
    {
        Entry::Value v{};
        v.i64 = value;
        PushValue(VARKIND_INT64, v);
        return true;
    }
    bool AddFloat(float value) override { return CVarList::AddFloatWithMark(0, value); }
    bool AddString(const char* value) override { return CVarList::AddStringWithMark(0, value); }
    bool AddWideStr(const char16_t* value) override { return CVarList::AddWideStrWithMark(0, value); }
    bool AddObject(const ObjectId& value) override { return CVarList::AddObjectWithMark(0, value); }
    bool AddUserData(const void* data, std::size_t size) override;
    bool AddIntWithMark(int mark, std::int32_t value) override
    {
        Entry::Value v{};
        v.i32 = value;
        PushValue(Tag(mark, VARKIND_INT), v);
        return true;
    }
    bool AddFloatWithMark(int mark, float value) override
    {
        Entry::Value v{};
        v.f32 = value;
        PushValue(Tag(mark, VARKIND_FLOAT), v);
        return true;
    }
    bool AddStringWithMark(int mark, const char* value) override
    {
        if (value == nullptr) {
            value = kEmptyString;
        }
        PushPayload(Tag(mark, VARKIND_STRING), value, std::strlen(value) + 1, 1);
        return true;
    }
    bool AddWideStrWithMark(int mark, const char16_t* value) override
    {
        if (value == nullptr) {
            value = kEmptyWideString;
        }
        PushPayload(Tag(mark, VARKIND_WIDESTR), value, (WideLength(value) + 1) * sizeof(char16_t),
                    alignof(char16_t));
        return true;
    }
    bool AddObjectWithMark(int mark, const ObjectId& value) override
    {
        PushPayload(Tag(mark, VARKIND_OBJECT), &value, sizeof value, 1);
        return true;
    }
    bool AppendList(const IVarList& source) override;
    bool AppendRange(const IVarList& source, std::size_t start, std::size_t count) override;
    void Clear() override;
    bool IsEmpty() const override { return count_ == 0; }
    std::size_t GetCount() const override { return count_; }
    std::uint32_t GetTag(std::size_t index) const override { return index < count_ ? entries_[index].tag : 0; }
    int GetType(std::size_t index) const override { return static_cast<int>(GetTag(index) & kKindMask); }
    int GetMark(std::size_t index) const override { return static_cast<int>((GetTag(index) >> 4) & 0x0Fu); }
    std::int32_t GetInt(std::size_t index) const override
    {
        const Entry* e = Find(index, VARKIND_INT);
        return e != nullptr ? e->value.i32 : 0;
    }
    std::int64_t GetInt64(std::size_t index) const override
    {
        const Entry* e = Find(index, VARKIND_INT64);
        return e != nullptr ? e->value.i64 : 0;
    }
    float GetFloat(std::size_t index) const override
    {
        const Entry* e = Find(index, VARKIND_FLOAT);
        return e != nullptr ? e->value.f32 : 0.0f;
    }
    const char* GetString(std::size_t index) const override
    {
        const Entry* e = Find(index, VARKIND_STRING);
        return e != nullptr ? static_cast<const char*>(e->value.payload) : kEmptyString;
    }
    const char16_t* GetWideStr(std::size_t index) const override
    {
        const Entry* e = Find(index, VARKIND_WIDESTR);
        return e != nullptr ? static_cast<const char16_t*>(e->value.payload) : kEmptyWideString;
    }
    ObjectId GetObject(std::size_t index) const override
    {
        ObjectId id;
        if (const Entry* e = Find(index, VARKIND_OBJECT)) {
            std::memcpy(&id, e->value.payload, sizeof id);  // pool copies are unaligned
        }
        return id;
    }
    const void* GetUserData(std::size_t index, std::size_t& size) const override;
    bool SetInt(std::size_t index, std::int32_t value) override
    {
        Entry* e = Find(index, VARKIND_INT);
        if (e == nullptr) {
            return false;
        }
        e->value.i32 = value;
        return true;
    }
    bool SetFloat(std::size_t index, float value) override
    {
        Entry* e = Find(index, VARKIND_FLOAT);
        if (e == nullptr) {
            return false;
        }
        e->value.f32 = value;
        return true;
    }
    bool SetString(std::size_t index, const char* value) override;
    bool SetWideStr(std::size_t index, const char16_t* value) override;
    bool SetObject(std::size_t index, const ObjectId& value) override;

    // Takes, at once, the room that appending every entry of source needs:
    // at most one larger entry array and one arena chunk, so that the append
    // that follows allocates nothing. Nothing for a list of another module's
    // copy of this code, whose payloads it cannot size. The list's entries
    // stay as they are.
    void ReserveFor(const CVarList& source);

    // Introspection for tests and diagnostics.
    // Entries the list holds before its array grows again.
    std::size_t GetCapacity() const { return capacity_; }
    // Pool bytes handed out since construction or the last Clear.
    std::size_t GetPoolUsed() const { return poolUsed_; }
    // True iff p points into the inline payload pool.
    bool IsInPool(const void* p) const;

private:
    static constexpr std::uint32_t kKindMask = 0x0F;
    // Returned for a wrong index or kind, so callers never see a null text.
    static constexpr char kEmptyString[1] = {'\0'};
    static constexpr char16_t kEmptyWideString[1] = {u'\0'};

    // Where a payload lives, which decides whether it is freed on its own.
    enum class Storage : std::uint8_t {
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
        std::uint8_t tag;    // kind in bits 0-3, mark in bits 4-7
        Storage storage;
        // The payload's bytes (a text's with its terminator), so that a copy
        // need not measure the text again; 0 for a value held in the entry,
        // and for a payload too large to note here.
        std::uint32_t size;
        Value value;
    };
    struct Payload {
        void* bytes;
        Storage storage;
        std::size_t size;
    };
    struct ArenaChunk;

    static constexpr std::uint8_t Tag(int mark, VarKind kind)
    {
        return static_cast<std::uint8_t>(((static_cast<unsigned>(mark) & 0x0Fu) << 4) | static_cast<unsigned>(kind));
    }
    static std::uint32_t NotedSize(std::size_t size)
    {
        return size <= UINT32_MAX ? static_cast<std::uint32_t>(size) : 0;
    }

    // Four units per step: the scan of a name is a large share of an add.
    static std::size_t WideLength(const char16_t* text)
    {
        std::size_t n = 0;
        for (;;) {
            if (text[n] == u'\0') return n;
            if (text[n + 1] == u'\0') return n + 1;
            if (text[n + 2] == u'\0') return n + 2;
            if (text[n + 3] == u'\0') return n + 3;
            n += 4;
        }
    }

    const Entry* Find(std::size_t index, VarKind kind) const
    {
        if (index >= count_ || (entries_[index].tag & kKindMask) != static_cast<std::uint32_t>(kind)) {
            return nullptr;
        }
        return &entries_[index];
    }
    Entry* Find(std::size_t index, VarKind kind)
    {
        return const_cast<Entry*>(static_cast<const CVarList*>(this)->Find(index, kind));
    }

    // Every adder grows first and copies the payload second; only then is the
    // entry counted, so a failed allocation leaves the entries as they were
    // (the array may already have grown).
    void EnsureRoom()
    {
        if (count_ == capacity_) {
            Grow();
        }
    }
    void PushValue(std::uint8_t tag, const Entry::Value& value)
    {
        EnsureRoom();
        Entry& entry = entries_[count_];
        entry.tag = tag;
        entry.storage = Storage::kNone;
        entry.size = 0;
        entry.value = value;
        ++count_;
    }
    // The count and the entry are taken before the copy: the compiler cannot
    // tell that a copy into the pool leaves them alone, and would reload them.
    void PushPayload(std::uint8_t tag, const void* bytes, std::size_t size, std::size_t alignment)
    {
        EnsureRoom();
        const std::size_t index = count_;
        Entry& entry = entries_[index];
        Payload payload;
        if (void* at = TakePoolBytes(size, alignment)) {
            CopyPooled(static_cast<unsigned char*>(at), bytes, size);
            payload = {at, Storage::kPool, size};
        } else {
            payload = SpillCopy(bytes, size, alignment);
        }
        entry.tag = tag;
        entry.storage = payload.storage;
        entry.size = NotedSize(size);
        entry.value.payload = payload.bytes;
        count_ = index + 1;
    }

    // Copies a payload that fits the pool with a few overlapping moves instead
    // of a call to memcpy; every byte read lies within [from, from + size).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
    // Inlined where the text is a short literal, GCC flags the branches for
    // longer sizes, which such a call never takes.
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
    static void CopyPooled(unsigned char* to, const void* from, std::size_t size)
    {
        const auto* src = static_cast<const unsigned char*>(from);
        if (size >= 16) {
            for (std::size_t i = 0; i + 16 < size; i += 16) {
                std::memcpy(to + i, src + i, 16);
            }
            std::memcpy(to + size - 16, src + size - 16, 16);
        } else if (size >= 8) {
            std::memcpy(to, src, 8);
            std::memcpy(to + size - 8, src + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, src, 4);
            std::memcpy(to + size - 4, src + size - 4, 4);
        } else if (size > 0) {
            to[0] = src[0];
            to[size / 2] = src[size / 2];
            to[size - 1] = src[size - 1];
        }
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

    // Pool space is handed out in order and never returned. Only wide text is
    // aligned (to its 2-byte unit), because its getter hands out a typed
    // pointer; every other payload is read with memcpy and packs tightly.
    void* TakePoolBytes(std::size_t size, std::size_t alignment)
    {
        const std::size_t offset = (poolUsed_ + alignment - 1) & ~(alignment - 1);
        if (offset <= kPoolBytes && size <= kPoolBytes - offset) {
            poolUsed_ = offset + size;
            return pool_ + offset;
        }
        return nullptr;
    }

    Payload Reserve(std::size_t size, std::size_t alignment, Storage spill);
    Payload SpillCopy(const void* bytes, std::size_t size, std::size_t alignment);
    void Grow();
    // Moves the entries into a new array of capacity entries; throws before
    // changing anything when it cannot be had.
    void MoveEntriesTo(std::size_t capacity);
    void ResetToEmpty() noexcept;
    void TakeFrom(CVarList& source) noexcept;
    void FreeHeapParts();
    void FreeOwnBlocks();
    void FreeArena();
    void FreePayload(Entry& entry);
    void* ReserveInArena(std::size_t size, std::size_t alignment);
    Payload CopyText(const char* text, Storage spill);
    Payload CopyText(const char16_t* text, Storage spill);
    bool Replace(Entry& entry, const Payload& payload);
    void AppendEntryOf(const IVarList& source, std::size_t index);
    // A list made by this very copy of the list code, whose entries can be
    // read directly; null for any other list, a CVarList of another module's
    // copy included.
    static const CVarList* OfThisCode(const IVarList& list);
    void AppendEntriesOf(const CVarList& source, std::size_t start, std::size_t end);
    static std::size_t PayloadSize(const Entry& entry);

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
