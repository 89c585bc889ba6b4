// The delimiter splitter and numbers per nation: any text cut at any
// delimiter set with any limit, then nation texts read for objects of chosen
// nations, both raw and written from chosen entries (value and nation,
// value alone, extra pieces, doubled commas, runs of ";", a leading ",").
//
// Checked beyond "no crash":
// - without a limit the pieces are exactly the runs of non-delimiters; with
//   one, the pieces before the last are those runs, the last is a run or the
//   whole rest of the text from a run's start, and their number follows from
//   the limit (a leading delimiter spends a pass);
// - a text without ";" is one number for every nation;
// - an entry text gives the value of its first entry for the object's
//   nation, -1 when none matches.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CVarList.h"
#include "FuzzSupport.h"
#include "NationValue.h"
#include "host/Server.h"
#include "TextParse.h"

using namespace refhost;  // the reference host drives the units under test

namespace {

const char* const kDelimiterSets[] = {";", ",", " ", ";,", "", ",;,"};

std::string AnyText(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::string text = input.ConsumeRandomLengthString(maxLength);
    return text.substr(0, text.find('\0'));
}

struct Run {
    std::size_t start;
    std::string text;
};

// Maximal runs of characters outside the delimiter set.
std::vector<Run> Runs(const std::string& text, const std::string& delimiters) {
    std::vector<Run> runs;
    std::size_t at = 0;
    while (at < text.size()) {
        if (delimiters.find(text[at]) != std::string::npos) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && delimiters.find(text[end]) == std::string::npos) ++end;
        runs.push_back(Run{at, text.substr(at, end - at)});
        at = end;
    }
    return runs;
}

void CheckSplit(FuzzedDataProvider& input) {
    const std::string text = AnyText(input, 64);
    const std::string delimiters = input.ConsumeBool() ? std::string(input.PickValueInArray(kDelimiterSets))
                                                       : AnyText(input, 3);
    const std::uint32_t limit = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint32_t>(0, 6)
                                                    : input.ConsumeIntegral<std::uint32_t>();
    CVarList list;
    list.AddInt(-5);  // pieces are appended after what the list holds
    SplitText(list, text.c_str(), delimiters.c_str(), limit);
    FUZZ_CHECK(list.GetCount() >= 1 && list.GetInt(0) == -5, "pieces appended");
    std::vector<std::string> pieces;
    for (std::size_t i = 1; i < list.GetCount(); ++i) pieces.emplace_back(list.GetString(i));

    const std::vector<Run> runs = Runs(text, delimiters);
    if (limit == 0) {
        FUZZ_CHECK(pieces.size() == runs.size(), "one piece per run");
        for (std::size_t i = 0; i < runs.size(); ++i) FUZZ_CHECK(pieces[i] == runs[i].text, "piece is a run");
        return;
    }
    const bool leading = !text.empty() && delimiters.find(text[0]) != std::string::npos;
    const std::uint64_t allowed = static_cast<std::uint64_t>(limit) + (leading ? 0 : 1);
    FUZZ_CHECK(pieces.size() == std::min<std::uint64_t>(runs.size(), allowed), "pieces within the limit");
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) FUZZ_CHECK(pieces[i] == runs[i].text, "piece is a run");
    if (!pieces.empty()) {
        const Run& last = runs[pieces.size() - 1];
        FUZZ_CHECK(pieces.back() == last.text || pieces.back() == text.substr(last.start),
                   "the last piece is a run or the rest of the text");
        if (pieces.size() < runs.size()) {
            FUZZ_CHECK(pieces.back() == text.substr(last.start), "a cut text ends in its whole rest");
        }
    }
}

struct Entry {
    std::int32_t value;
    std::int32_t nation;
};

// Entries written in one of the accepted forms, joined by runs of ";".
std::string WriteEntries(FuzzedDataProvider& input, std::vector<Entry>& entries, std::int32_t nation) {
    std::string text;
    if (input.ConsumeBool()) text += ";";
    const std::size_t count = input.ConsumeIntegralInRange<std::size_t>(1, 6);
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += std::string(input.ConsumeIntegralInRange(1, 3), ';');
        const std::int32_t value = input.ConsumeIntegralInRange(-3, 1000);
        const std::int32_t entryNation = input.ConsumeBool() ? nation + input.ConsumeIntegralInRange(-1, 1)
                                                             : input.ConsumeIntegral<std::int32_t>();
        const std::string v = std::to_string(value);
        const std::string n = std::to_string(entryNation);
        switch (input.ConsumeIntegralInRange(0, 4)) {
            case 0: text += v + "," + n; entries.push_back({value, entryNation}); break;
            case 1: text += v; entries.push_back({value, 0}); break;  // no nation: nation 0
            case 2: text += v + "," + n + ",7"; entries.push_back({value, entryNation}); break;
            case 3: text += v + ",," + n; entries.push_back({value, entryNation}); break;
            default: text += "," + n; entries.push_back({entryNation, 0}); break;  // a leading "," gives no piece
        }
    }
    if (count == 1 || input.ConsumeBool()) text += ";";  // at least one ";"
    return text;
}

void CheckNationValues(FuzzedDataProvider& input) {
    Server server;
    const int id = server.DeclareClass("Citizen");
    server.AddClassProperty(id, "Nation", kTypeInt, true, "");
    const ObjectId citizen = server.CreateChild(ObjectId(), "Citizen");
    const std::int32_t nation = input.ConsumeIntegralInRange(-2, 5);
    server.SetAttrInt(citizen, "Nation", nation);

    const std::string raw = AnyText(input, 48);
    const std::int32_t rawValue = GetNationValue(&server, raw.c_str(), citizen);
    if (raw.find(';') == std::string::npos) {
        FUZZ_CHECK(rawValue == StringToInt(raw), "a text without ; is one number");
    }

    std::vector<Entry> entries;
    const std::string text = WriteEntries(input, entries, nation);
    std::int32_t expected = -1;
    for (const Entry& entry : entries) {
        if (entry.nation == nation) {
            expected = entry.value;
            break;
        }
    }
    FUZZ_CHECK(GetNationValue(&server, text.c_str(), citizen) == expected, "the first entry of the nation");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckSplit(input);
    CheckNationValues(input);
    return 0;
}
