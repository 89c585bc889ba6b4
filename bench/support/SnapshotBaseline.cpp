/*
 * Computes once a table of named values for every property the snapshot benchmarks' looked player
 * exposes. It then builds the TinyXML tree Player, with Properties, LifeSkill and Castle, from
 * that table and prints it without indentation. SnapshotIntValue derives each int from its name,
 * so a benchmark player storing the same values gets the same numbers.
 */
#include "SnapshotBaseline.h"

#include <cstring>

#include <tinyxml.h>

#include "TextConversion.h"

namespace bench {

const char16_t kSnapshotCastleName[] = u"\u9752\u9f99\u5821 \"Azure\" & Co.";

// Example: "Level" has 5 characters and starts with 'L' (76), so it reads 5 * 977 + 76 = 4961.
int SnapshotIntValue(const char* name) { return static_cast<int>(std::strlen(name)) * 977 + name[0]; }

namespace {

const char* const kPropertyNames[] = {"Model", "WeaponModel", "Level", "Title", "Nation", "ProfType",
                                      "Camp", "Str", "StrAdd", "Dex", "DexAdd", "Ing",
                                      "IngAdd", "Spi", "SpiAdd", "Sta", "StaAdd"};
const char* const kCastleNames[] = {"CastleJob", "LevCook", "LevFarm", "LevQuarry", "LevPound",
                                    "LevKnight", "LevFactory", "LevScroll", "LevAcademy", "CastlePoint",
                                    "Exploit", "ExpCook", "ExpFarm", "ExpQuarry", "ExpPound",
                                    "ExpKnight", "ExpFactory", "ExpScroll", "ExpAcademy", "PeerageRank",
                                    "PeerageLev"};

// Reads the fourth character, so it is true only for three-letter names; in kPropertyNames those
// are the five float properties.
bool IsFloatProperty(const char* name) { return name[3] == '\0'; }  // "Str", "Dex", "Ing", "Spi", "Sta"

struct NamedInt {
    const char* name;
    int value;
};

struct Constants {
    NamedInt properties[17];
    NamedInt lifeSkills[6];  // type and level of the two skills, then the empty third pair
    NamedInt castle[21];
    std::string castleName;  // GBK
};

const Constants& BaselineConstants() {
    static const Constants constants = [] {
        Constants c;
        for (int i = 0; i < 17; ++i) {
            const char* name = kPropertyNames[i];
            // Float properties are stored here as ints, so 86.75f becomes 86.
            c.properties[i] = {name, IsFloatProperty(name) ? static_cast<int>(kSnapshotFloatValue)
                                                           : SnapshotIntValue(name)};
        }
        const char* const skillNames[] = {"LifeSkillType1", "Level1", "LifeSkillType2", "Level2",
                                          "LifeSkillType3", "Level3"};
        for (int i = 0; i < 6; ++i) {
            // Even slots take the type value and odd slots the level value, so all three pairs
            // hold 12777 and 4961 alike; the third pair is still printed empty below.
            c.lifeSkills[i] = {skillNames[i], SnapshotIntValue(i % 2 == 0 ? "LifeSkillType" : "Level")};
        }
        for (int i = 0; i < 21; ++i) {
            // "CastleJob" reads the property "CurCastleStatusId".
            c.castle[i] = {kCastleNames[i], SnapshotIntValue(i == 0 ? "CurCastleStatusId" : kCastleNames[i])};
        }
        c.castleName = ToNarrowText(kSnapshotCastleName, 0);
        return c;
    }();
    return constants;
}

// LinkEndChild gives the parent ownership of the new element, so it is freed with the document and
// the caller must not delete it.
TiXmlElement* AddElement(TiXmlNode& parent, const char* name) {
    TiXmlElement* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return element;
}

}  // namespace

// Lists the ints by the names the player is read with, which is why "CurCastleStatusId" stands
// where the tree prints "CastleJob"; life skills and "CastleName" are not in either list.
const char* const kSnapshotIntProperties[] = {
    "Model", "WeaponModel", "Level", "Title", "Nation", "ProfType", "Camp", "StrAdd", "DexAdd", "IngAdd",
    "SpiAdd", "StaAdd", "CurCastleStatusId", "LevCook", "LevFarm", "LevQuarry", "LevPound", "LevKnight",
    "LevFactory", "LevScroll", "LevAcademy", "CastlePoint", "Exploit", "ExpCook", "ExpFarm", "ExpQuarry",
    "ExpPound", "ExpKnight", "ExpFactory", "ExpScroll", "ExpAcademy", "PeerageRank", "PeerageLev", nullptr};
const char* const kSnapshotFloatProperties[] = {"Str", "Dex", "Ing", "Spi", "Sta", nullptr};

std::string PrintBaselineTree() {
    const Constants& c = BaselineConstants();
    TiXmlDocument document;
    TiXmlElement* root = AddElement(document, "Player");
    TiXmlElement* properties = AddElement(*root, "Properties");
    // Attributes print in the order they are set, so the table order is the printed order.
    for (const NamedInt& a : c.properties) properties->SetAttribute(a.name, a.value);
    TiXmlElement* lifeSkill = AddElement(*root, "LifeSkill");
    for (int i = 0; i < 6; ++i) {
        // With kSnapshotLifeSkills at 2, slots 0 to 3 get values and slots 4 and 5 print as empty
        // attributes.
        if (i < 2 * kSnapshotLifeSkills) {
            lifeSkill->SetAttribute(c.lifeSkills[i].name, c.lifeSkills[i].value);
        } else {
            lifeSkill->SetAttribute(c.lifeSkills[i].name, "");
        }
    }
    TiXmlElement* castle = AddElement(*root, "Castle");
    // CastleName is set before the castle ints, so it prints as the element's first attribute.
    castle->SetAttribute("CastleName", c.castleName.c_str());
    for (const NamedInt& a : c.castle) castle->SetAttribute(a.name, a.value);
    TiXmlPrinter printer;
    // Stream printing leaves out indentation and line breaks.
    printer.SetStreamPrinting();
    document.Accept(&printer);
    return printer.Str();
}

}  // namespace bench
