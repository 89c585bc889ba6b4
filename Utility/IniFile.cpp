#include "IniFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <sys/stat.h>

namespace {

unsigned char LowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && IsBlank(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// A name prepared for lookups: its hash is computed once per search.
struct LookupName {
    std::string_view text;
    std::uint32_t hash;
};

LookupName MakeLookupName(std::string_view text) { return LookupName{text, NameHash(text.data(), text.size())}; }

const IniSection* FindSectionIn(const std::vector<IniSection>& sections, const LookupName& name) {
    for (const IniSection& section : sections) {
        if (section.nameHash == name.hash && SameNameIgnoringCase(section.name, name.text)) return &section;
    }
    return nullptr;
}

const IniItem* FindItemIn(const IniSection& section, const LookupName& key) {
    for (const IniItem& item : section.items) {
        if (item.keyHash == key.hash && SameNameIgnoringCase(item.key, key.text)) return &item;
    }
    return nullptr;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads the whole file in one read; false when it cannot be opened, sized or read whole.
bool ReadWholeFile(const char* path, std::vector<char>& content) {
    FileHandle file(std::fopen(path, "rb"));
    if (!file) return false;
    // A directory opens for reading on Linux but cannot be read as a file.
    struct stat info;
    if (fstat(fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return false;
    content.assign(static_cast<std::size_t>(size), '\0');
    if (size == 0) return true;
    return std::fread(content.data(), 1, content.size(), file.get()) == content.size();
}

bool WriteBytes(std::FILE* file, std::string_view text) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

}  // namespace

std::uint32_t NameHash(const char* text, std::size_t length) {
    std::uint32_t hash = 0;
    for (std::size_t i = 0; i < length; ++i) {
        hash = hash * 5u + LowerAscii(static_cast<unsigned char>(text[i]));
    }
    return hash;
}

std::uint32_t NameHash(const char* text) { return text ? NameHash(text, std::strlen(text)) : 0; }

CIniFile::CIniFile(const char* fileName) { SetFileName(fileName); }

void CIniFile::SetFileName(const char* fileName) { fileName_ = fileName ? fileName : ""; }

bool CIniFile::LoadFromFile() {
    sections_.clear();
    loaded_ = false;
    std::vector<char> content;
    if (!ReadWholeFile(fileName_.c_str(), content)) return false;

    // CR, LF and CR LF all end a line; empty lines never reach ParseLine.
    // A NUL byte ends the line's text, as it would for a C string.
    IniSection* current = nullptr;
    const char* p = content.data();
    const char* const end = p + content.size();
    while (p < end) {
        if (*p == '\r' || *p == '\n') {
            ++p;
            continue;
        }
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        const std::size_t runLength = static_cast<std::size_t>(p - start);
        const void* nul = std::memchr(start, '\0', runLength);
        const std::size_t lineLength = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - start) : runLength;
        ParseLine(std::string_view(start, lineLength), current);
    }
    loaded_ = true;
    return true;
}

void CIniFile::ParseLine(std::string_view rawLine, IniSection*& current) {
    const std::string_view line = TrimBlanks(rawLine);
    if (line.size() < 2) return;
    if (line.size() >= 3 && line.front() == '[' && line.back() == ']') {
        const std::string_view name = line.substr(1, line.size() - 2);
        current = const_cast<IniSection*>(FindSectionIn(sections_, MakeLookupName(name)));
        if (!current) {
            sections_.push_back(IniSection{std::string(name), NameHash(name.data(), name.size()), {}});
            current = &sections_.back();
        }
        return;
    }
    if (line.compare(0, 2, "//") == 0 || line.front() == ';') return;
    if (!current) return;  // entries before the first header are dropped
    const std::size_t equals = line.find('=');
    // No "=", an empty key or an empty value: nothing is stored.
    if (equals == std::string_view::npos || equals == 0 || equals + 1 == line.size()) return;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    const std::string_view value = TrimBlanks(line.substr(equals + 1));
    current->items.push_back(IniItem{std::string(key), NameHash(key.data(), key.size()), std::string(value)});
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

IniSection* CIniFile::FindSection(const char* name) {
    return const_cast<IniSection*>(static_cast<const CIniFile*>(this)->FindSection(name));
}

const IniSection* CIniFile::FindSection(const char* name) const {
    return name ? FindSectionIn(sections_, MakeLookupName(name)) : nullptr;
}

IniItem* CIniFile::FindItem(IniSection* section, const char* key) {
    return const_cast<IniItem*>(static_cast<const CIniFile*>(this)->FindItem(section, key));
}

const IniItem* CIniFile::FindItem(const IniSection* section, const char* key) const {
    return (section && key) ? FindItemIn(*section, MakeLookupName(key)) : nullptr;
}

const IniItem* CIniFile::FindEntry(const char* sectionName, const char* key) const {
    return FindItem(FindSection(sectionName), key);
}

bool CIniFile::ItemExists(const char* sectionName, const char* key) const {
    return FindEntry(sectionName, key) != nullptr;
}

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
    return item ? SameNameIgnoringCase(item->value, "true") : defaultValue;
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

bool CIniFile::WriteString(const char* sectionName, const char* key, const char* value) {
    if (!sectionName || !key) return false;
    if (!value) value = "";
    // The texts may point into this object's records, which appending moves:
    // every new record is built from copies before it is appended.
    IniSection* section = FindSection(sectionName);
    if (!section) {
        IniSection added{sectionName, NameHash(sectionName), {}};
        added.items.push_back(IniItem{key, NameHash(key), value});
        sections_.push_back(std::move(added));
        return true;
    }
    IniItem* item = FindItem(section, key);
    if (!item) {
        section->items.push_back(IniItem{key, NameHash(key), value});
        return true;
    }
    item->value = value;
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
    sections_.push_back(IniSection{name, NameHash(name), {}});
    return true;
}

bool CIniFile::DeleteItem(const char* sectionName, const char* key) {
    IniSection* section = FindSection(sectionName);
    if (!section) return false;
    IniItem* item = FindItem(section, key);
    if (!item) return false;
    section->items.erase(section->items.begin() + (item - section->items.data()));
    return true;
}
