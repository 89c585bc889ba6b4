// The XML snapshot of a looked player that travels in the equipment answer.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <tinyxml.h>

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

// True when TinyXML prints text unchanged: nothing to escape, so an
// attribute of such a name and value prints as name="value". Every number
// of the snapshot is such a text; TinyXML's escaping runs character by
// character through temporary strings.
bool PrintsAsItIs(const std::string& text) {
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') {
            return false;
        }
    }
    return true;
}

// Prints elements and their attributes as TiXmlPrinter's stream printing
// does, straight into the caller's string, which can be reserved up front:
// no buffer of its own to grow and then copy. An attribute with anything
// to escape is written by TinyXML itself. The snapshot holds nothing else;
// text, comments and declarations would be left out.
class CompactPrinter : public TiXmlVisitor {
public:
    explicit CompactPrinter(std::string& out) : out_(out) {}

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override {
        out_ += '<';
        out_ += element.Value();
        for (const TiXmlAttribute* attribute = firstAttribute; attribute != nullptr; attribute = attribute->Next()) {
            out_ += ' ';
            const std::string& name = attribute->NameTStr();
            const std::string& value = attribute->ValueStr();
            if (PrintsAsItIs(name) && PrintsAsItIs(value)) {
                out_ += name;
                out_ += "=\"";
                out_ += value;
                out_ += '"';
            } else {
                attribute->Print(nullptr, 0, &out_);
            }
        }
        out_ += element.FirstChild() != nullptr ? ">" : " />";
        return true;
    }

    bool VisitExit(const TiXmlElement& element) override {
        if (element.FirstChild() != nullptr) {
            out_ += "</";
            out_ += element.Value();
            out_ += '>';
        }
        return true;
    }

private:
    std::string& out_;
};

// Room reserved for the printed snapshot: a typical one is under a kilobyte.
constexpr std::size_t kPrintReserve = 2048;

// Sets name to value in decimal, as TinyXML's own "%d" does, without the
// formatted-print machinery: the snapshot sets over forty of them.
void SetIntAttribute(TiXmlElement& element, const char* name, int value) {
    char digits[16];  // "-2147483648" and a NUL
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits - 1, value);
    *end.ptr = '\0';
    element.SetAttribute(name, digits);
}

// A new element linked at the end of parent's children; parent owns it.
TiXmlElement* AddElement(TiXmlNode& parent, const char* name) {
    TiXmlElement* element = new TiXmlElement(name);
    parent.LinkEndChild(element);
    return element;
}

void AddLifeSkills(IKernel* kernel, const ObjectId& player, TiXmlElement& lifeSkill) {
    const ObjectId container = kernel->GetChild(player, u"LifeSkillContainer");
    if (!kernel->Exists(container)) {
        return;
    }
    ChildCursor cursor = 0;
    for (const LifeSkillSlot& slot : kLifeSkillSlots) {
        const ObjectId skill = &slot == kLifeSkillSlots ? kernel->GetFirstChild(container, cursor)
                                                        : kernel->GetNextChild(container, cursor);
        if (kernel->Exists(skill)) {
            SetIntAttribute(lifeSkill, slot.type, kernel->QueryAttrInt(skill, "LifeSkillType"));
            SetIntAttribute(lifeSkill, slot.level, kernel->QueryAttrInt(skill, "Level"));
        } else {
            lifeSkill.SetAttribute(slot.type, "");
            lifeSkill.SetAttribute(slot.level, "");
        }
    }
}

}  // namespace

bool BuildPlayerSnapshot(IKernel* kernel, const ObjectId& player, std::string& text, std::size_t room) {
    // The document owns every element from its creation on: an allocation
    // that fails half-way frees all of them with it.
    TiXmlDocument document;
    TiXmlElement* root = AddElement(document, "Player");

    TiXmlElement* properties = AddElement(*root, "Properties");
    for (const PropertyRow& row : kPropertyRows) {
        const int value = row.isFloat ? TruncateTowardZero(kernel->QueryAttrFloat(player, row.name))
                                      : kernel->QueryAttrInt(player, row.name);
        SetIntAttribute(*properties, row.name, value);
    }

    AddLifeSkills(kernel, player, *AddElement(*root, "LifeSkill"));

    TiXmlElement* castle = AddElement(*root, "Castle");
    const std::string castleName = CastleNameText(kernel->QueryAttrWideStr(player, "CastleName"));
    castle->SetAttribute("CastleName", castleName.c_str());
    for (const CastleRow& row : kCastleRows) {
        SetIntAttribute(*castle, row.attribute, kernel->QueryAttrInt(player, row.property));
    }

    std::string printed;
    printed.reserve(kPrintReserve);
    CompactPrinter printer(printed);
    document.Accept(&printer);
    if (printed.size() > room) {
        return false;
    }
    text.swap(printed);
    return true;
}
