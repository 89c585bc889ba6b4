/*
 * Bridges XML resource files and the host kernel. OnCreateClassFromXml loads a definition file and
 * declares its listed properties and records on a class, reporting each refusal to the kernel's
 * trace and console and going on. LoadObjectFromXml and LoadObjectFromXmlElement copy values from
 * a data file into an existing object, recursing into nested object elements. Both read through
 * LoadXmlFile, which admits only regular files, refuses nesting beyond a fixed depth, and
 * normalises and pads the text before TinyXML parses it. The remaining functions convert between
 * type names, type codes and text, and read or write a property by the type the kernel reports for
 * it.
 */
#include "KernelWrapper.h"

#include <sys/stat.h>
#include <tinyxml.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "TextConversion.h"
#include "TextParse.h"

namespace {

// Attribute lookups give null for a missing attribute; mapping null to the empty text lets callers
// build strings and compare without a check.
const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// Folds only A to Z to lower case; every other byte, GBK lead bytes included, compares unchanged.
bool EqualsIgnoreAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        char ca = *a;
        char cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb) {
            return false;
        }
    }
    // Reached once either text has ended; a prefix such as "in" against "int" leaves one side
    // unfinished and yields false.
    return *a == '\0' && *b == '\0';
}

// Full path of a resource file: the kernel's resource directory, which ends in
// a separator, immediately followed by the file name.
std::string ResourceFilePath(IKernel* kernel, const char* fileName) {
    // Either part may be null and then contributes the empty text.
    return std::string(OrEmpty(kernel->GetResourcePath())) + OrEmpty(fileName);
}

// A refused class declaration: the message and the source position, to the
// kernel's trace and then to its console.
void ReportDeclarationFailure(IKernel* kernel, const std::string& message, int line) {
    // Only the number passed as line varies in the position text, which tells the four kinds of
    // refusal apart in the trace.
    const std::string position = "..\\Utility\\KernelWrapper (" + FormatInt(line) + ")";
    kernel->Trace(message.c_str());
    kernel->Trace(position.c_str());
    kernel->Echo(message.c_str());
    kernel->Echo(position.c_str());
}

// Report texts (GBK bytes).
// "OnCreateClassFromXml failed: xml="
const char kPropertyFailed[] = "OnCreateClassFromXml\xCA\xA7\xB0\xDC: xml=";
// "OnCreateClassFromXml failed: adding the table failed:["
const char kRecordFailed[] = "OnCreateClassFromXml\xCA\xA7\xB0\xDC: \xCC\xED\xBC\xD3\xB1\xED\xCA\xA7\xB0\xDC:[";
// "OnCreateClassFromXml failed: setting the table's column type failed:["
const char kColumnTypeFailed[] =
    "OnCreateClassFromXml\xCA\xA7\xB0\xDC: "
    "\xC9\xE8\xD6\xC3\xB1\xED\xB5\xC4\xC1\xD0\xC0\xE0\xD0\xCD\xCA\xA7\xB0\xDC:[";
// "OnCreateClassFromXml failed: setting the table's visibility failed:["
const char kVisibleFailed[] =
    "OnCreateClassFromXml\xCA\xA7\xB0\xDC: \xC9\xE8\xD6\xC3\xB1\xED\xB5\xC4\xBF\xC9\xBC\xFB\xCA\xA7\xB0\xDC:[";

// One number per kind of refusal, shown in the position text of its report.
constexpr int kLinePropertyFailed = 185;
constexpr int kLineRecordFailed = 201;
constexpr int kLineColumnTypeFailed = 212;
constexpr int kLineVisibleFailed = 220;

// Save kinds passed to the kernel's WithSaveKind operations; CreateClassProperty uses 0 to mean
// that the plain save flag is used instead.
constexpr int kSaveKindCol = 2;
constexpr int kSaveKindXml = 3;

// Declares each Property child in document order. A refusal is reported and the loop continues, so
// one bad declaration does not stop later ones. Missing flag attributes read as false, and a
// missing or unknown Type as code 0.
void DeclareProperties(IKernel* kernel, int classId, const char* fileName,
                       const TiXmlElement* list) {
    if (list == nullptr) {
        return;
    }
    for (const TiXmlElement* property = list->FirstChildElement("Property"); property != nullptr;
         property = property->NextSiblingElement("Property")) {
        // A nameless declaration is passed on with the empty name; the kernel decides.
        const char* id = OrEmpty(property->Attribute("Id"));
        const bool ok = CreateClassProperty(
            kernel, classId, id, GetTypeByName(property->Attribute("Type")),
            StringToBool(property->Attribute("Save")), StringToBool(property->Attribute("Col")),
            StringToBool(property->Attribute("Xml")), StringToBool(property->Attribute("Public")),
            StringToBool(property->Attribute("Private")), property->Attribute("Description"));
        if (!ok) {
            ReportDeclarationFailure(
                kernel, std::string(kPropertyFailed) + OrEmpty(fileName) + ", id=" + id,
                kLinePropertyFailed);
        }
    }
}

// Declares each Record child, then types its columns and sets its visibility. Cols and MaxRows
// must both parse as integers; other attributes default as in DeclareProperties.
void DeclareRecords(IKernel* kernel, int classId, const char* fileName,
                    const TiXmlElement* list) {
    if (list == nullptr) {
        return;
    }
    // Copied once because every report for this file appends it.
    const std::string file = OrEmpty(fileName);
    for (const TiXmlElement* record = list->FirstChildElement("Record"); record != nullptr;
         record = record->NextSiblingElement("Record")) {
        const char* name = OrEmpty(record->Attribute("Id"));
        int cols = 0;
        int maxRows = 0;
        if (record->QueryIntAttribute("Cols", &cols) != TIXML_SUCCESS ||
            record->QueryIntAttribute("MaxRows", &maxRows) != TIXML_SUCCESS) {
            continue;  // incomplete declaration: skipped without a report
        }
        // A refused record is reported, but its columns and visibility are still attempted below,
        // and each of those gets its own report if the kernel refuses it too.
        if (!CreateClassRecord(kernel, classId, name, cols, maxRows,
                               StringToBool(record->Attribute("Save")),
                               StringToBool(record->Attribute("Col")))) {
            ReportDeclarationFailure(kernel, std::string(kRecordFailed) + name + "] " + file,
                                     kLineRecordFailed);
        }
        // The column index is the position among the Column children, starting at 0: the third
        // Column sets the type of column 2. Columns beyond Cols are still passed on, and the
        // kernel decides.
        int index = 0;
        for (const TiXmlElement* column = record->FirstChildElement("Column"); column != nullptr;
             column = column->NextSiblingElement("Column"), ++index) {
            if (!kernel->SetClassRecordColType(classId, name, index,
                                               GetTypeByName(column->Attribute("Type")))) {
                ReportDeclarationFailure(kernel,
                                         std::string(kColumnTypeFailed) + name + "] [" +
                                             FormatInt(index) + "] " + file,
                                         kLineColumnTypeFailed);
            }
        }
        // Visibility is requested only when Visible reads true, so a false or absent flag produces
        // no call and no report. The record name is passed both as the record and as the third
        // argument.
        if (StringToBool(record->Attribute("Visible")) &&
            !kernel->SetClassRecordVisible(classId, name, name)) {
            ReportDeclarationFailure(kernel, std::string(kVisibleFailed) + name + "] " + file,
                                     kLineVisibleFailed);
        }
    }
}

// Applies each Property child's Value to the object's attribute of the same name, converted by the
// type the kernel reports. Names the object lacks are skipped silently, as are types with no case
// here, boolean included.
void LoadProperties(IKernel* kernel, const ObjectId& object, const TiXmlElement* list) {
    if (list == nullptr) {
        return;
    }
    for (const TiXmlElement* property = list->FirstChildElement("Property"); property != nullptr;
         property = property->NextSiblingElement("Property")) {
        const char* name = OrEmpty(property->Attribute("Id"));
        const char* text = OrEmpty(property->Attribute("Value"));
        if (!kernel->FindAttr(object, name)) {
            continue;
        }
        switch (kernel->GetAttrType(object, name)) {
            case kTypeInt: kernel->SetAttrInt(object, name, StringToInt(text)); break;
            case kTypeFloat: kernel->SetAttrFloat(object, name, StringToFloat(text)); break;
            case kTypeString: kernel->SetAttrString(object, name, text); break;
            case kTypeWideStr:
                kernel->SetAttrWideStr(object, name, ToWideText(text, 0).c_str());
                break;
            // The Value names the class of a new object created under this one. The Property
            // element itself then supplies that object's nested BaseProperties and
            // RecordProperties, recursively, before the attribute is pointed at it.
            case kTypeObject: {
                const ObjectId created = kernel->CreateObject(object, text);
                LoadObjectFromXmlElement(kernel, created, property);
                kernel->SetAttrObject(object, name, created);
                break;
            }
            default: break;
        }
    }
}

// Fills one row that has already been added: the n-th Column child goes to column n and is
// converted by that column's declared type, so the order of the Column elements must match the
// declaration.
void LoadRow(IKernel* kernel, const ObjectId& object, const char* name, int row,
             const TiXmlElement* rowElement) {
    int col = 0;
    for (const TiXmlElement* column = rowElement->FirstChildElement("Column"); column != nullptr;
         column = column->NextSiblingElement("Column"), ++col) {
        const char* text = OrEmpty(column->Attribute("Value"));
        switch (kernel->GetRecordColType(object, name, col)) {
            case kTypeInt: kernel->SetRecordInt(object, name, row, col, StringToInt(text)); break;
            case kTypeFloat:
                kernel->SetRecordFloat(object, name, row, col, StringToFloat(text));
                break;
            case kTypeString: kernel->SetRecordString(object, name, row, col, text); break;
            case kTypeWideStr:
                kernel->SetRecordWideStr(object, name, row, col, ToWideText(text, 0).c_str());
                break;
            case kTypeObject: {
                const ObjectId created = kernel->CreateObject(object, text);
                // A null id is still stored in the cell, but no nested data is loaded into it.
                if (!created.IsNull()) {
                    LoadObjectFromXmlElement(kernel, created, column);
                }
                kernel->SetRecordObject(object, name, row, col, created);
                break;
            }
            default: break;
        }
    }
}

// Appends one new row per Row child rather than overwriting existing rows, so loading the same
// data twice doubles the rows.
void LoadRecords(IKernel* kernel, const ObjectId& object, const TiXmlElement* list) {
    if (list == nullptr) {
        return;
    }
    for (const TiXmlElement* record = list->FirstChildElement("Record"); record != nullptr;
         record = record->NextSiblingElement("Record")) {
        const char* name = OrEmpty(record->Attribute("Id"));
        if (!kernel->FindRecord(object, name)) {
            continue;
        }
        for (const TiXmlElement* row = record->FirstChildElement("Row"); row != nullptr;
             row = row->NextSiblingElement("Row")) {
            // The index returned by the kernel, not the Row's position in the file, selects the
            // row that is filled.
            const int index = kernel->AddRecordRow(object, name, -1);
            if (index < 0) {
                continue;  // no row was added (a full record): nothing to fill
            }
            LoadRow(kernel, object, name, index, row);
        }
    }
}

}  // namespace

// The XML library parses, and later destroys, nested elements recursively, so
// a file nested deeply enough overflows the stack. Resource files nest a few
// levels (an object inside an object adds three); deeper ones are refused.
namespace {

// Counted in open elements, not in objects.
constexpr int kMaxXmlNesting = 256;

// Deepest element nesting of the text, counted the way the library reads
// tags: comments, CDATA, declarations and closing tags open nothing, and a
// quoted attribute value may hold '>' or "/>".
bool NestingWithinLimit(const std::string& text) {
    // A scan rather than a parse: it only needs an upper bound on depth. Malformed text simply
    // ends the scan and is left for the parser to refuse.
    const std::size_t size = text.size();
    std::size_t pos = 0;
    int depth = 0;
    // Moves pos past the next end marker, or to the end of the text when there is none, so an
    // unterminated comment ends the scan.
    auto skipPast = [&](const char* end, std::size_t endLength) {
        const std::size_t found = text.find(end, pos);
        pos = found == std::string::npos ? size : found + endLength;
    };
    while ((pos = text.find('<', pos)) != std::string::npos) {
        if (text.compare(pos, 4, "<!--") == 0) {
            skipPast("-->", 3);
        } else if (text.compare(pos, 9, "<![CDATA[") == 0) {
            skipPast("]]>", 3);
        } else if (text.compare(pos, 2, "<?") == 0 || text.compare(pos, 2, "<!") == 0) {
            skipPast(">", 1);
        } else if (text.compare(pos, 2, "</") == 0) {
            // Clamped at 0, so stray closing tags cannot lower the count for later opening tags.
            depth = depth > 0 ? depth - 1 : 0;
            skipPast(">", 1);
        } else {
            // An opening tag: scans to its '>' while skipping anything inside quotes, so <a
            // x="b>c"> counts once.
            char quote = 0;
            std::size_t end = pos + 1;
            for (; end < size; ++end) {
                const char c = text[end];
                if (quote != 0) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // A tag whose '>' follows a '/' opens no level; for example, <Column Value="1"/>
            // leaves depth unchanged. A tag left unterminated at the end of the text counts as
            // open.
            const bool selfClosing = end < size && text[end - 1] == '/';
            // Closing tags decrement depth, so siblings do not add up and only currently open
            // elements count; the file is refused as soon as level 257 opens.
            if (!selfClosing && ++depth > kMaxXmlNesting) {
                return false;
            }
            pos = end < size ? end + 1 : size;
        }
    }
    return true;
}

}  // namespace

bool LoadXmlFile(TiXmlDocument& document, const std::string& path) {
    // The XML library sizes its buffer from the stream length, which is
    // meaningless for a directory or a device: only regular files are read.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    // The whole file is read into memory before its content is checked. A stream that failed to
    // open yields empty content and is refused just below.
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || file.bad() || !NestingWithinLimit(content)) {
        return false;
    }
    // What the library's file reader does before it parses, done here: its
    // own buffer is lost when the parser runs out of memory. The text ends
    // at its first NUL; CR LF and a lone CR become LF.
    std::string text;
    // Leaves room for the four padding NULs appended below.
    text.reserve(content.size() + 4);
    for (std::size_t i = 0; i < content.size() && content[i] != '\0'; ++i) {
        if (content[i] != '\r') {
            text += content[i];
            continue;
        }
        text += '\n';
        // The LF after a CR is skipped so the pair becomes one break: "a\r\n\rb" becomes "a\n\nb".
        if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
    }
    // In a UTF-8 document the XML library steps over a character by the length
    // its first byte announces, also when the text ends sooner, and so reads up
    // to three bytes past its buffer. NULs after the text keep those reads
    // inside it.
    text.append(4, '\0');
    // Removes any nodes left from an earlier load of the same document.
    document.Clear();
    document.Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    return !document.Error();
}

// A linear search through a fixed table. Four integer names share kTypeInt, so a name cannot be
// recovered from its code; GetTypeStoreName gives "DWORD" for all four.
int GetTypeByName(const char* name) {
    if (name == nullptr) {
        return kTypeNone;
    }
    static const struct {
        const char* name;
        int type;
    } kNames[] = {
        {"int", kTypeInt},        {"byte", kTypeInt},       {"word", kTypeInt},
        {"dword", kTypeInt},      {"float", kTypeFloat},    {"string", kTypeString},
        {"wstring", kTypeWideStr}, {"object", kTypeObject}, {"bool", kTypeBool},
    };
    for (const auto& entry : kNames) {
        if (EqualsIgnoreAsciiCase(name, entry.name)) {
            return entry.type;
        }
    }
    return kTypeNone;
}

// Boolean has no storage name here and shares the empty text with unknown codes.
const char* GetTypeStoreName(int type) {
    switch (type) {
        case kTypeInt: return "DWORD";
        case kTypeFloat: return "FLOAT";
        case kTypeString: return "LONGSTR";
        case kTypeWideStr: return "WIDESTR";
        case kTypeObject: return "OBJECT";
        default: return "";
    }
}

// Only whole "true" or "1" match: "yes", "2" and " true" are all false.
bool StringToBool(const char* text) {
    return text != nullptr && (EqualsIgnoreAsciiCase(text, "true") || EqualsIgnoreAsciiCase(text, "1"));
}

// Float properties receive the value converted to float, which rounds integers above 2^24:
// 16777217 is stored as 16777216.
bool SetAttrByInt(IKernel* kernel, const ObjectId& object, const char* name, std::int32_t value) {
    if (!kernel->FindAttr(object, name)) {
        return false;
    }
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: kernel->SetAttrInt(object, name, value); break;
        case kTypeFloat: kernel->SetAttrFloat(object, name, static_cast<float>(value)); break;
        default: break;
    }
    return true;
}

// Unlike SetAttrByInt, this refuses an integer property rather than converting the value.
bool SetAttrByFloat(IKernel* kernel, const ObjectId& object, const char* name, float value) {
    if (!kernel->FindAttr(object, name) || kernel->GetAttrType(object, name) != kTypeFloat) {
        return false;
    }
    kernel->SetAttrFloat(object, name, value);
    return true;
}

bool SetAttrByObject(IKernel* kernel, const ObjectId& object, const char* name,
                     const ObjectId& value) {
    if (!kernel->FindAttr(object, name) || kernel->GetAttrType(object, name) != kTypeObject) {
        return false;
    }
    kernel->SetAttrObject(object, name, value);
    return true;
}

// A null text is treated as empty and then converted like any other, so an integer property gets
// StringToInt of the empty text.
bool SetAttrFromText(IKernel* kernel, const ObjectId& object, const char* name, const char* text) {
    if (!kernel->FindAttr(object, name)) {
        return false;
    }
    text = OrEmpty(text);
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: kernel->SetAttrInt(object, name, StringToInt(text)); return true;
        case kTypeFloat: kernel->SetAttrFloat(object, name, StringToFloat(text)); return true;
        case kTypeString: kernel->SetAttrString(object, name, text); return true;
        case kTypeWideStr:
            kernel->SetAttrWideStr(object, name, ToWideText(text, 0).c_str());
            return true;
        default: return false;
    }
}

// Wide counterpart of SetAttrFromText: wide-text properties store the text unchanged, and text
// properties get it narrowed.
bool SetAttrFromWideText(IKernel* kernel, const ObjectId& object, const char* name,
                         const char16_t* text) {
    if (!kernel->FindAttr(object, name)) {
        return false;
    }
    if (text == nullptr) {
        text = u"";
    }
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: kernel->SetAttrInt(object, name, WideToInt(text)); return true;
        case kTypeFloat: kernel->SetAttrFloat(object, name, WideToFloat(text)); return true;
        case kTypeString:
            kernel->SetAttrString(object, name, ToNarrowText(text, 0).c_str());
            return true;
        case kTypeWideStr: kernel->SetAttrWideStr(object, name, text); return true;
        default: return false;
    }
}

// Missing properties and unsupported types both give the empty text, so an empty result cannot be
// told apart from an empty text property.
std::string GetAttrAsText(IKernel* kernel, const ObjectId& object, const char* name) {
    if (!kernel->FindAttr(object, name)) {
        return std::string();
    }
    switch (kernel->GetAttrType(object, name)) {
        case kTypeInt: return FormatInt(kernel->QueryAttrInt(object, name));
        case kTypeFloat: return FormatFloat(kernel->QueryAttrFloat(object, name), 0);
        case kTypeString: return OrEmpty(kernel->QueryAttrString(object, name));
        case kTypeWideStr: return ToNarrowText(kernel->QueryAttrWideStr(object, name), 0);
        default: return std::string();
    }
}

// Walks up the parents until one matches or GetParent yields a null id; that null id is what is
// returned when no ancestor matches.
ObjectId FindAncestorOfType(IKernel* kernel, const ObjectId& object, std::int32_t type) {
    ObjectId current = kernel->GetParent(object);
    while (!current.IsNull()) {
        if (kernel->GetObjectType(current) == type) {
            return current;
        }
        current = kernel->GetParent(current);
    }
    return current;
}

// Col takes precedence over xml, so save, col and xml together give kind 2. Without save, both col
// and xml are ignored. The extended operations receive the empty text as their fourth argument.
bool CreateClassProperty(IKernel* kernel, int classId, const char* name, int type, bool save,
                         bool col, bool xml, bool isPublic, bool isPrivate,
                         const char* description) {
    description = OrEmpty(description);
    // 0: the plain save flag; otherwise the save kind.
    int saveKind = 0;
    if (save && col) {
        saveKind = kSaveKindCol;
    } else if (save && xml) {
        saveKind = kSaveKindXml;
    }
    if (!isPublic && !isPrivate) {
        return saveKind != 0
                   ? kernel->AddClassPropertyWithSaveKind(classId, name, type, saveKind, description)
                   : kernel->AddClassProperty(classId, name, type, save, description);
    }
    return saveKind != 0
               ? kernel->AddClassPropertyExWithSaveKind(classId, name, type, "", isPublic,
                                                        isPrivate, saveKind, description)
               : kernel->AddClassPropertyEx(classId, name, type, "", isPublic, isPrivate, save,
                                            description);
}

// Without save, col has no effect and the plain operation receives save as false.
bool CreateClassRecord(IKernel* kernel, int classId, const char* name, int cols, int maxRows,
                       bool save, bool col) {
    if (save && col) {
        return kernel->AddClassRecordWithSaveKind(classId, name, cols, maxRows, kSaveKindCol);
    }
    return kernel->AddClassRecord(classId, name, cols, maxRows, save);
}

bool OnCreateClassFromXml(IKernel* kernel, int classId, const char* fileName) {
    TiXmlDocument document;
    if (!LoadXmlFile(document, ResourceFilePath(kernel, fileName))) {
        return false;
    }
    // Only the first top-level Object element is used. Properties are declared before records,
    // each group taken from the first matching child of the root.
    const TiXmlElement* root = document.FirstChildElement("Object");
    if (root == nullptr) {
        return true;
    }
    DeclareProperties(kernel, classId, fileName, root->FirstChildElement("BaseProperties"));
    DeclareRecords(kernel, classId, fileName, root->FirstChildElement("RecordProperties"));
    return true;
}

bool LoadObjectFromXml(IKernel* kernel, const ObjectId& object, const char* fileName) {
    TiXmlDocument document;
    if (!LoadXmlFile(document, ResourceFilePath(kernel, fileName))) {
        return false;
    }
    // A missing Object root passes null, which LoadObjectFromXmlElement treats as nothing to load.
    LoadObjectFromXmlElement(kernel, object, document.FirstChildElement("Object"));
    return true;
}

// Also called recursively for nested object values, where the element is a Property or Column
// rather than an Object.
bool LoadObjectFromXmlElement(IKernel* kernel, const ObjectId& object,
                              const TiXmlElement* element) {
    if (element == nullptr) {
        return true;
    }
    LoadProperties(kernel, object, element->FirstChildElement("BaseProperties"));
    LoadRecords(kernel, object, element->FirstChildElement("RecordProperties"));
    return true;
}
