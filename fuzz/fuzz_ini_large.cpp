// Large configuration files, so that costs that grow with the size of a
// file show as slow or timed-out inputs: the input is a list of blocks, each
// a piece of text and a repeat count, and the file is every piece repeated
// (up to 8 MiB), with each \x01 byte of a piece replaced by the number of
// the repetition, so that one short block makes thousands of distinct
// sections or keys, and a repeated piece without line ends one long line.
//
// Block layout: repeat count (2 bytes, little-endian, 0 read as 1), piece
// length (2 bytes, little-endian), the piece. A block cut short by the end
// of the input ends the list.
//
// Everything the target does is linear in the file, so that the time shows
// the unit's costs: load, enumerate, sampled lookups, save and load again.
// Checked: the content holds what a load can store (no line ends, trimmed
// non-empty keys and values, no "=" in keys), counts agree, an item taken
// by index is the one enumeration gives, a lookup by name finds what a plain
// scan for the first ASCII-case-blind match finds, and the saved file loads
// back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "IniFile.h"

namespace {

constexpr std::size_t kMaxFile = 8u << 20;
constexpr std::size_t kSamples = 32;

std::string Expand(const std::uint8_t* data, std::size_t size) {
    std::string file;
    std::size_t at = 0;
    while (at + 4 <= size && file.size() < kMaxFile) {
        const std::size_t repeats = std::max<std::size_t>(1, data[at] | (data[at + 1] << 8));
        const std::size_t length = data[at + 2] | (data[at + 3] << 8);
        at += 4;
        if (length > size - at) break;
        const std::string piece(reinterpret_cast<const char*>(data + at), length);
        at += length;
        const bool numbered = piece.find('\x01') != std::string::npos;
        for (std::size_t r = 0; r < repeats && file.size() < kMaxFile; ++r) {
            if (!numbered) {
                file += piece;
                continue;
            }
            const std::string number = std::to_string(r);
            for (char c : piece) {
                if (c == '\x01') file += number;
                else file += c;
            }
        }
    }
    if (file.size() > kMaxFile) file.resize(kMaxFile);
    return file;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool Trimmed(const std::string& text) {
    return !text.empty() && !IsBlank(text.front()) && !IsBlank(text.back());
}

bool HasLineEnd(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

using Items = std::vector<std::pair<std::string, std::string>>;
using Content = std::vector<std::pair<std::string, Items>>;

Content Snapshot(const CIniFile& ini) {
    Content content;
    std::size_t total = 0;
    for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
        const char* name = ini.GetSectionName(s);
        FUZZ_CHECK(name != nullptr, "section name of an index in range");
        Items items;
        const std::size_t count = ini.GetItemCount(s);
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const char* key = nullptr;
            const char* value = nullptr;
            FUZZ_CHECK(ini.GetItem(s, i, key, value), "item of an index in range");
            items.emplace_back(key, value);
        }
        total += items.size();
        content.emplace_back(name, std::move(items));
    }
    FUZZ_CHECK(ini.GetTotalItemCount() == total, "total item count");
    return content;
}

void CheckLoadedContent(const Content& content) {
    for (const auto& section : content) {
        FUZZ_CHECK(!section.first.empty() && !HasLineEnd(section.first), "a section name from a header line");
        for (const auto& item : section.second) {
            FUZZ_CHECK(Trimmed(item.first) && item.first.find('=') == std::string::npos && !HasLineEnd(item.first),
                       "a key: trimmed, not empty, no = and no line end");
            FUZZ_CHECK(Trimmed(item.second) && !HasLineEnd(item.second), "a value: trimmed, not empty, no line end");
        }
    }
}

// The first section whose name matches, then its first item whose key
// matches, by a plain scan.
const std::string* ScanFor(const Content& content, const std::string& section, const std::string& key) {
    for (const auto& s : content) {
        if (!SameName(s.first, section)) continue;
        for (const auto& item : s.second) {
            if (SameName(item.first, key)) return &item.second;
        }
        return nullptr;
    }
    return nullptr;
}

void CheckSampledLookups(const CIniFile& ini, const Content& content) {
    const std::size_t total = ini.GetTotalItemCount();
    // Positions of the sampled items in the content, in index order.
    std::vector<std::size_t> wanted;
    for (std::size_t k = 0; k < kSamples && k < total; ++k) wanted.push_back(k * total / std::min(total, kSamples));
    std::size_t index = 0;
    std::size_t next = 0;
    for (const auto& section : content) {
        for (const auto& item : section.second) {
            if (next < wanted.size() && wanted[next] == index) {
                const char* sectionName = nullptr;
                const char* key = nullptr;
                const char* value = nullptr;
                FUZZ_CHECK(ini.GetItemByIndex(index, sectionName, key, value), "item by index in range");
                FUZZ_CHECK(sectionName == section.first && key == item.first && value == item.second,
                           "item by index is the enumerated item");
                const std::string* scanned = ScanFor(content, section.first, item.first);
                const char* found = ini.ReadString(section.first.c_str(), item.first.c_str());
                FUZZ_CHECK(scanned != nullptr && found != nullptr && *scanned == found,
                           "a lookup finds the first match a scan finds");
                ++next;
            }
            ++index;
        }
    }
    const char* sectionName = nullptr;
    const char* key = nullptr;
    const char* value = nullptr;
    FUZZ_CHECK(!ini.GetItemByIndex(total, sectionName, key, value), "item index past the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = Expand(data, size);
    const std::string input = fuzz::ScratchPath("large.ini");
    const std::string saved = fuzz::ScratchPath("large-saved.ini");
    fuzz::WriteFile(input, reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

    CIniFile ini(input.c_str());
    FUZZ_CHECK(ini.LoadFromFile() && ini.IsLoaded(), "a readable file always loads");
    const Content loaded = Snapshot(ini);
    CheckLoadedContent(loaded);
    CheckSampledLookups(ini, loaded);
    // A name that is not there: the whole list is scanned.
    FUZZ_CHECK(!ini.SectionExists("\x02 no such section \x02"), "a missing section");

    ini.SetFileName(saved.c_str());
    FUZZ_CHECK(ini.SaveToFile(), "save");
    CIniFile reloaded(saved.c_str());
    FUZZ_CHECK(reloaded.LoadFromFile(), "reload");
    FUZZ_CHECK(Snapshot(reloaded) == loaded, "a saved file loads back the same");
    return 0;
}
