// Sectioned configuration file from arbitrary bytes: load, enumerate, every
// typed reader on every entry, save and load again, then edits and a save.
//
// Checked beyond "no crash": the counts agree with each other, the buffer
// reader never writes past its size, and a loaded file that is saved and
// loaded again gives the same sections and items (a loaded file holds no
// text the writer cannot carry: no line ends, no "=" in keys, no merged names).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSupport.h"
#include "IniFile.h"

namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Content = std::vector<std::pair<std::string, Items>>;

Content Snapshot(const CIniFile& ini) {
    Content content;
    std::size_t total = 0;
    for (std::size_t s = 0; s < ini.GetSectionCount(); ++s) {
        const char* name = ini.GetSectionName(s);
        FUZZ_CHECK(name != nullptr, "section name of an index in range");
        Items items;
        for (std::size_t i = 0; i < ini.GetItemCount(s); ++i) {
            const char* key = nullptr;
            const char* value = nullptr;
            FUZZ_CHECK(ini.GetItem(s, i, key, value), "item of an index in range");
            items.emplace_back(key, value);
        }
        total += items.size();
        content.emplace_back(name, std::move(items));
    }
    FUZZ_CHECK(ini.GetTotalItemCount() == total, "total item count");
    const char* section = nullptr;
    const char* key = nullptr;
    const char* value = nullptr;
    FUZZ_CHECK(!ini.GetItemByIndex(total, section, key, value), "item index past the end");
    FUZZ_CHECK(ini.GetSectionName(ini.GetSectionCount()) == nullptr, "section index past the end");
    return content;
}

void ReadEverything(const CIniFile& ini, const char* section, const char* key) {
    const char* value = ini.ReadString(section, key);
    FUZZ_CHECK(value != nullptr, "a listed entry is found");
    const std::size_t length = std::strlen(value);
    for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{8}, length + 1}) {
        // Guard bytes after the buffer show a write past its size.
        std::vector<char> buffer(size + 4, '#');
        ini.ReadString(section, key, buffer.data(), size);
        const std::size_t kept = std::min(length, size - 1);
        FUZZ_CHECK(std::memcmp(buffer.data(), value, kept) == 0 && buffer[kept] == '\0', "buffer copy");
        FUZZ_CHECK(std::string(buffer.data() + size, 4) == "####", "buffer reader wrote past its size");
    }
    std::string copy;
    FUZZ_CHECK(ini.ReadString(section, key, copy) && copy == value, "string reader");
    (void)ini.ReadString(section, key, "default");
    (void)ini.ReadInteger(section, key, -1);
    (void)ini.ReadFloat(section, key, 0.5f);
    (void)ini.ReadBool(section, key, true);
    (void)ini.ReadVector2(section, key, Vector2{});
    (void)ini.ReadVector3(section, key, Vector3{});
    (void)ini.ReadVector4(section, key, Vector4{});
    (void)ini.ReadColor(section, key, 0x11223344u);
    FUZZ_CHECK(ini.ItemExists(section, key), "a listed entry exists");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = fuzz::ScratchPath("input.ini");
    const std::string saved = fuzz::ScratchPath("saved.ini");
    fuzz::WriteFile(input, data, size);

    CIniFile ini(input.c_str());
    FUZZ_CHECK(ini.LoadFromFile() && ini.IsLoaded(), "a readable file always loads");
    const Content loaded = Snapshot(ini);

    // Every entry by index, then every typed reader on it.
    for (std::size_t index = 0; index < ini.GetTotalItemCount(); ++index) {
        const char* section = nullptr;
        const char* key = nullptr;
        const char* value = nullptr;
        FUZZ_CHECK(ini.GetItemByIndex(index, section, key, value), "item index in range");
        ReadEverything(ini, section, key);
    }
    // Lookups of names that may or may not be there.
    const std::string probe(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 16));
    (void)ini.ReadInteger(probe.c_str(), probe.c_str(), 0);
    (void)ini.SectionExists(probe.c_str());

    // Save and load again: the same content.
    ini.SetFileName(saved.c_str());
    FUZZ_CHECK(ini.SaveToFile(), "save");
    CIniFile reloaded(saved.c_str());
    FUZZ_CHECK(reloaded.LoadFromFile(), "reload");
    FUZZ_CHECK(Snapshot(reloaded) == loaded, "a saved file loads back the same");

    // Edits on the loaded content, then a save.
    const char* first = ini.GetSectionCount() > 0 ? ini.GetSectionName(0) : "New";
    const std::string firstName = first;
    FUZZ_CHECK(ini.WriteString(firstName.c_str(), probe.c_str(), probe.c_str()), "write string");
    FUZZ_CHECK(ini.ReadString(firstName.c_str(), probe.c_str()) != nullptr, "written entry reads back");
    ini.WriteInteger(firstName.c_str(), "Int", static_cast<std::int32_t>(size));
    ini.WriteFloat(firstName.c_str(), "Float", static_cast<float>(size) / 3.0f);
    ini.WriteVector3(firstName.c_str(), "Vector", Vector3{1.0f, -2.5f, 1e30f});
    ini.WriteColor(firstName.c_str(), "Color", 0x11223344u);
    FUZZ_CHECK(ini.ReadColor(firstName.c_str(), "Color", 0) == 0x44332211u, "colour written and read back");
    ini.AddSection(probe.c_str());
    ini.DeleteItem(firstName.c_str(), probe.c_str());
    ini.DeleteItem(firstName.c_str(), "Int");
    FUZZ_CHECK(ini.SaveToFile(), "save after edits");
    ini.Clear();
    FUZZ_CHECK(ini.GetSectionCount() == 0 && ini.IsLoaded(), "clear keeps the loaded flag");
    return 0;
}
