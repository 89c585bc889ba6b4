/*
 * Reads the players of an examples folder from its servers.ini into name and server pairs. Each
 * name must be non-empty and unique, and each value must be a plain decimal number. A folder whose
 * file cannot be stat'ed gets a fixed three-player layout instead.
 */
#include "ServerAssignment.h"

#include <sys/stat.h>

#include <set>

#include "IniFile.h"
#include "TextConversion.h"

bool ReadServerAssignment(const std::string& examplesDir, std::vector<PlayerPlace>& out, std::string& error) {
    // Adds a slash only when the folder is non-empty and lacks one: "ex" gives "ex/servers.ini",
    // and "" gives "servers.ini".
    const std::string path = examplesDir + (examplesDir.empty() || examplesDir.back() == '/' ? "" : "/") + "servers.ini";
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        out = {{u"Alice", 1}, {u"Bob", 2}, {u"Carol", 0}};
        return true;
    }
    CIniFile file(path.c_str());
    if (!file.LoadFromFile()) {
        error = path + ": cannot be read";
        return false;
    }
    // Starts at the section count as the "not found" marker. When several sections are named
    // players, the last one wins.
    std::size_t section = file.GetSectionCount();
    for (std::size_t i = 0; i < file.GetSectionCount(); ++i) {
        if (std::string(file.GetSectionName(i)) == "players") section = i;
    }
    if (section == file.GetSectionCount()) {
        error = path + ": no [players] section";
        return false;
    }
    std::vector<PlayerPlace> places;
    std::set<std::u16string> names;
    for (std::size_t i = 0; i < file.GetItemCount(section); ++i) {
        const char* key = nullptr;
        const char* value = nullptr;
        file.GetItem(section, i, key, value);
        std::string number = value;
        // Trims spaces and tabs at both ends, so an all-blank value becomes empty and is rejected
        // below.
        number.erase(0, number.find_first_not_of(" \t"));
        number.erase(number.find_last_not_of(" \t") + 1);
        PlayerPlace place;
        place.name = Utf8ToWideText(key);
        if (place.name.empty() || !names.insert(place.name).second) {
            error = path + ": player '" + key + "' is empty or given twice";
            return false;
        }
        // Allowing at most six digits keeps std::stoi far from overflow. Leading zeros pass, so
        // "007" gives server 7.
        if (number.empty() || number.size() > 6 || number.find_first_not_of("0123456789") != std::string::npos) {
            error = path + ": " + key + "=" + value + " is not a server number (0: offline)";
            return false;
        }
        place.server = std::stoi(number);
        places.push_back(std::move(place));
    }
    // out is replaced only on success, so every failure leaves the caller's vector untouched.
    out = std::move(places);
    return true;
}
