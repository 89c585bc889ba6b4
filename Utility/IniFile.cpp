#include "IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <sys/stat.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// ---- Case-folded names ----------------------------------------------------
// Names are hashed and compared eight bytes at a time, with A-Z folded to
// a-z in the whole word at once.

constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Folds the ASCII capitals among the eight bytes of `word`; every other byte
// value, 0x80-0xFF included, is left alone.
std::uint64_t FoldWord(std::uint64_t word) {
    const std::uint64_t low7 = word & (0x7F * kEachByte);
    // Bit 7 of each byte of these sums says whether its low seven bits are at
    // least 'A', and more than 'Z'; no sum carries into the next byte.
    const std::uint64_t atLeastA = low7 + (0x80 - 'A') * kEachByte;
    const std::uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kEachByte;
    const std::uint64_t capitals = atLeastA & ~aboveZ & ~word & (0x80 * kEachByte);
    return word | (capitals >> 2);  // 0x80 >> 2 is the case bit 0x20
}

// The bytes [p, p + count), count < 8, as the low bytes of a word.
std::uint64_t LoadTail(const char* p, std::size_t count) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
    return word;
}

std::uint64_t LoadWord(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The hash the lookup tables use: all bits of the folded name mixed, unlike
// NameHash, under which names such as "Key_15" and "Key_20" are equal.
std::uint32_t FoldedHash(std::string_view name) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    std::size_t left = name.size();
    std::uint64_t hash = left * kMultiplier;
    for (; left >= 8; p += 8, left -= 8) hash = (hash ^ FoldWord(LoadWord(p))) * kMultiplier;
    if (left > 0) hash = (hash ^ FoldWord(LoadTail(p, left))) * kMultiplier;
    // The table takes its slot from the low bits: bring the well-mixed high bits down.
    hash ^= hash >> 32;
    hash *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::uint32_t>(hash >> 32);
}

bool SameFoldedName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    std::size_t left = a.size();
    for (; left >= 8; p += 8, q += 8, left -= 8) {
        if (FoldWord(LoadWord(p)) != FoldWord(LoadWord(q))) return false;
    }
    return left == 0 || FoldWord(LoadTail(p, left)) == FoldWord(LoadTail(q, left));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// ---- Files ------------------------------------------------------------------

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Zero bytes after the content of a loaded file: the NUL that ends the last
// line, and room for the line scan to read 16 bytes at a time past it.
constexpr std::size_t kLoadPadding = 16;

// The whole file in one read, followed by kLoadPadding zero bytes; false when
// it cannot be opened, sized or read whole.
bool ReadWholeFile(const char* path, std::unique_ptr<char[]>& content, std::size_t& size) {
    FileHandle file(std::fopen(path, "rb"));
    if (!file) return false;
    // A directory opens for reading on Linux but cannot be read as a file.
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long length = std::ftell(file.get());
    if (length < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    size = static_cast<std::size_t>(length);
    // Only the padding is zero-filled: every byte before it is read.
    content.reset(new char[size + kLoadPadding]);
    std::memset(content.get() + size, 0, kLoadPadding);
    return size == 0 || std::fread(content.get(), 1, size, file.get()) == size;
}

bool WriteBytes(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The first byte at or after p that is CR, LF, NUL or "=". The text must end
// in a NUL followed by 15 readable bytes.
const char* FindLineBreakOrEquals(const char* p) {
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i equals = _mm_set1_epi8('=');
    const __m128i nul = _mm_setzero_si128();
    for (;; p += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)),
                                           _mm_or_si128(_mm_cmpeq_epi8(chunk, equals), _mm_cmpeq_epi8(chunk, nul)));
        const int mask = _mm_movemask_epi8(found);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#else
    while (*p != '\r' && *p != '\n' && *p != '\0' && *p != '=') ++p;
    return p;
#endif
}

}  // namespace

// ---- NameIndex --------------------------------------------------------------

template <typename SameName>
std::uint32_t CIniFile::NameIndex::Find(std::uint32_t hash, SameName sameName) const {
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == kNone) return kNone;
        if (slot.hash == hash && sameName(slot.position)) return slot.position;
    }
}

template <typename SameName>
std::uint32_t CIniFile::NameIndex::FindOrInsert(std::uint32_t hash, std::uint32_t position, SameName sameName) {
    Reserve(count_ + std::size_t{1});
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.position == kNone) {
            slot = Slot{hash, position};
            ++count_;
            return position;
        }
        if (slot.hash == hash && sameName(slot.position)) return slot.position;
    }
}

void CIniFile::NameIndex::Reserve(std::size_t count) {
    // At most three quarters full, so that every probe ends at an empty slot soon.
    if (count * 4 <= slots_.size() * 3) return;
    std::size_t slotCount = std::max<std::size_t>(8, slots_.size() * 2);
    while (count * 4 > slotCount * 3) slotCount *= 2;
    Rehash(slotCount);
}

void CIniFile::NameIndex::Clear() {
    // The slots stay allocated, for the names that come next.
    std::fill(slots_.begin(), slots_.end(), Slot{0, kNone});
    count_ = 0;
}

void CIniFile::NameIndex::Rehash(std::size_t slotCount) {
    std::vector<Slot> old(slotCount, Slot{0, kNone});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == kNone) continue;
        std::size_t i = slot.hash & mask;
        while (slots_[i].position != kNone) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

// ---- Names --------------------------------------------------------------------

std::uint32_t NameHash(const char* text, std::size_t length) {
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < length; ++i) {
        hash = hash * 5u + LowerAscii(static_cast<unsigned char>(text[i]));
    }
    return hash;
}

std::uint32_t NameHash(const char* text) { return text ? NameHash(text, std::strlen(text)) : 0; }

std::size_t CIniFile::SectionPosition(std::string_view name, std::uint32_t foldedHash) const {
    const std::uint32_t found = sectionIndex_.Find(
        foldedHash, [&](std::uint32_t position) { return SameFoldedName(sections_[position].name, name); });
    return found == NameIndex::kNone ? sections_.size() : found;
}

std::size_t CIniFile::ItemPosition(std::size_t section, std::string_view key, std::uint32_t foldedHash) const {
    const std::vector<IniItem>& items = sections_[section].items;
    if (items.size() < kIndexedItems) {
        for (std::size_t position = 0; position < items.size(); ++position) {
            if (SameFoldedName(items[position].key, key)) return position;
        }
        return items.size();
    }
    const std::uint32_t found = keyIndexes_[section].Find(
        foldedHash, [&](std::uint32_t position) { return SameFoldedName(items[position].key, key); });
    return found == NameIndex::kNone ? items.size() : found;
}

std::size_t CIniFile::PositionOf(const IniSection* section) const {
    // std::less orders any two pointers, also those into different arrays.
    const std::less<const IniSection*> before;
    const IniSection* const first = sections_.data();
    if (section == nullptr || before(section, first) || !before(section, first + sections_.size())) {
        return sections_.size();
    }
    return static_cast<std::size_t>(section - first);
}

// Every append stores the record first and indexes it afterwards, under the
// record's own copy of its name: the text handed in may point into records
// that the append moves, and running out of memory halfway leaves at worst a
// record that lookups do not find.

void CIniFile::PushSection(IniSection&& section) {
    // Room for the key table first, so that the section never goes without one.
    if (keyIndexes_.size() == keyIndexes_.capacity()) {
        keyIndexes_.reserve(std::max<std::size_t>(8, keyIndexes_.capacity() * 2));
    }
    sections_.push_back(std::move(section));
    keyIndexes_.emplace_back();
}

void CIniFile::IndexSection(std::size_t position, std::uint32_t foldedHash) {
    const std::string& name = sections_[position].name;
    // Only the first section of a name is ever found: a later one stays out.
    sectionIndex_.FindOrInsert(foldedHash, static_cast<std::uint32_t>(position),
                               [&](std::uint32_t other) { return SameFoldedName(sections_[other].name, name); });
}

void CIniFile::IndexItem(std::size_t section, std::size_t position, std::uint32_t foldedHash) {
    const std::vector<IniItem>& items = sections_[section].items;
    if (items.size() < kIndexedItems) return;
    if (items.size() == kIndexedItems) {
        RebuildKeyIndex(section);
        return;
    }
    const std::string& key = items[position].key;
    // A repeated key is stored but not indexed: the first one is found.
    keyIndexes_[section].FindOrInsert(foldedHash, static_cast<std::uint32_t>(position),
                                      [&](std::uint32_t other) { return SameFoldedName(items[other].key, key); });
}

std::size_t CIniFile::AppendSection(std::string_view name) {
    const std::uint32_t foldedHash = FoldedHash(name);
    const std::size_t position = sections_.size();
    PushSection(IniSection{std::string(name), NameHash(name.data(), name.size()), {}});
    IndexSection(position, foldedHash);
    return position;
}

std::size_t CIniFile::FindOrAppendSection(std::string_view name) {
    const std::size_t found = SectionPosition(name, FoldedHash(name));
    return found < sections_.size() ? found : AppendSection(name);
}

void CIniFile::AppendItem(std::size_t section, std::string_view key, std::string_view value) {
    std::vector<IniItem>& items = sections_[section].items;
    const std::size_t position = items.size();
    // Built in place: no temporary record to move.
    IniItem& item = items.emplace_back();
    item.key.assign(key.data(), key.size());
    item.keyHash = NameHash(key.data(), key.size());
    item.value.assign(value.data(), value.size());
    IndexItem(section, position, FoldedHash(key));
}

void CIniFile::RebuildKeyIndex(std::size_t section) {
    const std::vector<IniItem>& items = sections_[section].items;
    NameIndex& index = keyIndexes_[section];
    index.Clear();
    if (items.size() < kIndexedItems) return;
    index.Reserve(items.size());
    for (std::size_t position = 0; position < items.size(); ++position) {
        const std::string& key = items[position].key;
        index.FindOrInsert(FoldedHash(key), static_cast<std::uint32_t>(position),
                           [&](std::uint32_t other) { return SameFoldedName(items[other].key, key); });
    }
}

// ---- Construction and files -------------------------------------------------

CIniFile::CIniFile(const char* fileName) { SetFileName(fileName); }

void CIniFile::SetFileName(const char* fileName) { fileName_ = fileName ? fileName : ""; }

void CIniFile::Clear() {
    sections_.clear();
    sectionIndex_ = NameIndex();
    keyIndexes_.clear();
}

// Splits the loaded bytes into lines and stores what they declare. Lines are
// parsed a block at a time; storing a block then knows how many items each
// section gets from it and makes room for them at once.
class CIniFile::Loader {
public:
    explicit Loader(CIniFile& ini) : ini_(ini), lines_(kBlockLines) {}

    // [p, end) must be followed by kLoadPadding zero bytes.
    void Load(const char* p, const char* end) {
        while (p < end) {
            lineCount_ = 0;
            p = ParseBlock(p, end);
            StoreBlock();
        }
    }

private:
    // A header (value null) or an entry, both trimmed.
    struct ParsedLine {
        std::string_view name;
        const char* value;
        std::size_t valueLength;
    };

    static constexpr std::size_t kBlockLines = 4096;
    static constexpr std::size_t kNoSection = static_cast<std::size_t>(-1);

    const char* ParseBlock(const char* p, const char* end) {
        while (p < end && lineCount_ < kBlockLines) {
            // One scan finds the line's end and its first "=". A NUL ends the
            // line's text as it would end a C string.
            const char* const start = p;
            p = FindLineBreakOrEquals(p);
            const char* const equals = (*p == '=') ? p : nullptr;
            while (*p == '=') p = FindLineBreakOrEquals(p + 1);
            const char* const lineEnd = p;
            if (*p == '\0' && p < end) {
                // A NUL cut the line: pass over the rest of it.
                while (p < end && *p != '\r' && *p != '\n') ++p;
            }
            if (lineEnd > start) ParseLine(start, lineEnd, equals);
            // The CR or LF, or the NUL after the buffer; the LF of a CR LF
            // pair too, which would only end an empty line.
            p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
        }
        return p;
    }

    void ParseLine(const char* start, const char* end, const char* equals) {
        while (start < end && IsBlank(*start)) ++start;
        while (end > start && IsBlank(end[-1])) --end;
        const std::size_t length = static_cast<std::size_t>(end - start);
        if (length < 2) return;
        if (length >= 3 && start[0] == '[' && end[-1] == ']') {
            Add(std::string_view(start + 1, length - 2), nullptr, 0);
            return;
        }
        if (start[0] == ';' || (start[0] == '/' && start[1] == '/')) return;
        // No "=", an empty key or an empty value: nothing is stored.
        if (equals == nullptr || equals <= start || equals + 1 >= end) return;
        // The line is trimmed already: only the sides next to "=" may hold blanks.
        const char* keyEnd = equals;
        while (IsBlank(keyEnd[-1])) --keyEnd;
        const char* value = equals + 1;
        while (IsBlank(*value)) ++value;
        Add(std::string_view(start, static_cast<std::size_t>(keyEnd - start)), value,
            static_cast<std::size_t>(end - value));
    }

    // Written field by field into the block: a whole record built aside and
    // copied in was measurably slower.
    void Add(std::string_view name, const char* value, std::size_t valueLength) {
        ParsedLine& line = lines_[lineCount_++];
        line.name = name;
        line.value = value;
        line.valueLength = valueLength;
    }

    void StoreBlock() {
        const std::size_t count = lineCount_;
        // Entries at the block's start go on in the section that was open at
        // the end of the last block.
        for (std::size_t i = 0; i < count;) {
            if (lines_[i].value == nullptr) current_ = ini_.FindOrAppendSection(lines_[i++].name);
            std::size_t runEnd = i;
            while (runEnd < count && lines_[runEnd].value != nullptr) ++runEnd;
            if (current_ != kNoSection) {  // entries before the first header are dropped
                Reserve(runEnd - i);
                for (; i < runEnd; ++i) {
                    ini_.AppendItem(current_, lines_[i].name, std::string_view(lines_[i].value, lines_[i].valueLength));
                }
            }
            i = runEnd;
        }
    }

    void Reserve(std::size_t entries) {
        std::vector<IniItem>& items = ini_.sections_[current_].items;
        const std::size_t needed = items.size() + entries;
        // Geometric when a section is re-entered block after block.
        if (needed > items.capacity()) items.reserve(std::max(needed, items.capacity() * 2));
        if (needed >= kIndexedItems) ini_.keyIndexes_[current_].Reserve(needed);
    }

    CIniFile& ini_;
    std::vector<ParsedLine> lines_;  // kBlockLines long; the first lineCount_ are in use
    std::size_t lineCount_ = 0;
    std::size_t current_ = kNoSection;
};

bool CIniFile::LoadFromFile() {
    Clear();
    loaded_ = false;
    std::unique_ptr<char[]> content;
    std::size_t size = 0;
    if (!ReadWholeFile(fileName_.c_str(), content, size)) return false;
    Loader(*this).Load(content.get(), content.get() + size);
    loaded_ = true;
    return true;
}

bool CIniFile::SaveToFile() const {
    FileHandle file(std::fopen(fileName_.c_str(), "wb"));
    if (!file) return false;
    bool written = true;
    for (const IniSection& section : sections_) {
        written = written && WriteBytes(file.get(), "[") && WriteBytes(file.get(), section.name) &&
                  WriteBytes(file.get(), "]\r\n");
        for (const IniItem& item : section.items) {
            written = written && WriteBytes(file.get(), item.key) && WriteBytes(file.get(), "=") &&
                      WriteBytes(file.get(), item.value) && WriteBytes(file.get(), "\r\n");
        }
        written = written && WriteBytes(file.get(), "\r\n");
    }
    // A full disk may only show when the buffered bytes are flushed on close.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed;
}

// ---- Enumeration ------------------------------------------------------------

const char* CIniFile::GetSectionName(std::size_t sectionIndex) const {
    return sectionIndex < sections_.size() ? sections_[sectionIndex].name.c_str() : nullptr;
}

std::size_t CIniFile::GetItemCount(std::size_t sectionIndex) const {
    return sectionIndex < sections_.size() ? sections_[sectionIndex].items.size() : 0;
}

std::size_t CIniFile::GetTotalItemCount() const {
    std::size_t total = 0;
    for (const IniSection& section : sections_) total += section.items.size();
    return total;
}

bool CIniFile::GetItem(std::size_t sectionIndex, std::size_t itemIndex, const char*& key, const char*& value) const {
    if (sectionIndex >= sections_.size() || itemIndex >= sections_[sectionIndex].items.size()) return false;
    const IniItem& item = sections_[sectionIndex].items[itemIndex];
    key = item.key.c_str();
    value = item.value.c_str();
    return true;
}

bool CIniFile::GetItemByIndex(std::size_t index, const char*& sectionName, const char*& key,
                              const char*& value) const {
    for (const IniSection& section : sections_) {
        if (index < section.items.size()) {
            sectionName = section.name.c_str();
            key = section.items[index].key.c_str();
            value = section.items[index].value.c_str();
            return true;
        }
        index -= section.items.size();
    }
    return false;
}

// ---- Lookup -----------------------------------------------------------------

const IniSection* CIniFile::FindSection(const char* name) const {
    if (!name) return nullptr;
    const std::string_view text(name);
    const std::size_t position = SectionPosition(text, FoldedHash(text));
    return position < sections_.size() ? &sections_[position] : nullptr;
}

const IniItem* CIniFile::FindItem(const IniSection* section, const char* key) const {
    if (!section || !key) return nullptr;
    const std::string_view text(key);
    const std::size_t position = PositionOf(section);
    if (position == sections_.size()) {
        // A record that is not this object's has no table here: scan it.
        for (const IniItem& item : section->items) {
            if (SameFoldedName(item.key, text)) return &item;
        }
        return nullptr;
    }
    const std::size_t item = ItemPosition(position, text, FoldedHash(text));
    return item < section->items.size() ? &section->items[item] : nullptr;
}

const IniItem* CIniFile::FindEntry(const char* sectionName, const char* key) const {
    return FindItem(FindSection(sectionName), key);
}

bool CIniFile::ItemExists(const char* sectionName, const char* key) const {
    return FindEntry(sectionName, key) != nullptr;
}

// ---- Typed readers ------------------------------------------------------------

const char* CIniFile::ReadString(const char* sectionName, const char* key) const {
    const IniItem* item = FindEntry(sectionName, key);
    return item ? item->value.c_str() : nullptr;
}

std::string CIniFile::ReadString(const char* sectionName, const char* key, const char* defaultValue) const {
    const IniItem* item = FindEntry(sectionName, key);
    if (item) return item->value;
    return defaultValue ? defaultValue : "";
}

bool CIniFile::ReadString(const char* sectionName, const char* key, std::string& value) const {
    const IniItem* item = FindEntry(sectionName, key);
    if (!item) return false;
    value = item->value;
    return true;
}

char* CIniFile::ReadString(const char* sectionName, const char* key, char* buffer, std::size_t size) const {
    const IniItem* item = FindEntry(sectionName, key);
    if (!item || !buffer || size == 0) return buffer;
    const std::size_t length = std::min(item->value.size(), size - 1);
    std::memcpy(buffer, item->value.data(), length);
    buffer[length] = '\0';
    return buffer;
}

std::int32_t CIniFile::ReadInteger(const char* sectionName, const char* key, std::int32_t defaultValue) const {
    const IniItem* item = FindEntry(sectionName, key);
    return item ? StringToInt(item->value) : defaultValue;
}

float CIniFile::ReadFloat(const char* sectionName, const char* key, float defaultValue) const {
    const IniItem* item = FindEntry(sectionName, key);
    return item ? StringToFloat(item->value) : defaultValue;
}

bool CIniFile::ReadBool(const char* sectionName, const char* key, bool defaultValue) const {
    const IniItem* item = FindEntry(sectionName, key);
    return item ? SameFoldedName(item->value, "true") : defaultValue;
}

Vector2 CIniFile::ReadVector2(const char* sectionName, const char* key, const Vector2& defaultValue) const {
    Vector2 result = defaultValue;
    if (const IniItem* item = FindEntry(sectionName, key)) ParseVector2(item->value.c_str(), result);
    return result;
}

Vector3 CIniFile::ReadVector3(const char* sectionName, const char* key, const Vector3& defaultValue) const {
    Vector3 result = defaultValue;
    if (const IniItem* item = FindEntry(sectionName, key)) ParseVector3(item->value.c_str(), result);
    return result;
}

Vector4 CIniFile::ReadVector4(const char* sectionName, const char* key, const Vector4& defaultValue) const {
    Vector4 result = defaultValue;
    if (const IniItem* item = FindEntry(sectionName, key)) ParseVector4(item->value.c_str(), result);
    return result;
}

std::uint32_t CIniFile::ReadColor(const char* sectionName, const char* key, std::uint32_t defaultValue) const {
    std::uint32_t result = defaultValue;
    if (const IniItem* item = FindEntry(sectionName, key)) ParseColor(item->value.c_str(), result);
    return result;
}

// ---- Writers and editing --------------------------------------------------------

bool CIniFile::WriteString(const char* sectionName, const char* key, const char* value) {
    if (!sectionName || !key) return false;
    if (!value) value = "";
    const std::string_view sectionText(sectionName);
    const std::string_view keyText(key);
    const std::uint32_t sectionHash = FoldedHash(sectionText);
    const std::uint32_t keyHash = FoldedHash(keyText);
    const std::size_t section = SectionPosition(sectionText, sectionHash);
    if (section == sections_.size()) {
        // Both records are built whole before the section is appended.
        IniSection added{std::string(sectionText), NameHash(sectionText.data(), sectionText.size()), {}};
        added.items.push_back(IniItem{std::string(keyText), NameHash(keyText.data(), keyText.size()), value});
        PushSection(std::move(added));
        IndexSection(section, sectionHash);
        IndexItem(section, 0, keyHash);
        return true;
    }
    std::vector<IniItem>& items = sections_[section].items;
    const std::size_t item = ItemPosition(section, keyText, keyHash);
    if (item == items.size()) {
        items.push_back(IniItem{std::string(keyText), NameHash(keyText.data(), keyText.size()), value});
        IndexItem(section, item, keyHash);
        return true;
    }
    items[item].value = value;
    return true;
}

bool CIniFile::WriteInteger(const char* sectionName, const char* key, std::int32_t value) {
    return WriteString(sectionName, key, FormatTextString("%d", value).c_str());
}

bool CIniFile::WriteFloat(const char* sectionName, const char* key, float value) {
    return WriteString(sectionName, key, FormatTextString("%f", static_cast<double>(value)).c_str());
}

bool CIniFile::WriteVector2(const char* sectionName, const char* key, const Vector2& value) {
    return WriteString(sectionName, key,
                       FormatTextString("%f,%f", static_cast<double>(value.x), static_cast<double>(value.y)).c_str());
}

bool CIniFile::WriteVector3(const char* sectionName, const char* key, const Vector3& value) {
    return WriteString(sectionName, key,
                       FormatTextString("%f,%f,%f", static_cast<double>(value.x), static_cast<double>(value.y),
                                        static_cast<double>(value.z))
                           .c_str());
}

bool CIniFile::WriteVector4(const char* sectionName, const char* key, const Vector4& value) {
    return WriteString(sectionName, key,
                       FormatTextString("%f,%f,%f,%f", static_cast<double>(value.x), static_cast<double>(value.y),
                                        static_cast<double>(value.z), static_cast<double>(value.w))
                           .c_str());
}

bool CIniFile::WriteColor(const char* sectionName, const char* key, std::uint32_t value) {
    const std::string text = FormatTextString("%u,%u,%u,%u", value & 0xFFu, (value >> 8) & 0xFFu,
                                              (value >> 16) & 0xFFu, value >> 24);
    return WriteString(sectionName, key, text.c_str());
}

bool CIniFile::AddSection(const char* name) {
    if (!name) return false;
    AppendSection(name);
    return true;
}

bool CIniFile::DeleteItem(const char* sectionName, const char* key) {
    if (!sectionName || !key) return false;
    const std::string_view sectionText(sectionName);
    const std::size_t section = SectionPosition(sectionText, FoldedHash(sectionText));
    if (section == sections_.size()) return false;
    const std::string_view keyText(key);
    const std::size_t item = ItemPosition(section, keyText, FoldedHash(keyText));
    std::vector<IniItem>& items = sections_[section].items;
    if (item == items.size()) return false;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(item));
    // The items after it moved up, and a repeated key may be first now.
    RebuildKeyIndex(section);
    return true;
}
