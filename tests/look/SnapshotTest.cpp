// The player snapshot as the asking client receives it in message 20500,
// parsed back with TinyXML.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <tinyxml.h>

#include "LookWorld.h"
#include "TextConversion.h"
#include "look/LookProtocol.h"

namespace {

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Collects the element's attributes as name/value pairs in document order, so comparing with an
// Attributes list checks names, values and order at once. The element must not be null.
Attributes AttributesOf(const TiXmlElement* element) {
    Attributes out;
    for (const TiXmlAttribute* a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        out.emplace_back(a->Name(), a->Value());
    }
    return out;
}

// Names the direct child elements in order. It also expects each child to have no content at all,
// because every snapshot section is written as a self-closing tag that carries only attributes.
std::vector<std::string> ChildNames(const TiXmlElement* element) {
    std::vector<std::string> out;
    for (const TiXmlElement* c = element->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
        out.push_back(c->Value());
        EXPECT_EQ(c->FirstChild(), nullptr) << c->Value() << " has no children";
    }
    return out;
}

// What TinyXML's own compact printer makes of document: the printed form
// the snapshot must keep, byte for byte.
std::string PrintedByTinyXml(const TiXmlDocument& document) {
    TiXmlPrinter printer;
    // Stream printing writes the document without indentation or line breaks, so the result
    // compares directly with the one-line snapshot. This includes TinyXML's escaping, its choice
    // of quote and its " />" closing.
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

// Fixture for the snapshot tests. Alice sits on server one and Bob on server two. Bob carries an
// EquipBox holding one item, "Helm" with "E-1", so every answer also has an item entry after the
// snapshot.
class SnapshotTest : public LookWorldTest {
protected:
    void SetUp() override {
        LookWorldTest::SetUp();
        // If the base fixture failed fatally, stop before adding players to a world that was never
        // set up.
        if (HasFatalFailure()) return;
        alice = AddPlayer(one, u"Alice");
        bob = AddPlayer(two, u"Bob");
        AddItem(two, AddContainer(two, bob, u"EquipBox"), u"Helm", "E-1");
    }

    // Alice looks at Bob; the 20500 message her client received.
    const CVarList& Look() {
        // Clearing first leaves only the answer to this request in the inbox, so the size check
        // below means exactly one message came back.
        world.ClearInboxes();
        CVarList request;
        request << look::kClientLookEquips << u"Bob";
        ClientSends(one, alice, request);
        const std::vector<CVarList>& inbox = world.ClientInbox(u"Alice");
        // Static so that the reference returned when the inbox is empty still refers to something
        // after the call.
        static const CVarList kNothing;
        EXPECT_EQ(inbox.size(), 1u);
        // The reference points into the world's inbox and stays valid only until the next Look
        // clears it.
        return inbox.empty() ? kNothing : inbox.back();
    }

    // The snapshot text as the server wrote it (default code page).
    std::string SnapshotBytes() { return ToNarrowText(Look().GetWideStr(2), 0); }

    // Creates Bob's LifeSkillContainer with count skills numbered k from 1. Skill k gets type 10+k
    // and level 20+k, so the first two are 11/21 and 12/22: the values the LifeSkill attributes
    // are compared with.
    ObjectId AddLifeSkills(int count) {
        const ObjectId skills = AddContainer(two, bob, u"LifeSkillContainer");
        for (int k = 1; k <= count; ++k) {
            const ObjectId skill = two.CreateChild(skills, Server::kItemClass);
            two.PutInt(skill, "LifeSkillType", 10 + k);
            two.PutInt(skill, "Level", 20 + k);
        }
        return skills;
    }

    ObjectId alice, bob;
};

TEST_F(SnapshotTest, CarriesEveryAttributeInOrder) {
    const char* const ints[] = {"Model", "WeaponModel", "Level", "Title", "Nation", "ProfType", "Camp",
                                "StrAdd", "DexAdd", "IngAdd", "SpiAdd", "StaAdd"};
    // Values count up from 100 in array order, from Model=100 to StaAdd=111.
    int value = 100;
    for (const char* name : ints) two.PutInt(bob, name, value++);
    // These float values tell truncation apart from rounding: 12.9 gives 12, -3.7 gives -3, 0.99
    // gives 0 and -0.5 gives 0.
    two.PutFloat(bob, "Str", 12.9f);
    two.PutFloat(bob, "Dex", -3.7f);
    two.PutFloat(bob, "Ing", 7.0f);
    two.PutFloat(bob, "Spi", 0.99f);
    two.PutFloat(bob, "Sta", -0.5f);
    // Only two skills, so the third slot is written with empty values.
    AddLifeSkills(2);
    // One name exercises ampersand, quote and angle-bracket escaping and code-page conversion of
    // non-ASCII characters together.
    two.PutWideStr(bob, "CastleName", u"Rock & \"Roll\" <\u57ce\u5821>");  // "castle"
    // This property comes out as the Castle attribute CastleJob, the second one in the element.
    two.PutInt(bob, "CurCastleStatusId", 5);
    const char* const castleInts[] = {"LevCook", "LevFarm", "LevQuarry", "LevPound", "LevKnight",
                                      "LevFactory", "LevScroll", "LevAcademy", "CastlePoint", "Exploit",
                                      "ExpCook", "ExpFarm", "ExpQuarry", "ExpPound", "ExpKnight",
                                      "ExpFactory", "ExpScroll", "ExpAcademy", "PeerageRank", "PeerageLev"};
    // The castle integers count down from -1 to -20 in array order.
    value = -1;
    for (const char* name : castleInts) two.PutInt(bob, name, value--);

    const std::string text = SnapshotBytes();
    // rfind at position 0 is a prefix test: the text opens directly with Player and Properties,
    // and Model comes first.
    EXPECT_EQ(text.rfind("<Player><Properties Model=\"100\"", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // The last 12 bytes show that Castle is self-closed with a space before the slash, then Player
    // closes.
    EXPECT_EQ(text.substr(text.size() - 12), " /></Player>");

    TiXmlDocument document;
    // The legacy encoding takes the bytes as they stand, without UTF-8 decoding, because the text
    // is in the server's default code page.
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    // Reprinting the parsed document must reproduce the snapshot exactly, byte for byte.
    EXPECT_EQ(text, PrintedByTinyXml(document));
    const TiXmlElement* player = document.RootElement();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->Value(), "Player");
    EXPECT_EQ(player->FirstAttribute(), nullptr);
    // Exactly three sections, in this order; ASSERT stops here because the lookups below rely on
    // them.
    ASSERT_EQ(ChildNames(player), (std::vector<std::string>{"Properties", "LifeSkill", "Castle"}));

    // Each base stat comes just before its Add value, and the floats appear truncated toward zero.
    EXPECT_EQ(AttributesOf(player->FirstChildElement("Properties")),
              (Attributes{{"Model", "100"}, {"WeaponModel", "101"}, {"Level", "102"}, {"Title", "103"},
                          {"Nation", "104"}, {"ProfType", "105"}, {"Camp", "106"}, {"Str", "12"},
                          {"StrAdd", "107"}, {"Dex", "-3"}, {"DexAdd", "108"}, {"Ing", "7"},
                          {"IngAdd", "109"}, {"Spi", "0"}, {"SpiAdd", "110"}, {"Sta", "0"},
                          {"StaAdd", "111"}}));
    // Three skill slots are always present; slots beyond the stored skills have empty values.
    EXPECT_EQ(AttributesOf(player->FirstChildElement("LifeSkill")),
              (Attributes{{"LifeSkillType1", "11"}, {"Level1", "21"}, {"LifeSkillType2", "12"},
                          {"Level2", "22"}, {"LifeSkillType3", ""}, {"Level3", ""}}));
    // The parser undoes the escaping, so the name reads back with its quotes and angle brackets,
    // and its non-ASCII part as code-page bytes.
    EXPECT_EQ(AttributesOf(player->FirstChildElement("Castle")),
              (Attributes{{"CastleName", "Rock & \"Roll\" <\xb3\xc7\xb1\xa4>"},
                          {"CastleJob", "5"},       {"LevCook", "-1"},     {"LevFarm", "-2"},
                          {"LevQuarry", "-3"},      {"LevPound", "-4"},    {"LevKnight", "-5"},
                          {"LevFactory", "-6"},     {"LevScroll", "-7"},   {"LevAcademy", "-8"},
                          {"CastlePoint", "-9"},    {"Exploit", "-10"},    {"ExpCook", "-11"},
                          {"ExpFarm", "-12"},       {"ExpQuarry", "-13"},  {"ExpPound", "-14"},
                          {"ExpKnight", "-15"},     {"ExpFactory", "-16"}, {"ExpScroll", "-17"},
                          {"ExpAcademy", "-18"},    {"PeerageRank", "-19"}, {"PeerageLev", "-20"}}));
}

TEST_F(SnapshotTest, LifeSkillsWithoutContainerAreAnEmptyElement) {
    const std::string text = SnapshotBytes();
    // With no LifeSkillContainer at all, the LifeSkill element has no attributes, unlike the case
    // with too few skills, where the empty slots still appear.
    EXPECT_NE(text.find("<LifeSkill /><Castle "), std::string::npos) << text;
}

TEST_F(SnapshotTest, OnlyTheFirstThreeLifeSkillsAreShown) {
    // Four skills are stored; the fourth, 14/24, must not appear.
    AddLifeSkills(4);
    TiXmlDocument document;
    document.Parse(SnapshotBytes().c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(document.Error());
    EXPECT_EQ(AttributesOf(document.RootElement()->FirstChildElement("LifeSkill")),
              (Attributes{{"LifeSkillType1", "11"}, {"Level1", "21"}, {"LifeSkillType2", "12"},
                          {"Level2", "22"}, {"LifeSkillType3", "13"}, {"Level3", "23"}}));
}

// One Str value and the attribute text expected for it.
struct FloatCase {
    float value;
    const char* written;
};

// Gives gtest a readable parameter description in failure messages.
void PrintTo(const FloatCase& c, std::ostream* os) { *os << c.value << " -> " << c.written; }

class SnapshotFloatTest : public SnapshotTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(SnapshotFloatTest, TruncatesTowardZero) {
    two.PutFloat(bob, "Str", GetParam().value);
    TiXmlDocument document;
    document.Parse(SnapshotBytes().c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(document.Error());
    EXPECT_STREQ(document.RootElement()->FirstChildElement("Properties")->Attribute("Str"), GetParam().written);
}

// 2^24 comes out in full digits. 3e9 and -3e9 are clamped to the int limits 2147483647 and
// -2147483648, and NaN is written as 0.
INSTANTIATE_TEST_SUITE_P(Values, SnapshotFloatTest,
                         ::testing::Values(FloatCase{12.9f, "12"}, FloatCase{-3.7f, "-3"}, FloatCase{-0.5f, "0"},
                                           FloatCase{16777216.0f, "16777216"},
                                           // Beyond the int range and NaN: no undefined conversion.
                                           FloatCase{3e9f, "2147483647"}, FloatCase{-3e9f, "-2147483648"},
                                           FloatCase{std::numeric_limits<float>::quiet_NaN(), "0"}));

// One castle-name case: the test-name suffix, the stored name, and the attribute text that must
// occur somewhere in the snapshot.
struct CastleNameCase {
    const char* name;
    std::u16string castle;
    std::string printed;  // how the attribute appears in the text
    std::u16string shown = u"";  // what a client reads back; empty: the castle name itself
};

void PrintTo(const CastleNameCase& c, std::ostream* os) { *os << c.name; }

class CastleNameTest : public SnapshotTest, public ::testing::WithParamInterface<CastleNameCase> {};

// Each case checks four things: the expected escaped form appears, expat finds the document well
// formed, TinyXML reprints it identically, and the attribute reads back as the expected wide text.
TEST_P(CastleNameTest, IsEscapedAndReadsBack) {
    const CastleNameCase& c = GetParam();
    two.PutWideStr(bob, "CastleName", c.castle);
    const std::string text = SnapshotBytes();
    EXPECT_NE(text.find(c.printed), std::string::npos) << text;
    // The code-page bytes are converted back to wide text so that expat checks the same characters
    // the client sees; an empty result means the document is well formed.
    EXPECT_EQ(XmlWellFormednessError(ToWideText(text, 0)), "") << text;

    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    ASSERT_FALSE(document.Error()) << document.ErrorDesc();
    EXPECT_EQ(text, PrintedByTinyXml(document));
    // When shown is empty the name must come back unchanged; otherwise it comes back with its
    // replaced characters as "?".
    EXPECT_EQ(ToWideText(document.RootElement()->FirstChildElement("Castle")->Attribute("CastleName"), 0),
              c.shown.empty() ? c.castle : c.shown);
}

// The cases show TinyXML's printing rules. A name containing a double quote is put in single
// quotes, with both kinds of quote still escaped as entities. Bytes above 0x7F pass through
// unescaped. The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Names, CastleNameTest,
    ::testing::Values(
        CastleNameCase{"Ampersand", u"Salt & Stone", "CastleName=\"Salt &amp; Stone\""},
        // Text that looks like a character reference is text too: every
        // ampersand is escaped, so no name can smuggle a reference in.
        CastleNameCase{"AmpersandBeforeHashX", u"R&#x26;D", "CastleName=\"R&amp;#x26;D\""},
        CastleNameCase{"ReferenceToForbiddenCharacter", u"a&#x1;b", "CastleName=\"a&amp;#x1;b\""},
        CastleNameCase{"UnterminatedReference", u"&#xZZ", "CastleName=\"&amp;#xZZ\""},
        CastleNameCase{"AngleBracketsAndApostrophe", u"<Bob's>", "CastleName=\"&lt;Bob&apos;s&gt;\""},
        CastleNameCase{"DoubleQuoteSwitchesToSingleQuotes", u"The \"Keep\"",
                       "CastleName='The &quot;Keep&quot;'"},
        CastleNameCase{"BothQuotesInSingleQuotes", u"\"Bob's\" \u57ce&",
                       "CastleName='&quot;Bob&apos;s&quot; \xb3\xc7&amp;'"},
        CastleNameCase{"TabLineFeedAndReturnAsReferences", u"a\tb\nc\rd",
                       "CastleName=\"a&#x09;b&#x0A;c&#x0D;d\""},
        // XML forbids the other control characters even as references: a
        // strict client would refuse the whole snapshot. They show as "?",
        // like characters the code page lacks.
        CastleNameCase{"ForbiddenControlCharacters", u"a\x01" u"b\x08\x0B\x0C\x0E\x1F\x7F",
                       "CastleName=\"a?b?????\x7F\"", u"a?b?????\x7F"},
        CastleNameCase{"NoncharacterAndLoneSurrogate", std::u16string{u'a', 0xFFFF, u'b', 0xD800, u'c'},
                       "CastleName=\"a?b?c\"", u"a?b?c"},
        CastleNameCase{"HighBytesUnchanged", u"\u57ce\u5821 \u20ac", "CastleName=\"\xb3\xc7\xb1\xa4 \x80\""}),
    [](const ::testing::TestParamInfo<CastleNameCase>& info) { return info.param.name; });

// Names mixed from the characters the printer treats specially, next to one
// another in every order: each snapshot is well formed, prints as TinyXML
// prints it, and reads back as the name.
TEST_F(SnapshotTest, MixedCastleNamesPrintAsTinyXmlAndReadBack) {
    // Flood control on server one, where Alice's requests arrive, is turned off for the whole
    // loop.
    refhost::FloodSettings unlimited;
    unlimited.enabled = false;  // Alice looks more often than a client may
    one.SetFloodLimit(unlimited);
    // Contains the characters the printer escapes or encodes as references, the parts of a
    // character reference, a space and one non-ASCII character.
    const std::u16string alphabet = u"&<>\"'\t\n\ra#x;1 \u57ce";
    // A fixed seed makes every run try the same 200 names, so a failure can be reproduced.
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 11, so the empty name is tried too.
        std::u16string name(random() % 12, u' ');
        for (char16_t& c : name) c = alphabet[random() % alphabet.size()];
        two.PutWideStr(bob, "CastleName", name);
        const std::string text = SnapshotBytes();
        // ASSERT ends the loop at the first bad round and shows its text.
        ASSERT_EQ(XmlWellFormednessError(ToWideText(text, 0)), "") << text;
        TiXmlDocument document;
        document.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        ASSERT_FALSE(document.Error()) << document.ErrorDesc() << "\n" << text;
        ASSERT_EQ(text, PrintedByTinyXml(document));
        ASSERT_EQ(ToWideText(document.RootElement()->FirstChildElement("Castle")->Attribute("CastleName"), 0), name)
            << text;
    }
}

// The reply room is 16,384 characters: a document of that length still
// goes out, one more character leaves the snapshot text empty.
TEST_F(SnapshotTest, DocumentLongerThanTheRoomGivesAnEmptyText) {
    two.PutWideStr(bob, "CastleName", u"x");
    const std::size_t shortLength = SnapshotBytes().size();
    // The name grows by fill-1 characters over the one-character name, so the document becomes
    // exactly 16384 long. For example, a short length of 700 gives fill 15685 and a length of
    // 700+15684=16384.
    const std::size_t fill = 16384 - shortLength + 1;

    two.PutWideStr(bob, "CastleName", std::u16string(fill, u'x'));
    const CVarList& fits = Look();
    EXPECT_EQ(std::u16string(fits.GetWideStr(2)).size(), 16384u);
    // At the limit the answer keeps all four entries.
    EXPECT_EQ(fits.GetCount(), 4u);

    // One character more than fits.
    two.PutWideStr(bob, "CastleName", std::u16string(fill + 1, u'x'));
    const CVarList& tooLong = Look();
    ASSERT_EQ(tooLong.GetCount(), 4u) << "the items still go out";
    // The entry stays in place as a wide string and is only emptied.
    EXPECT_EQ(tooLong.GetType(2), VARKIND_WIDESTR);
    EXPECT_EQ(std::u16string(tooLong.GetWideStr(2)), u"");
    // The item entry after the snapshot is unaffected by the oversized snapshot.
    EXPECT_EQ(std::u16string(tooLong.GetWideStr(3)), u"Name=Helm; WorldUID=E-1");
}

}  // namespace
