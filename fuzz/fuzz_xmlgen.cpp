// Class definition and object data files built from the fuzzer's bytes, so
// that the loaders' own logic is reached and not only the XML parser: the
// bytes choose the elements, their names, attributes and nesting, the names
// and types declared, the values and how the text is written (declaration,
// byte-order mark, quotes, escapes, comments, stray text and elements).
//
// 1. A class definition file is read twice into a new class "Fuzzed".
// 2. A data file for that class (properties by the declared names and
//    others, object-typed properties and cells that create objects of
//    "Fuzzed", of a fixed class "Known", of an empty class or of no class,
//    nested up to three deep; records with rows and columns) is loaded twice
//    into an object of the class.
// A few documents carry an attribute twice, which the XML library refuses.
//
// Checked beyond "no crash", against a model built from the generated
// structure alone:
// - the class holds exactly the declarations the file allows (names, types,
//   save kinds, flags, descriptions, record shapes, column types,
//   visibility), the second read adds nothing, and every refusal is traced
//   and echoed with its message and source position, in order;
// - the object, and every object created for it, holds exactly the values
//   the data file gives (converted by the property's or column's type, the
//   first "BaseProperties" and "RecordProperties" only, rows appended up to
//   the record's limit), no other object is created, and a refused document
//   changes nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "CVarList.h"
#include "Extern.h"
#include "FuzzSupport.h"
#include "KernelWrapper.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "TextConversion.h"
#include "TextParse.h"

using namespace refhost;  // the reference host drives the units under test

namespace {

// ---- documents -------------------------------------------------------------

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    // Needed by Document and the vectors of children; an unnamed element is never written, since
    // every element is built with a name.
    Element() = default;
    explicit Element(std::string elementName) : name(std::move(elementName)) {}
    // The first value of the attribute, or null when it is absent.
    const std::string* Attribute(const char* attribute) const {
        for (const auto& a : attributes) {
            if (a.first == attribute) return &a.second;
        }
        return nullptr;
    }
    // An absent attribute and an empty one give the same empty string, so a Property without "Id"
    // is treated like one whose Id is "".
    std::string AttributeOrEmpty(const char* attribute) const {
        const std::string* value = Attribute(attribute);
        return value != nullptr ? *value : std::string();
    }
    // Only the first child of that name counts, which is how the model reads just the first
    // "BaseProperties" or "RecordProperties" block.
    const Element* FirstChild(const char* childName) const {
        for (const Element& child : children) {
            if (child.name == childName) return &child;
        }
        return nullptr;
    }
    // Keeps document order; refusals in the trace and rows in a record follow this order.
    std::vector<const Element*> Children(const char* childName) const {
        std::vector<const Element*> found;
        for (const Element& child : children) {
            if (child.name == childName) found.push_back(&child);
        }
        return found;
    }
};

struct Document {
    std::vector<Element> top;  // top-level elements in order
    // Starts true because ChooseEncoding overwrites it before any Chooser is built, and the
    // Chooser copies the value at construction.
    bool legacy = true;        // read byte by byte (no UTF-8 decoding): GBK texts may appear
    bool broken = false;       // an attribute given twice: the XML library refuses the file
    // Matches the name exactly, so a lowercase "object" placed before the root is passed over. The
    // model then reads the first "Object" as the loaders' root.
    const Element* Root() const {
        for (const Element& e : top) {
            if (e.name == "Object") return &e;
        }
        return nullptr;
    }
};

// Chooses names, values and shapes from the fuzzer's bytes.
class Chooser {
public:
    // The legacy flag decides whether GBK names and texts may be picked and whether Writable
    // strips bytes above 0x7F.
    Chooser(FuzzedDataProvider& input, bool legacy) : input_(input), legacy_(legacy) {}

    FuzzedDataProvider& Input() { return input_; }
    // Once the input is used up, ConsumeIntegralInRange returns its lower bound, so OneIn turns
    // true for every call from then on.
    bool OneIn(int n) { return input_.ConsumeIntegralInRange(1, n) == 1; }
    int Count(int low, int high) { return input_.ConsumeIntegralInRange(low, high); }

    // Text for an attribute value: what the XML library will give back
    // unchanged (no NUL, no CR, which it turns into LF; bytes above 0x7F
    // only in a document it reads byte by byte).
    std::string AnyText(std::size_t maxLength) { return Writable(input_.ConsumeRandomLengthString(maxLength)); }

    // The text without what this document cannot carry. A name declared from
    // a class file read byte by byte may hold GBK bytes, which are not UTF-8:
    // written into a document read as UTF-8 they would make it malformed.
    std::string Writable(const std::string& raw) const {
        std::string text;
        for (char c : raw) {
            if (c == '\0' || c == '\r') continue;
            if (!legacy_ && static_cast<unsigned char>(c) >= 0x80) continue;
            text += c;
        }
        return text;
    }

    // The index may equal pool.size(), so one choice in pool.size()+1 is fresh text. Example:
    // kNames has 12 entries, and index 12 yields up to 12 random characters.
    std::string Pick(const std::vector<std::string>& pool, std::size_t randomLength = 12) {
        const std::size_t at = input_.ConsumeIntegralInRange<std::size_t>(0, pool.size());
        return at < pool.size() ? pool[at] : AnyText(randomLength);
    }

    // The pool holds "" and "A b", as well as "Level" next to "level", so names can be empty, hold
    // a space or differ only by case.
    std::string Name() {
        static const std::vector<std::string> kNames = {
            "Level", "Speed", "Tag", "Name", "Child", "Bag", "Grid", "level", "Nation", "A b", "", "Table"};
        if (legacy_ && OneIn(16)) return "\xD6\xD0\xCE\xC4";  // GBK bytes of a Chinese word
        return Pick(kNames);
    }
    // TypeCodeOf lowercases ASCII letters, so "INT" and "Int" read as int. " int", with its
    // leading space, and "" both fall to kTypeNone.
    std::string TypeName() {
        static const std::vector<std::string> kTypes = {
            "int", "INT", "Int", "byte", "word", "dword", "DWORD", "float", "string", "wstring",
            "WString", "object", "OBJECT", "bool", "double", "", " int"};
        return Pick(kTypes, 8);
    }
    // IsTrue accepts only "true" in any case or exactly "1", so "yes" and padded forms such as "
    // true" count as false.
    std::string Flag() {
        static const std::vector<std::string> kFlags = {"true", "TRUE", "True", "1", "0", "false", "yes", " true", "true "};
        return Pick(kFlags, 6);
    }
    // These are read with sscanf "%d": " 4" gives 4, "3x" gives 3 and "+2" gives 2, while "abc"
    // and "" fail and make the record be skipped.
    std::string Integer() {
        static const std::vector<std::string> kIntegers = {
            "1", "2", "3", "4", "5", "8", "0", "-1", "256", "257", "abc", "", "3x", " 4", "+2", "2147483647"};
        return Pick(kIntegers, 6);
    }
    // Each pick is converted by StringToInt or StringToFloat, both in the host and in the model,
    // so the two only need to agree with each other.
    std::string Number() {
        static const std::vector<std::string> kNumbers = {
            "0", "42", " -7", "12abc", "abc", "", "2147483647", "-2147483648", "99999999999", "1e3",
            "2.5", "-0.5", ".5", "nan", "inf", "0x1A", "1e40", "3.40282347e+38"};
        return Pick(kNumbers);
    }
    // "&<>\"'" forces every escape in WriteAttributeValue, and " \t\n " checks that whitespace in
    // a value is kept as given.
    std::string Text() {
        static const std::vector<std::string> kTexts = {
            "", "plain", "a b", "\xE4\xB8\xAD\xE6\x96\x87" /* a Chinese word in UTF-8 */, "&<>\"'", " \t\n "};
        if (legacy_ && OneIn(8)) return "\xD6\xD0\xCE\xC4\x80";  // GBK bytes and the euro sign
        return Pick(kTexts, 24);
    }
    // "Fuzzed", "Known" and "Leaf" are declared in this run; the others are not. The model asks
    // the server's registry too, so both resolve "fuzzed" the same way.
    std::string ClassName() {
        static const std::vector<std::string> kClasses = {"Fuzzed", "Known", "Leaf", "Nope", "", "fuzzed"};
        return Pick(kClasses, 8);
    }

    // Sets the attribute unless the bytes leave it out.
    void Maybe(Element& e, const char* attribute, const std::string& value) {
        // When the bytes run out, OneIn is true and the attribute is left out, so Ids and Values
        // then go missing.
        if (!OneIn(6)) e.attributes.emplace_back(attribute, value);
    }

    // Elements the loaders pass over.
    void Junk(Element& parent) {
        // Junk is added about one time in eight. Its names differ from the expected child names by
        // case or by place, e.g. "Row" directly under a list.
        if (!OneIn(8)) return;
        static const char* const kOthers[] = {"Other", "property", "Records", "Row", "Object", "Column"};
        Element junk(input_.PickValueInArray(kOthers));
        junk.attributes.emplace_back("Id", Name());
        parent.children.push_back(junk);
    }

private:
    FuzzedDataProvider& input_;
    bool legacy_;
};

// ---- writing a document ------------------------------------------------------

void WriteAttributeValue(FuzzedDataProvider& input, const std::string& value, char quote, std::string& out) {
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            // A raw '>' is allowed in an attribute value, so both forms are written; '&' and '<'
            // must be escaped every time.
            case '>': out += input.ConsumeBool() ? "&gt;" : ">"; break;
            // A quote needs escaping only when it matches the delimiter; the other kind is written
            // raw.
            case '"': out += quote == '"' ? "&quot;" : "\""; break;
            case '\'': out += quote == '\'' ? "&apos;" : "'"; break;
            default:
                // About one lowercase letter in sixteen is written as a decimal character
                // reference, e.g. 'a' becomes "&#97;", which the parser must turn back into the
                // same byte.
                if (c >= 'a' && c <= 'z' && input.ConsumeIntegralInRange(0, 15) == 0) {
                    out += "&#" + std::to_string(static_cast<int>(c)) + ";";
                } else {
                    out += c;
                }
        }
    }
}

void WriteElement(FuzzedDataProvider& input, const Element& e, int depth, std::string& out) {
    // The same indent goes before the closing tag at the end, so whitespace-only text appears
    // between elements and the loaders must skip it.
    const std::string indent = input.ConsumeBool() ? std::string() : "\n" + std::string(depth * 2, ' ');
    out += indent + "<" + e.name;
    for (const auto& a : e.attributes) {
        const char quote = input.ConsumeBool() ? '"' : '\'';
        out += input.ConsumeIntegralInRange(0, 7) == 0 ? "\n\t" : " ";
        out += a.first + (input.ConsumeIntegralInRange(0, 7) == 0 ? " = " : "=") + quote;
        WriteAttributeValue(input, a.second, quote, out);
        out += quote;
    }
    // An element without children is written either self-closing or as an open and close pair; the
    // loaders must read both the same way.
    if (e.children.empty() && input.ConsumeBool()) {
        out += input.ConsumeBool() ? "/>" : " />";
        return;
    }
    out += ">";
    for (const Element& child : e.children) {
        // Cases 0 to 2 each come up one time in sixteen. A comment, loose text and a CDATA section
        // holding "<Row/>" add no element, so the model ignores them.
        switch (input.ConsumeIntegralInRange(0, 15)) {
            case 0: out += "<!-- <Property Id=\"Hidden\"/> -->"; break;
            case 1: out += "stray text"; break;
            case 2: out += "<![CDATA[<Row/>]]>"; break;
            default: break;
        }
        WriteElement(input, child, depth + 1, out);
    }
    out += indent + "</" + e.name + ">";
}

std::string WriteDocument(FuzzedDataProvider& input, const Document& document, int prologue, bool bom) {
    // The UTF-8 byte-order mark; ChooseEncoding has already treated such a document as decoded.
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    switch (prologue) {
        case 1: out += "<?xml version=\"1.0\"?>\n"; break;
        case 2: out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; break;
        case 3: out += "<?xml version=\"1.0\" encoding=\"GBK\"?>\n"; break;
        default: break;
    }
    if (input.ConsumeBool()) out += "<!-- generated -->\n";
    for (const Element& e : document.top) WriteElement(input, e, 0, out);
    out += "\n";
    return out;
}

// The XML library decodes UTF-8 after a byte-order mark or a declaration
// naming UTF-8 or no encoding; otherwise it reads the text byte by byte.
void ChooseEncoding(FuzzedDataProvider& input, int& prologue, bool& bom, bool& legacy) {
    prologue = input.ConsumeIntegralInRange(0, 3);
    bom = input.ConsumeIntegralInRange(0, 7) == 0;
    // Example: prologue 2 without a mark gives legacy false, and so does any prologue with a mark.
    // Prologue 0 or 3 without a mark gives true.
    legacy = !bom && (prologue == 0 || prologue == 3);
}

// Top-level elements: the root, sometimes another element before it, and
// rarely another element instead of it.
void AddTopLevel(Chooser& choose, Document& document, Element root) {
    // A lowercase "object" ahead of the root; Document::Root skips it, so the model ignores it.
    if (choose.OneIn(8)) document.top.emplace_back("object");
    // One time in 32 the root is dropped. An "Other" element is then added if nothing else is at
    // the top, so the document still has a root element.
    if (!choose.OneIn(32)) {
        document.top.push_back(std::move(root));
    } else if (document.top.empty()) {
        document.top.emplace_back("Other");
    }
    // Only this case sets broken, so the main checks expect every other generated document to be
    // read.
    if (choose.OneIn(32)) {
        // An attribute given twice somewhere near the top.
        Element& target = document.top.empty() ? document.top.emplace_back("Object") : document.top.back();
        target.attributes.emplace_back("Dup", "1");
        target.attributes.emplace_back("Dup", "2");
        document.broken = true;
    }
}

// ---- class definitions ---------------------------------------------------------

Element ClassDefinition(Chooser& choose) {
    Element root("Object");
    // Up to four blocks, each chosen as a property list or a record list. Later blocks with the
    // same name are written but not read, because DeclareExpected uses FirstChild.
    for (int block = choose.Count(0, 4); block > 0; --block) {
        choose.Junk(root);
        if (choose.Input().ConsumeBool()) {
            Element list("BaseProperties");
            for (int n = choose.Count(0, 10); n > 0; --n) {
                choose.Junk(list);
                Element p("Property");
                choose.Maybe(p, "Id", choose.Name());
                choose.Maybe(p, "Type", choose.TypeName());
                // Each flag appears with even odds, and its text comes from Chooser::Flag, so
                // "Save" may be present but count as false.
                for (const char* flag : {"Save", "Col", "Xml", "Public", "Private"}) {
                    if (choose.Input().ConsumeBool()) p.attributes.emplace_back(flag, choose.Flag());
                }
                if (choose.Input().ConsumeBool()) p.attributes.emplace_back("Description", choose.Text());
                list.children.push_back(std::move(p));
            }
            root.children.push_back(std::move(list));
        } else {
            Element list("RecordProperties");
            for (int n = choose.Count(0, 5); n > 0; --n) {
                choose.Junk(list);
                Element r("Record");
                choose.Maybe(r, "Id", choose.Name());
                choose.Maybe(r, "Cols", choose.Integer());
                choose.Maybe(r, "MaxRows", choose.Integer());
                for (const char* flag : {"Save", "Col", "Visible", "Xml"}) {
                    if (choose.Input().ConsumeBool()) r.attributes.emplace_back(flag, choose.Flag());
                }
                // The number of Column elements ignores "Cols", so there can be more columns than
                // the record has, and each extra column is refused.
                for (int c = choose.Count(0, 6); c > 0; --c) {
                    choose.Junk(r);
                    Element column("Column");
                    choose.Maybe(column, "Type", choose.TypeName());
                    r.children.push_back(std::move(column));
                }
                list.children.push_back(std::move(r));
            }
            root.children.push_back(std::move(list));
        }
    }
    return root;
}

// The expected class: the declarations the host accepts, in order, and the
// report of each refusal.
struct ExpectedClass {
    std::vector<Property> properties;
    std::vector<RecordShape> records;
    // Alternates a refusal message and its source-position text, two entries per refusal, in the
    // order the host is expected to report them.
    std::vector<std::string> trace;  // message, position, message, position ...
};

// Example: "DWORD" lowercases to "dword" and gives kTypeInt, "bool" gives kTypeBool, and a missing
// attribute gives kTypeNone.
int TypeCodeOf(const std::string* name) {
    if (name == nullptr) return kTypeNone;
    std::string lower;
    for (char c : *name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower == "int" || lower == "byte" || lower == "word" || lower == "dword") return kTypeInt;
    if (lower == "float") return kTypeFloat;
    if (lower == "string") return kTypeString;
    if (lower == "wstring") return kTypeWideStr;
    if (lower == "object") return kTypeObject;
    if (lower == "bool") return kTypeBool;
    return kTypeNone;
}

bool IsTrue(const std::string* text) {
    if (text == nullptr) return false;
    std::string lower;
    for (char c : *text) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == "true" || lower == "1";
}

// Fails when the attribute is absent or sscanf reads no digits; leading spaces and trailing junk
// are accepted.
bool IntegerAttribute(const std::string* text, int& value) {
    return text != nullptr && std::sscanf(text->c_str(), "%d", &value) == 1;
}

// Only codes from kTypeInt to kTypeObject inclusive can be declared; anything else, kTypeNone
// among them, makes the declaration be refused.
bool IsValueTypeCode(int type) { return type >= kTypeInt && type <= kTypeObject; }

// The report texts: GBK bytes of the messages, and the source position.
std::string Gbk(const char16_t* text) { return ToNarrowText(text, 936); }

// The second entry pairs the message with a fixed source file and the given line, as the host
// reports it.
void Refused(ExpectedClass& cls, const std::string& message, int line) {
    cls.trace.push_back(message);
    cls.trace.push_back("..\\Utility\\KernelWrapper (" + std::to_string(line) + ")");
}

// Runs once per successful read and adds to cls. On the second read every id is already taken, so
// each property and record is refused and only the trace grows.
void DeclareExpected(const Element* root, const std::string& file, ExpectedClass& cls) {
    if (root == nullptr) return;
    // "OnCreateClassFromXml failed: xml=", "... adding the table failed:[",
    // "... setting the table's column type failed:[", "... setting the table's visibility failed:["
    const std::string failed = Gbk(u"OnCreateClassFromXml\u5931\u8d25: ");
    const std::string propertyFailed = failed + "xml=";
    const std::string recordFailed = failed + Gbk(u"\u6dfb\u52a0\u8868\u5931\u8d25:[");
    const std::string columnFailed = failed + Gbk(u"\u8bbe\u7f6e\u8868\u7684\u5217\u7c7b\u578b\u5931\u8d25:[");
    const std::string visibleFailed = failed + Gbk(u"\u8bbe\u7f6e\u8868\u7684\u53ef\u89c1\u5931\u8d25:[");

    if (const Element* list = root->FirstChild("BaseProperties")) {
        for (const Element* p : list->Children("Property")) {
            const std::string id = p->AttributeOrEmpty("Id");
            const int type = TypeCodeOf(p->Attribute("Type"));
            const bool save = IsTrue(p->Attribute("Save"));
            const bool col = IsTrue(p->Attribute("Col"));
            const bool xml = IsTrue(p->Attribute("Xml"));
            PropertyFlags flags;
            // "Col" outranks "Xml", and both count only with "Save": Save=1, Col=0, Xml=TRUE gives
            // kSaveAsXml, and Save missing gives kSaveNone whatever the others say.
            flags.saveKind = save ? (col ? kSaveByColumn : (xml ? kSaveAsXml : kSavePlain)) : kSaveNone;
            flags.isPublic = IsTrue(p->Attribute("Public"));
            flags.isPrivate = IsTrue(p->Attribute("Private"));
            flags.description = p->AttributeOrEmpty("Description");
            bool taken = false;
            // The comparison is exact and case-sensitive, so "Level" and "level" can both be
            // declared.
            for (const Property& existing : cls.properties) taken = taken || existing.name == id;
            // The refusal records the Id as given, empty when it is missing, and the property
            // takes no place in the order.
            if (!id.empty() && IsValueTypeCode(type) && !taken) {
                cls.properties.push_back(Property{id, TypedValue::Empty(type), flags});
            } else {
                Refused(cls, propertyFailed + file + ", id=" + id, 185);
            }
        }
    }
    if (const Element* list = root->FirstChild("RecordProperties")) {
        auto find = [&cls](const std::string& name) -> RecordShape* {
            for (RecordShape& shape : cls.records) {
                if (shape.name == name) return &shape;
            }
            return nullptr;
        };
        for (const Element* r : list->Children("Record")) {
            const std::string name = r->AttributeOrEmpty("Id");
            int cols = 0;
            int maxRows = 0;
            // A missing or unreadable "Cols" or "MaxRows" drops the record without a trace, and
            // its columns and "Visible" are not looked at.
            if (!IntegerAttribute(r->Attribute("Cols"), cols) || !IntegerAttribute(r->Attribute("MaxRows"), maxRows)) {
                continue;
            }
            const bool save = IsTrue(r->Attribute("Save"));
            const bool col = IsTrue(r->Attribute("Col"));
            // Example: Cols="3x" reads as 3 and is accepted, while Cols="0", MaxRows="-1" or a
            // name already declared leads to the refusal below.
            if (!name.empty() && cols >= 1 && cols <= ClassRegistry::kMaxRecordCols && maxRows >= 1 &&
                find(name) == nullptr) {
                RecordShape shape;
                shape.name = name;
                // Every column starts as int, and the Column elements below may change each one in
                // order.
                shape.columnTypes.assign(static_cast<std::size_t>(cols), kTypeInt);
                shape.maxRows = maxRows;
                shape.saveKind = save ? (col ? kSaveByColumn : kSavePlain) : kSaveNone;
                cls.records.push_back(shape);
            } else {
                Refused(cls, recordFailed + name + "] " + file, 201);
            }
            int index = 0;
            for (const Element* column : r->Children("Column")) {
                const int type = TypeCodeOf(column->Attribute("Type"));
                // The lookup is by name, not by whether this element was accepted. When the record
                // was refused as a duplicate, for instance on the second read, its columns go to
                // the shape declared earlier.
                RecordShape* shape = find(name);
                if (shape != nullptr && index < static_cast<int>(shape->columnTypes.size()) && IsValueTypeCode(type)) {
                    shape->columnTypes[static_cast<std::size_t>(index)] = type;
                } else {
                    Refused(cls, columnFailed + name + "] [" + std::to_string(index) + "] " + file, 212);
                }
                // The index advances for refused columns too, so the Column element in position n
                // always targets column n.
                ++index;
            }
            // Visibility is also set through find, so a refused duplicate still marks the earlier
            // shape visible; an absent or false "Visible" leaves no trace.
            if (IsTrue(r->Attribute("Visible"))) {
                if (RecordShape* shape = find(name)) {
                    shape->visible = true;
                    shape->visibleName = name;
                } else {
                    Refused(cls, visibleFailed + name + "] " + file, 220);
                }
            }
        }
    }
}

// Compares in declaration order, so the host must keep properties and records in file order.
void CheckClass(Server& server, int classId, const ExpectedClass& expected) {
    const ClassDecl* decl = server.Classes().Get(classId);
    FUZZ_CHECK(decl != nullptr, "the class");
    FUZZ_CHECK(decl->properties.size() == expected.properties.size(), "number of properties declared");
    for (std::size_t i = 0; i < expected.properties.size(); ++i) {
        const Property& got = decl->properties[i];
        const Property& want = expected.properties[i];
        FUZZ_CHECK(got.name == want.name && got.value.type == want.value.type, "property name and type");
        // An accepted property must carry no extra flags beyond those the file sets.
        FUZZ_CHECK(got.flags.saveKind == want.flags.saveKind && got.flags.isPublic == want.flags.isPublic &&
                       got.flags.isPrivate == want.flags.isPrivate && got.flags.extra.empty() &&
                       got.flags.description == want.flags.description,
                   "property save kind, flags and description");
    }
    FUZZ_CHECK(decl->records.size() == expected.records.size(), "number of records declared");
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
        const RecordShape& got = decl->records[i];
        const RecordShape& want = expected.records[i];
        FUZZ_CHECK(got.name == want.name && got.columnTypes == want.columnTypes && got.maxRows == want.maxRows &&
                       got.saveKind == want.saveKind && got.visible == want.visible &&
                       got.visibleName == want.visibleName,
                   "record shape");
    }
    // expected.trace holds the refusals of every read made so far, and the whole list is compared,
    // so the server's lists must hold both reads' reports in order.
    FUZZ_CHECK(server.TraceLines() == expected.trace, "each refusal traced with its message and position");
    FUZZ_CHECK(server.EchoLines() == expected.trace, "each refusal echoed as traced");
}

// ---- object data ------------------------------------------------------------------

struct ModelValue {
    // Holds the expected value of one property or cell; only the field matching type is used.
    int type = kTypeNone;
    std::int32_t number = 0;
    float real = 0.0f;
    std::string text;
    std::u16string wide;
    int object = -1;  // index of a model object; -1 for the null id
};

struct ModelRecord {
    std::vector<int> types;
    int maxRows = 0;
    // Rows in the order they were appended, each with one value per column type.
    std::vector<std::vector<ModelValue>> rows;
};

struct ModelObject {
    std::string className;
    // Maps keyed by name, filled from the class declaration when the object is made, so names the
    // class lacks are never added by Apply.
    std::map<std::string, ModelValue> properties;
    std::map<std::string, ModelRecord> records;
};

// What loading a data element does to objects of the server's classes.
class DataModel {
public:
    explicit DataModel(Server& server) : server_(server) {}

    // A new object of the class, as the host's CreateObject makes one; -1
    // when there is no such class.
    int NewObject(const std::string& className) {
        // An empty name gives -1 without a lookup. Any other name is resolved by the server's own
        // registry, so the model agrees with the host on which class a value names.
        const ClassDecl* decl = className.empty() ? nullptr : server_.Classes().Get(className);
        if (decl == nullptr) return -1;
        ModelObject object;
        object.className = className;
        // Every value starts as the ModelValue default, which is what the host is taken to hold
        // before any load.
        for (const Property& p : decl->properties) object.properties[p.name].type = p.value.type;
        for (const RecordShape& shape : decl->records) {
            ModelRecord& record = object.records[shape.name];
            record.types = shape.columnTypes;
            record.maxRows = shape.maxRows;
        }
        objects_.push_back(std::move(object));
        // Objects are referred to by index because objects_ grows while Apply recurses, so
        // references into it would not stay valid.
        return static_cast<int>(objects_.size()) - 1;
    }

    // element is the root or a Property or Column holding nested object content. A -1 object, from
    // an unknown class name, takes nothing.
    void Apply(int object, const Element* element) {
        if (object < 0 || element == nullptr) return;
        if (const Element* list = element->FirstChild("BaseProperties")) {
            for (const Element* p : list->Children("Property")) {
                const std::string text = p->AttributeOrEmpty("Value");
                // A missing Id looks up "", so an Id the class does not declare, or a GBK name
                // stripped by Writable, falls through to continue.
                auto found = objects_[object].properties.find(p->AttributeOrEmpty("Id"));
                if (found == objects_[object].properties.end()) continue;
                // The name is copied because NewObject can reallocate objects_ and move the map
                // the iterator points into; the write below looks the property up again.
                const std::string name = found->first;
                if (found->second.type == kTypeObject) {
                    // A repeated Id creates a new object each time and the last one wins; the
                    // earlier ones stay in objects_ and are counted by Count.
                    const int created = NewObject(text);
                    Apply(created, p);
                    objects_[object].properties[name].object = created;
                } else {
                    // A repeated Id overwrites the value, so the last Property with that Id
                    // decides it.
                    Convert(text, found->second);
                }
            }
        }
        if (const Element* list = element->FirstChild("RecordProperties")) {
            for (const Element* r : list->Children("Record")) {
                const std::string name = r->AttributeOrEmpty("Id");
                // Unknown record names are skipped, and rows go only into records the class
                // declared.
                if (objects_[object].records.count(name) == 0) continue;
                for (const Element* rowElement : r->Children("Row")) {
                    // Fetched anew for each row, since creating objects for the previous row's
                    // cells may have moved objects_.
                    ModelRecord& record = objects_[object].records[name];
                    // continue rather than break: once the record is full, every later row in this
                    // and any later load is skipped. Example: with MaxRows 2, three rows per load
                    // give 2 rows in total.
                    if (static_cast<int>(record.rows.size()) >= record.maxRows) continue;  // full: no row
                    std::vector<ModelValue> row(record.types.size());
                    for (std::size_t c = 0; c < row.size(); ++c) row[c].type = record.types[c];
                    const std::size_t index = record.rows.size();
                    // The row is appended with typed default values before its columns are read,
                    // so a Row without Column elements still adds a row.
                    record.rows.push_back(row);
                    std::size_t c = 0;
                    for (const Element* column : rowElement->Children("Column")) {
                        const std::size_t col = c++;
                        // The counter still advances for columns past the record's width, and
                        // those columns are ignored.
                        if (col >= objects_[object].records[name].types.size()) continue;
                        const std::string text = column->AttributeOrEmpty("Value");
                        if (objects_[object].records[name].types[col] == kTypeObject) {
                            const int created = NewObject(text);
                            Apply(created, column);
                            // Indexed from objects_ again, because NewObject and Apply above may
                            // have moved the record.
                            objects_[object].records[name].rows[index][col].object = created;
                        } else {
                            Convert(text, objects_[object].records[name].rows[index][col]);
                        }
                    }
                }
            }
        }
    }

    // Includes the object the data file is loaded into, which main creates before any load.
    std::size_t Count() const { return objects_.size(); }

    // The server's object against the model's, and the objects it refers to.
    void Check(int model, const ObjectId& id, const ObjectId& parent) {
        const GameObject* actual = server_.FindObject(id);
        FUZZ_CHECK(actual != nullptr, "a created object exists");
        const ModelObject& want = objects_[model];
        FUZZ_CHECK(actual->className == want.className, "created object of the class named by the value");
        // The top call passes the null id, so only nested objects have their parent checked.
        if (!parent.IsNull()) FUZZ_CHECK(actual->parent == parent, "created under the object it was loaded for");
        for (const auto& entry : want.properties) {
            const char* name = entry.first.c_str();
            const ModelValue& value = entry.second;
            FUZZ_CHECK(server_.GetAttrType(id, name) == value.type, "property type");
            switch (value.type) {
                case kTypeInt: FUZZ_CHECK(server_.QueryAttrInt(id, name) == value.number, "int property"); break;
                case kTypeFloat: FUZZ_CHECK(SameFloat(server_.QueryAttrFloat(id, name), value.real), "float property"); break;
                case kTypeString: FUZZ_CHECK(server_.QueryAttrString(id, name) == value.text, "string property"); break;
                case kTypeWideStr: FUZZ_CHECK(server_.QueryAttrWideStr(id, name) == value.wide, "wide property"); break;
                case kTypeObject: CheckReference(server_.QueryAttrObject(id, name), value.object, id); break;
                default: break;
            }
        }
        for (const auto& entry : want.records) {
            const char* name = entry.first.c_str();
            const ModelRecord& record = entry.second;
            // The row count is compared first, so a missing or extra row shows here before any
            // cell is read.
            FUZZ_CHECK(server_.GetRecordRows(id, name) == static_cast<int>(record.rows.size()), "rows appended");
            for (std::size_t r = 0; r < record.rows.size(); ++r) {
                for (std::size_t c = 0; c < record.rows[r].size(); ++c) {
                    const ModelValue& cell = record.rows[r][c];
                    const int row = static_cast<int>(r);
                    const int col = static_cast<int>(c);
                    switch (cell.type) {
                        case kTypeInt: FUZZ_CHECK(server_.QueryRecordInt(id, name, row, col) == cell.number, "int cell"); break;
                        case kTypeFloat:
                            FUZZ_CHECK(SameFloat(server_.QueryRecordFloat(id, name, row, col), cell.real), "float cell");
                            break;
                        case kTypeString: FUZZ_CHECK(server_.QueryRecordString(id, name, row, col) == cell.text, "string cell"); break;
                        case kTypeWideStr: FUZZ_CHECK(server_.QueryRecordWideStr(id, name, row, col) == cell.wide, "wide cell"); break;
                        case kTypeObject: CheckReference(server_.QueryRecordObject(id, name, row, col), cell.object, id); break;
                        default: break;
                    }
                }
            }
        }
    }

private:
    static bool SameFloat(float a, float b) {
        // Compares the bits, so 0.0 and -0.0 differ, while any two NaNs count as equal whatever
        // their bits.
        return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
    }

    // Uses the same conversion helpers the checks read back through. An object-typed value is
    // handled by Apply, so it falls to default here.
    static void Convert(const std::string& text, ModelValue& value) {
        switch (value.type) {
            case kTypeInt: value.number = StringToInt(text); break;
            case kTypeFloat: value.real = StringToFloat(text); break;
            case kTypeString: value.text = text; break;
            case kTypeWideStr: value.wide = ToWideText(text, 0); break;
            default: break;
        }
    }

    // -1 means NewObject found no class, so the host must hold the null id; otherwise the
    // referenced object is checked with owner as its parent.
    void CheckReference(const ObjectId& id, int model, const ObjectId& owner) {
        if (model < 0) {
            FUZZ_CHECK(id.IsNull(), "no object made: the null id");
            return;
        }
        FUZZ_CHECK(!id.IsNull(), "an object made for the value");
        Check(model, id, owner);
    }

    Server& server_;
    std::vector<ModelObject> objects_;
};

// Object-shaped content for an object of the class: properties by its names
// and others, records with rows, nested objects up to three deep.
void FillData(Chooser& choose, Server& server, const std::string& className, int depth, Element& e) {
    // className may name no class, such as "Nope" or "", and then the properties and records lists
    // stay empty and every Id is a random name.
    const ClassDecl* decl = server.Classes().Get(className);
    std::vector<const Property*> properties;
    std::vector<const RecordShape*> records;
    if (decl != nullptr) {
        for (const Property& p : decl->properties) properties.push_back(&p);
        for (const RecordShape& r : decl->records) records.push_back(&r);
    }
    // Non-object values get either a number-like or a text Value. Object values get a class name
    // as Value, which may be missing, and sometimes nested content inside the same holder element.
    auto value = [&](int type, Element& holder) {
        if (type != kTypeObject) {
            holder.attributes.emplace_back("Value", choose.Input().ConsumeBool() ? choose.Number() : choose.Text());
            return;
        }
        const std::string nested = choose.ClassName();
        choose.Maybe(holder, "Value", nested);
        // The depth stops at 3 even when the named class does not exist, so content for unknown
        // classes is also generated and then ignored.
        if (depth < 3 && choose.Input().ConsumeBool()) FillData(choose, server, nested, depth + 1, holder);
    };
    for (int block = choose.Count(0, 3); block > 0; --block) {
        choose.Junk(e);
        if (choose.Input().ConsumeBool()) {
            Element list("BaseProperties");
            for (int n = choose.Count(0, 8); n > 0; --n) {
                choose.Junk(list);
                Element p("Property");
                // A declared property is picked four times in five when the class has any;
                // otherwise a random name from Chooser::Name is used.
                const Property* known = properties.empty() || choose.OneIn(5)
                                            ? nullptr
                                            : properties[choose.Input().ConsumeIntegralInRange<std::size_t>(0, properties.size() - 1)];
                // The declared name goes through Writable. A GBK name declared from a byte-by-byte
                // class file loses its high bytes in a UTF-8 data file, so it no longer matches
                // and the model skips it.
                choose.Maybe(p, "Id", known != nullptr ? choose.Writable(known->name) : choose.Name());
                value(known != nullptr ? known->value.type : choose.Count(2, 6), p);
                list.children.push_back(std::move(p));
            }
            e.children.push_back(std::move(list));
        } else {
            Element list("RecordProperties");
            for (int n = choose.Count(0, 3); n > 0; --n) {
                Element r("Record");
                const RecordShape* known = records.empty() || choose.OneIn(5)
                                               ? nullptr
                                               : records[choose.Input().ConsumeIntegralInRange<std::size_t>(0, records.size() - 1)];
                choose.Maybe(r, "Id", known != nullptr ? choose.Writable(known->name) : choose.Name());
                // A record of unknown shape is filled as though it had two columns.
                const int cols = known != nullptr ? static_cast<int>(known->columnTypes.size()) : 2;
                for (int rows = choose.Count(0, 4); rows > 0; --rows) {
                    choose.Junk(r);
                    Element row("Row");
                    // Up to one column more than the shape holds, capped at 8. Example: cols 3
                    // gives 0 to 4 Column elements, and a 4th takes a random type that the model
                    // ignores.
                    for (int c = 0, count = choose.Count(0, std::min(cols + 1, 8)); c < count; ++c) {
                        choose.Junk(row);
                        Element column("Column");
                        const bool inShape = known != nullptr && c < cols;
                        value(inShape ? known->columnTypes[static_cast<std::size_t>(c)] : choose.Count(2, 6), column);
                        row.children.push_back(std::move(column));
                    }
                    r.children.push_back(std::move(row));
                }
                list.children.push_back(std::move(r));
            }
            e.children.push_back(std::move(list));
        }
    }
}

std::string StateOf(Server& server, const ObjectId& object) {
    CVarList list;
    // The object's whole saved state as text, compared before and after a refused load to show
    // that nothing changed.
    SaveObjectToList(&server, object, list, true, true);
    return FormatVarList(list);
}

// Declared before "Fuzzed" so that class definitions and data files can name these classes. "Leaf"
// has no properties or records, so objects of it hold nothing.
void DeclareFixedClasses(Server& server) {
    const int known = server.DeclareClass("Known");
    server.AddClassProperty(known, "Level", kTypeInt, true, "");
    server.AddClassProperty(known, "Name", kTypeWideStr, true, "");
    server.AddClassProperty(known, "Child", kTypeObject, true, "");
    // Column 0 keeps the record's default type; columns 1 and 2 are set to string and object
    // below.
    server.AddClassRecord(known, "Table", 3, 2, true);
    server.SetClassRecordColType(known, "Table", 1, kTypeString);
    server.SetClassRecordColType(known, "Table", 2, kTypeObject);
    server.DeclareClass("Leaf");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    Server server;
    // Both generated files are written into this directory and named relative to it.
    server.SetResourcePath(fuzz::ScratchDir());
    DeclareFixedClasses(server);
    const int classId = server.DeclareClass("Fuzzed");

    // 1. The class definition, read twice.
    int prologue = 0;
    bool bom = false;
    Document definition;
    // The class file and the data file each pick their own encoding, so a name declared from a
    // byte-by-byte file may later go into a UTF-8 data file.
    ChooseEncoding(input, prologue, bom, definition.legacy);
    Chooser chooseClass(input, definition.legacy);
    AddTopLevel(chooseClass, definition, ClassDefinition(chooseClass));
    const std::string classText = WriteDocument(input, definition, prologue, bom);
    const std::string classFile = "class.xml";
    fuzz::WriteFile(fuzz::ScratchPath(classFile),
                    reinterpret_cast<const std::uint8_t*>(classText.data()), classText.size());

    ExpectedClass expected;
    // expected persists across both passes, so the second check requires that a repeated read
    // declares nothing new and only adds refusals.
    for (int pass = 0; pass < 2; ++pass) {
        const bool read = OnCreateClassFromXml(&server, classId, classFile.c_str());
        FUZZ_CHECK(read == !definition.broken, "a well-formed definition is read, a refused one is not");
        // A refused read must leave the class and the trace as they were after the previous pass.
        if (read) DeclareExpected(definition.Root(), classFile, expected);
        CheckClass(server, classId, expected);
    }

    // 2. A data file for an object of the class, loaded twice.
    const ObjectId object = server.CreateChild(ObjectId(), "Fuzzed");
    FUZZ_CHECK(!object.IsNull(), "an object of the declared class");
    Document values;
    ChooseEncoding(input, prologue, bom, values.legacy);
    Chooser chooseData(input, values.legacy);
    Element root("Object");
    FillData(chooseData, server, "Fuzzed", 0, root);
    AddTopLevel(chooseData, values, std::move(root));
    const std::string dataText = WriteDocument(input, values, prologue, bom);
    const std::string dataFile = "data.xml";
    fuzz::WriteFile(fuzz::ScratchPath(dataFile), reinterpret_cast<const std::uint8_t*>(dataText.data()),
                    dataText.size());

    DataModel model(server);
    // The model's own copy of the loaded object, index 0; making it creates nothing on the server.
    const int self = model.NewObject("Fuzzed");
    // Taken after the object exists, so the count below covers only objects the loads create.
    const std::size_t objectsBefore = server.ObjectCount();
    const std::string stateBefore = StateOf(server, object);
    // The second load appends rows again, up to each record's limit, and creates nested objects
    // again; the model applies the same root twice to match.
    for (int pass = 0; pass < 2; ++pass) {
        const bool loaded = LoadObjectFromXml(&server, object, dataFile.c_str());
        FUZZ_CHECK(loaded == !values.broken, "a well-formed data file loads, a refused one does not");
        if (!loaded) {
            FUZZ_CHECK(StateOf(server, object) == stateBefore && server.ObjectCount() == objectsBefore,
                       "a refused data file changes nothing");
            // A refused file is refused on both passes, so each pass compares against the state
            // from before any load.
            continue;
        }
        model.Apply(self, values.Root());
        model.Check(self, object, ObjectId());
        // model.Count() includes the loaded object itself, which was counted in objectsBefore,
        // hence the minus one.
        FUZZ_CHECK(server.ObjectCount() == objectsBefore + model.Count() - 1, "no object made but those the file names");
    }
    return 0;
}
