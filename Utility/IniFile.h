// Sectioned text configuration file: "[section]" header lines, each followed
// by "key=value" lines. The whole file is loaded into memory, queried with
// typed readers that fall back to a default, edited, and written back whole.
//
// Sections and items keep file order. Names match without regard to ASCII
// letter case (other bytes, GBK included, compare exactly). Section names and
// keys need not be unique: lookups return the first match. Each record keeps
// the 32-bit NameHash of its name; lookups go through hash tables of the
// case-folded names beside the records, so they take the same time however
// many sections and items there are, and so does loading each line.
//
// Not thread-safe: one thread at a time may use an object.
#pragma once

#include "TextParse.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// h = h * 5 + lower(b) over the bytes, in wrapping 32-bit arithmetic, where
// lower() folds only A-Z. The empty text hashes to 0.
std::uint32_t NameHash(const char* text);
std::uint32_t NameHash(const char* text, std::size_t length);

struct IniItem {
    std::string key;
    std::uint32_t keyHash = 0;
    std::string value;
};

struct IniSection {
    std::string name;
    std::uint32_t nameHash = 0;
    std::vector<IniItem> items;
};

// Records and texts handed out point into the object's storage and stay valid
// until the next operation that adds, removes or changes sections or items.
// Records are read-only to callers: they change only through the writers, so
// that the lookup tables stay in step with them.
// Null names, keys and out-of-range indexes are refused (null, 0 or false).
class CIniFile {
public:
    CIniFile() = default;
    explicit CIniFile(const char* fileName);

    void SetFileName(const char* fileName);
    const char* GetFileName() const { return fileName_.c_str(); }
    // True only after the last LoadFromFile succeeded.
    bool IsLoaded() const { return loaded_; }

    // Empties the object, then reads the file named by GetFileName(). False
    // (and empty) when the file cannot be opened or read whole; malformed
    // lines are skipped and never fail a load.
    bool LoadFromFile();
    // Writes every section and item with CR LF line ends and an empty line
    // after each section. False when the file cannot be opened or written.
    bool SaveToFile() const;
    // Removes all sections; the loaded flag is kept.
    void Clear();

    std::size_t GetSectionCount() const { return sections_.size(); }
    const char* GetSectionName(std::size_t sectionIndex) const;
    std::size_t GetItemCount(std::size_t sectionIndex) const;
    std::size_t GetTotalItemCount() const;
    bool GetItem(std::size_t sectionIndex, std::size_t itemIndex, const char*& key, const char*& value) const;
    // The index counts items across all sections in order; false (outputs
    // untouched) when it is not below GetTotalItemCount().
    bool GetItemByIndex(std::size_t index, const char*& sectionName, const char*& key, const char*& value) const;

    // The first section whose name matches, or null.
    const IniSection* FindSection(const char* name) const;
    // The first item of `section` (a record of this object) whose key
    // matches, or null.
    const IniItem* FindItem(const IniSection* section, const char* key) const;
    bool SectionExists(const char* name) const { return FindSection(name) != nullptr; }
    bool ItemExists(const char* sectionName, const char* key) const;

    // The value text, or null when the section or key is missing.
    const char* ReadString(const char* sectionName, const char* key) const;
    // A copy of the value, or of the default (a null default reads as empty).
    std::string ReadString(const char* sectionName, const char* key, const char* defaultValue) const;
    // True with `value` set, or false with `value` untouched.
    bool ReadString(const char* sectionName, const char* key, std::string& value) const;
    // Copies at most size - 1 bytes of the value and a NUL into buffer; the
    // buffer is untouched when the entry is missing or size is 0.
    char* ReadString(const char* sectionName, const char* key, char* buffer, std::size_t size) const;
    std::int32_t ReadInteger(const char* sectionName, const char* key, std::int32_t defaultValue) const;
    float ReadFloat(const char* sectionName, const char* key, float defaultValue) const;
    // True only for "true" in any letter case ("1" and "yes" are false).
    bool ReadBool(const char* sectionName, const char* key, bool defaultValue) const;
    // The parsed value, or the default when the entry is missing or does not parse.
    Vector2 ReadVector2(const char* sectionName, const char* key, const Vector2& defaultValue) const;
    Vector3 ReadVector3(const char* sectionName, const char* key, const Vector3& defaultValue) const;
    Vector4 ReadVector4(const char* sectionName, const char* key, const Vector4& defaultValue) const;
    // "a,b,c,d" with a as the most significant byte.
    std::uint32_t ReadColor(const char* sectionName, const char* key, std::uint32_t defaultValue) const;

    // Each writer sets the first matching item's value, appending the section
    // and the item when missing; an existing item keeps its place and key.
    // Any of the texts may be one that this object handed out.
    bool WriteString(const char* sectionName, const char* key, const char* value);
    bool WriteInteger(const char* sectionName, const char* key, std::int32_t value);
    // "%f": six decimals.
    bool WriteFloat(const char* sectionName, const char* key, float value);
    bool WriteVector2(const char* sectionName, const char* key, const Vector2& value);
    bool WriteVector3(const char* sectionName, const char* key, const Vector3& value);
    bool WriteVector4(const char* sectionName, const char* key, const Vector4& value);
    // Writes the least significant byte first, the reverse of ReadColor's order.
    bool WriteColor(const char* sectionName, const char* key, std::uint32_t value);

    // Appends an empty section, even when one of that name exists.
    bool AddSection(const char* name);
    // Removes the first matching item of the first matching section.
    bool DeleteItem(const char* sectionName, const char* key);

private:
    // Open-addressing hash table from the case-folded hash of a name to the
    // position of the first record with that name. The names stay in the
    // records: a lookup confirms each candidate against them.
    class NameIndex {
    public:
        static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

        // The position stored for a name that `sameName(position)` accepts, or kNone.
        template <typename SameName>
        std::uint32_t Find(std::uint32_t hash, SameName sameName) const;
        // The same, but stores `position` for the name when none is found and
        // returns it.
        template <typename SameName>
        std::uint32_t FindOrInsert(std::uint32_t hash, std::uint32_t position, SameName sameName);
        // Makes room for `count` names in all without growing again.
        void Reserve(std::size_t count);
        void Clear();

    private:
        struct Slot {
            std::uint32_t hash;
            std::uint32_t position;  // kNone marks an empty slot
        };
        void Rehash(std::size_t slotCount);

        std::vector<Slot> slots_;  // empty, or a power of two long
        std::uint32_t count_ = 0;
    };

    class Loader;

    // Sections with fewer items are searched item by item, with no table.
    static constexpr std::size_t kIndexedItems = 16;

    std::size_t SectionPosition(std::string_view name, std::uint32_t foldedHash) const;
    std::size_t ItemPosition(std::size_t section, std::string_view key, std::uint32_t foldedHash) const;
    // The position of `section` when it is one of this object's records, or
    // the number of sections when it is not.
    std::size_t PositionOf(const IniSection* section) const;
    void PushSection(IniSection&& section);
    void IndexSection(std::size_t position, std::uint32_t foldedHash);
    void IndexItem(std::size_t section, std::size_t position, std::uint32_t foldedHash);
    std::size_t AppendSection(std::string_view name);
    // The first section of that name, appended when there is none.
    std::size_t FindOrAppendSection(std::string_view name);
    void AppendItem(std::size_t section, std::string_view key, std::string_view value);
    void RebuildKeyIndex(std::size_t section);
    const IniItem* FindEntry(const char* sectionName, const char* key) const;

    std::vector<IniSection> sections_;
    std::string fileName_;
    bool loaded_ = false;
    NameIndex sectionIndex_;
    // One key table per section, in the order of sections_; it holds every
    // key of a section of kIndexedItems items or more, and nothing otherwise.
    std::vector<NameIndex> keyIndexes_;
};
