// A step's expectations against what reached the clients, with lists made
// by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Expectations.h"

namespace {

// Builds an arrival the way the client gets it: the message id goes into the list first, then each
// wide text in order. Entry 1 of an expectation is therefore the first text. In the EntryMissing
// case only two texts follow the id, so entry 3 is reported missing.
Arrival Message(const std::u16string& player, std::initializer_list<const char16_t*> wide, int id = 20500) {
    Arrival arrival;
    arrival.player = player;
    arrival.list.AddInt(id);
    for (const char16_t* text : wide) arrival.list.AddWideStr(text);
    return arrival;
}

// The text id and kind go in their own fields, not in the list. The list holds only the wide
// argument "Dave", so entry checks see the argument alone. The default kind of 2 is what
// OtherInformationKind compares against its arrival of kind 3.
Arrival Information(const std::u16string& player, const std::string& textId, int kind = 2) {
    Arrival arrival;
    arrival.player = player;
    arrival.sysInfo = true;
    arrival.textId = textId;
    arrival.infoKind = kind;
    arrival.list.AddWideStr(u"Dave");
    return arrival;
}

ArrivalExpectation ExpectMessage(const std::u16string& player, int id, std::vector<EntryExpectation> entries = {},
                                 std::optional<std::size_t> count = std::nullopt) {
    ArrivalExpectation e;
    e.line = 10;
    e.player = player;
    e.messageId = id;
    e.entries = std::move(entries);
    e.entryCount = count;
    return e;
}

ArrivalExpectation ExpectInformation(const std::u16string& player, const std::string& textId,
                                     std::optional<int> kind = std::nullopt) {
    // Starts from a message expectation with id 0 and switches it to SysInfo, keeping the line and
    // the player. With no kind given, any kind passes: OtherInformation fails on the text id
    // alone.
    ArrivalExpectation e = ExpectMessage(player, 0);
    e.kind = ArrivalExpectation::Kind::SysInfo;
    e.textId = textId;
    e.infoKind = kind;
    return e;
}

// Index 1 is the first entry after the id. An empty type is not checked: EntriesMatch passes ""
// against a wide entry. `is` compares the whole value and `contains` a part of it. With both
// empty, only presence and, if given, the type are checked.
EntryExpectation Entry(std::size_t index, const std::string& type, std::optional<std::string> is,
                       std::optional<std::string> contains = std::nullopt) {
    EntryExpectation entry;
    entry.index = index;
    entry.type = type;
    entry.is = std::move(is);
    entry.contains = std::move(contains);
    return entry;
}

// One table row of the parameterised test below; `failures` always has one more element than
// `expected`.
struct CheckCase {
    const char* name;
    std::vector<ArrivalExpectation> expected;
    std::vector<Arrival> arrived;
    // One per expectation, then the check that nothing else arrived: the
    // failure, or empty for a pass.
    std::vector<std::string> failures;
};

// gtest shows this name for a failing case instead of a byte dump of the struct.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

class CheckArrivalsTest : public ::testing::TestWithParam<CheckCase> {};

// With two expectations the results are [exp, exp, rest], and their lines must be [10, 10, 7].
// `passed` must agree with an empty failure text.
TEST_P(CheckArrivalsTest, GivesOneResultPerExpectationAndOneForTheRest) {
    const CheckCase& c = GetParam();
    StepExpectations expect;
    expect.line = 7;
    expect.arrivals = c.expected;
    const std::vector<CheckResult> results = CheckArrivals(expect, c.arrived);
    ASSERT_EQ(results.size(), c.failures.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].failure, c.failures[i]) << "result " << i;
        EXPECT_EQ(results[i].passed, c.failures[i].empty()) << "result " << i;
        EXPECT_EQ(results[i].line, i + 1 < results.size() ? 10 : 7) << "result " << i;
    }
}

// NothingArrived shows the order of results. Two expectations meet one arrival, giving "",
// "nothing more arrived", and a passing closing check. MoreThanExpected shows the closing failure:
// it names the first unexpected arrival and counts the others, whichever player they reached. The
// generator uses each case's name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckArrivalsTest,
    ::testing::Values(
        CheckCase{"NothingExpectedNothingArrived", {}, {}, {""}},
        CheckCase{"EntriesMatch",
                  {ExpectMessage(u"Alice", 20500,
                                 {Entry(1, "wide", "Bob"), Entry(2, "", std::nullopt, "Level=\"58\""),
                                  Entry(3, "wide", std::nullopt)},
                                 3)},
                  {Message(u"Alice", {u"Bob", u"<Player Level=\"58\"/>", u"Name=Sword"})},
                  {"", ""}},
        // Each player's arrivals are held against that player's expectations alone.
        CheckCase{"PlayersInterleaved",
                  {ExpectMessage(u"Alice", 20500), ExpectInformation(u"Carol", "7920"), ExpectMessage(u"Alice", 20501)},
                  {Information(u"Carol", "7920"), Message(u"Alice", {}), Message(u"Alice", {}, 20501)},
                  {"", "", "", ""}},
        CheckCase{"OtherMessage", {ExpectMessage(u"Alice", 20500)}, {Message(u"Alice", {}, 20501)},
                  {"got 20501 item look instead", ""}},
        CheckCase{"InformationInsteadOfMessage", {ExpectMessage(u"Alice", 20500)}, {Information(u"Alice", "7920")},
                  {"got system information \"7920\" (player unreachable) instead", ""}},
        CheckCase{"OtherInformation", {ExpectInformation(u"Alice", "7920")}, {Information(u"Alice", "7910")},
                  {"got system information \"7910\" (VIP level: player unreachable) instead", ""}},
        CheckCase{"OtherInformationKind", {ExpectInformation(u"Alice", "7920", 2)}, {Information(u"Alice", "7920", 3)},
                  {"its kind is 3, expected 2", ""}},
        CheckCase{"EntryCount", {ExpectMessage(u"Alice", 20500, {}, 2)}, {Message(u"Alice", {u"Bob"})},
                  {"it has 1 entry after the id, expected 2", ""}},
        CheckCase{"EntryType", {ExpectMessage(u"Alice", 20500, {Entry(1, "string", std::nullopt)})},
                  {Message(u"Alice", {u"Bob"})}, {"entry 1 (looked) is wide, expected string", ""}},
        CheckCase{"EntryValue", {ExpectMessage(u"Alice", 20500, {Entry(1, "", "Bob")})},
                  {Message(u"Alice", {u"Carol"})}, {"entry 1 (looked) is \"Carol\", expected \"Bob\"", ""}},
        CheckCase{"EntryPart", {ExpectMessage(u"Alice", 20500, {Entry(2, "", std::nullopt, "Level")})},
                  {Message(u"Alice", {u"Bob", u"<Player/>"})},
                  {"entry 2 (snapshot) does not contain \"Level\": \"<Player/>\"", ""}},
        CheckCase{"EntryMissing", {ExpectMessage(u"Alice", 20500, {Entry(3, "", std::nullopt)})},
                  {Message(u"Alice", {u"Bob", u"<Player/>"})}, {"entry 3 (item 1) is missing", ""}},
        CheckCase{"NothingArrived", {ExpectMessage(u"Alice", 20500), ExpectMessage(u"Alice", 20500)},
                  {Message(u"Alice", {})}, {"", "nothing more arrived", ""}},
        CheckCase{"NothingForThatPlayer", {ExpectMessage(u"Bob", 20500)}, {Message(u"Alice", {})},
                  {"nothing arrived", "Alice's client received 20500 equipment look"}},
        CheckCase{"MoreThanExpected", {ExpectMessage(u"Alice", 20500)},
                  {Message(u"Alice", {}), Information(u"Alice", "7920"), Message(u"Carol", {}, 101191)},
                  {"", "Alice's client received system information \"7920\" (player unreachable) and 1 more"}}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// A long value is cut when shown, never inside a UTF-8 character.
TEST(ShownValueTest, LongValuesAreCutBetweenCharacters) {
    StepExpectations expect;
    expect.arrivals = {ExpectMessage(u"Alice", 20500, {Entry(1, "", "x")})};
    // The value is 100 copies of a character that takes three bytes in UTF-8, 300 bytes in all. It
    // can never equal "x", so the failure text shows both values.
    const std::vector<CheckResult> results = CheckArrivals(expect, {Message(u"Alice", {std::u16string(100, u'\u9f99').c_str()})});
    // Guards results[0] against an empty result list.
    ASSERT_FALSE(results.empty());
    const std::string& failure = results[0].failure;
    // The expected "x" is short and shown whole, after the cut value and its "...".
    EXPECT_NE(failure.find("...\", expected \"x\""), std::string::npos) << failure;
    // 26 whole characters of 3 bytes fit in 80 bytes.
    std::string dragons;
    // 26 characters take 78 bytes, and a 27th would end at byte 81. A cut at byte 80 would split
    // that character, so exactly 26 whole characters must come before the "...".
    for (int i = 0; i < 26; ++i) dragons += "\xe9\xbe\x99";
    EXPECT_NE(failure.find("is \"" + dragons + "...\""), std::string::npos) << failure;
}

}  // namespace
