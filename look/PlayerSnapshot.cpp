// The XML snapshot of a looked player that travels in the equipment answer,
// printed as TinyXML prints a tree compactly.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "LookSystem.h"
#include "TextConversion.h"

namespace {

struct PropertyRow {
    const char* name;
    bool isFloat;
};

// Attribute order of <Properties>; each is the player's property of that name.
constexpr PropertyRow kPropertyRows[] = {
    {"Model", false},  {"WeaponModel", false}, {"Level", false}, {"Title", false},
    {"Nation", false}, {"ProfType", false},    {"Camp", false},  {"Str", true},
    {"StrAdd", false}, {"Dex", true},          {"DexAdd", false}, {"Ing", true},
    {"IngAdd", false}, {"Spi", true},          {"SpiAdd", false}, {"Sta", true},
    {"StaAdd", false},
};

struct CastleRow {
    const char* attribute;
    const char* property;
};

// Integer attributes of <Castle> after "CastleName", in order.
constexpr CastleRow kCastleRows[] = {
    {"CastleJob", "CurCastleStatusId"},
    {"LevCook", "LevCook"},           {"LevFarm", "LevFarm"},
    {"LevQuarry", "LevQuarry"},       {"LevPound", "LevPound"},
    {"LevKnight", "LevKnight"},       {"LevFactory", "LevFactory"},
    {"LevScroll", "LevScroll"},       {"LevAcademy", "LevAcademy"},
    {"CastlePoint", "CastlePoint"},   {"Exploit", "Exploit"},
    {"ExpCook", "ExpCook"},           {"ExpFarm", "ExpFarm"},
    {"ExpQuarry", "ExpQuarry"},       {"ExpPound", "ExpPound"},
    {"ExpKnight", "ExpKnight"},       {"ExpFactory", "ExpFactory"},
    {"ExpScroll", "ExpScroll"},       {"ExpAcademy", "ExpAcademy"},
    {"PeerageRank", "PeerageRank"},   {"PeerageLev", "PeerageLev"},
};

// Attribute names of the three life-skill slots, type then level.
struct LifeSkillSlot {
    const char* type;
    const char* level;
};
constexpr LifeSkillSlot kLifeSkillSlots[] = {
    {"LifeSkillType1", "Level1"}, {"LifeSkillType2", "Level2"}, {"LifeSkillType3", "Level3"}};

// Truncation toward zero; a value outside the int range (or NaN, which a
// corrupt property could hold) would make the plain cast undefined, so it
// saturates instead (NaN reads as 0).
int TruncateTowardZero(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<int>(value);
}

// XML forbids control characters other than tab, line feed and carriage
// return, even written as references, so a strict client would refuse the
// whole snapshot over one castle name. They show as "?", as characters the
// code page cannot carry do.
bool IsForbiddenInXml(char16_t c) { return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; }

std::string CastleNameText(const char16_t* name) {
    if (name == nullptr) {
        return std::string();
    }
    const char16_t* end = name + std::char_traits<char16_t>::length(name);
    if (std::find_if(name, end, IsForbiddenInXml) == end) {
        return ToNarrowText(name, 0);
    }
    std::u16string cleaned(name, end);
    std::replace_if(cleaned.begin(), cleaned.end(), IsForbiddenInXml, u'?');
    return ToNarrowText(cleaned, 0);
}

// Appends value to out as an attribute value of the compact form: the five
// markup characters become entity references, bytes below 32 "&#xNN;", and
// every other byte goes out unchanged. Every ampersand is escaped, so a name
// that looks like a character reference stays text.
void AppendEscaped(std::string& out, std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t plain = 0;  // start of the run of bytes not yet written
    for (std::size_t i = 0; i < value.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(value[i]);
        const char* entity = nullptr;
        switch (byte) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&apos;"; break;
            default:
                if (byte >= 0x20) {
                    continue;
                }
        }
        out.append(value.data() + plain, i - plain);
        plain = i + 1;
        if (entity != nullptr) {
            out += entity;
        } else {
            const char reference[] = {'&', '#', 'x', kHex[byte >> 4], kHex[byte & 0xF], ';'};
            out.append(reference, sizeof reference);
        }
    }
    out.append(value.data() + plain, value.size() - plain);
}

// Writes the snapshot's elements straight into a string in TinyXML's
// compact printed form. Building a TinyXML tree only to print it at once
// cost more than the rest of the answer: every attribute set searched the
// element's attributes by name and allocated a node. Element and attribute
// names are the constants of this file and need no escaping.
class CompactXmlWriter {
public:
    explicit CompactXmlWriter(std::string& out) : out_(out) {}

    void Open(const char* element) {
        out_ += '<';
        out_ += element;
    }
    void Attribute(const char* name, std::string_view value) {
        // A value holding a double quote is delimited by apostrophes.
        const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
        out_ += ' ';
        out_ += name;
        out_ += '=';
        out_ += quote;
        AppendEscaped(out_, value);
        out_ += quote;
    }
    void IntAttribute(const char* name, int value) {
        char digits[12];  // "-2147483648"
        const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
        Attribute(name, std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
    }
    // Ends the opening tag of an element that has children.
    void EndOpening() { out_ += '>'; }
    // Ends an element without children.
    void CloseEmpty() { out_ += " />"; }
    void Close(const char* element) {
        out_ += "</";
        out_ += element;
        out_ += '>';
    }

private:
    std::string& out_;
};

// Room reserved for the printed snapshot: a typical one is under a kilobyte.
constexpr std::size_t kPrintReserve = 2048;

void WriteLifeSkills(IKernel* kernel, const ObjectId& player, CompactXmlWriter& xml) {
    const ObjectId container = kernel->GetChild(player, u"LifeSkillContainer");
    if (!kernel->Exists(container)) {
        return;
    }
    ChildCursor cursor = 0;
    for (const LifeSkillSlot& slot : kLifeSkillSlots) {
        const ObjectId skill = &slot == kLifeSkillSlots ? kernel->GetFirstChild(container, cursor)
                                                        : kernel->GetNextChild(container, cursor);
        if (kernel->Exists(skill)) {
            xml.IntAttribute(slot.type, kernel->QueryAttrInt(skill, "LifeSkillType"));
            xml.IntAttribute(slot.level, kernel->QueryAttrInt(skill, "Level"));
        } else {
            xml.Attribute(slot.type, "");
            xml.Attribute(slot.level, "");
        }
    }
}

}  // namespace

bool BuildPlayerSnapshot(IKernel* kernel, const ObjectId& player, std::string& text, std::size_t room) {
    std::string printed;
    printed.reserve(kPrintReserve);
    CompactXmlWriter xml(printed);
    xml.Open("Player");
    xml.EndOpening();

    xml.Open("Properties");
    for (const PropertyRow& row : kPropertyRows) {
        const int value = row.isFloat ? TruncateTowardZero(kernel->QueryAttrFloat(player, row.name))
                                      : kernel->QueryAttrInt(player, row.name);
        xml.IntAttribute(row.name, value);
    }
    xml.CloseEmpty();

    xml.Open("LifeSkill");
    WriteLifeSkills(kernel, player, xml);
    xml.CloseEmpty();

    xml.Open("Castle");
    xml.Attribute("CastleName", CastleNameText(kernel->QueryAttrWideStr(player, "CastleName")));
    for (const CastleRow& row : kCastleRows) {
        xml.IntAttribute(row.attribute, kernel->QueryAttrInt(player, row.property));
    }
    xml.CloseEmpty();
    xml.Close("Player");

    if (printed.size() > room) {
        return false;
    }
    text.swap(printed);
    return true;
}
