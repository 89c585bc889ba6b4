#include "host/SiblingStandIns.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "CVarList.h"
#include "IKernel.h"
#include "host/GameObject.h"
#include "host/ListFormat.h"
#include "host/Server.h"
#include "OperatorText.h"
#include "TextConversion.h"
#include "host/TypedValue.h"
#include "ValueHolder.h"

namespace refhost {

namespace {

// Values as DescribeItem writes them, one helper per type: the kernel's
// reads and the host's own table format alike.
void AppendIntText(std::int32_t value, std::string& out) {
    // Sixteen bytes always suffice: the longest int32 text, "-2147483648", has eleven characters,
    // and to_chars writes no NUL, so the append stops at end.ptr.
    char digits[16];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end.ptr);
}

void AppendFloatText(float value, std::string& out) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    out += buffer;
}

void AppendWideText(const char16_t* value, std::string& out) { out += ToNarrowText(value, 0); }

void AppendObjectText(const ObjectId& value, std::string& out) { out += FormatObjectIdText(value); }

// Appends the property's value, read through the kernel.
void AppendPropertyText(IKernel* kernel, const ObjectId& item, const char* name, std::string& out) {
    // A type code outside the five value types appends nothing, leaving the key with an empty
    // value.
    switch (kernel->GetAttrType(item, name)) {
        case kTypeInt: AppendIntText(kernel->QueryAttrInt(item, name), out); break;
        case kTypeFloat: AppendFloatText(kernel->QueryAttrFloat(item, name), out); break;
        case kTypeString: {
            const char* text = kernel->QueryAttrString(item, name);
            if (text != nullptr) out += text;
            break;
        }
        case kTypeWideStr: AppendWideText(kernel->QueryAttrWideStr(item, name), out); break;
        case kTypeObject: AppendObjectText(kernel->QueryAttrObject(item, name), out); break;
        default: break;
    }
}

// Appends a value of the host's own property table.
void AppendValueText(const TypedValue& value, std::string& out) {
    switch (value.type) {
        case kTypeInt: AppendIntText(value.intValue, out); break;
        case kTypeFloat: AppendFloatText(value.floatValue, out); break;
        case kTypeString: out += value.text.c_str(); break;  // up to a NUL, as the kernel reads it
        case kTypeWideStr: AppendWideText(value.wide.c_str(), out); break;
        case kTypeObject: AppendObjectText(value.object, out); break;
        default: break;
    }
}

// "key=" after a "; " unless it is the first pair.
void AppendKey(const char* name, std::size_t length, std::string& out) {
    // The separator depends only on whether out is empty, so the caller must clear the buffer
    // first; DescribeItem does so before either path runs.
    if (!out.empty()) out.append("; ", 2);
    out.append(name, length);
    out.push_back('=');
}

void AppendKey(const char* name, std::string& out) { AppendKey(name, std::strlen(name), out); }

// Both are skipped in the properties pass because the name and price flags place them first and
// last on their own.
bool IsNameOrPrice(const char* name) {
    return std::strcmp(name, "Name") == 0 || std::strcmp(name, "Price") == 0;
}

// The description through the kernel's operations, for any kernel.
void DescribeThroughKernel(IKernel* kernel, const ObjectId& item, bool withName, bool withProperties,
                           bool withPrice, std::string& description) {
    if (withName) {
        AppendKey("Name", description);
        AppendPropertyText(kernel, item, "Name", description);
    }
    if (withProperties) {
        CVarList names;
        // The names come in the order the kernel lists them, and each one then costs a type query
        // plus a read in AppendPropertyText.
        kernel->GetAttrList(item, names);
        for (std::size_t i = 0; i < names.GetCount(); ++i) {
            const char* name = names.GetString(i);
            if (IsNameOrPrice(name)) continue;
            AppendKey(name, description);
            AppendPropertyText(kernel, item, name, description);
        }
    }
    if (withPrice) {
        // A Price that is missing or not an int is printed as 0 rather than left empty.
        const bool hasPrice = kernel->GetAttrType(item, "Price") == kTypeInt;
        AppendKey("Price", description);
        description += FormatListInt(hasPrice ? kernel->QueryAttrInt(item, "Price") : 0);
    }
}

// The same description from the host's own object: one pass over its table
// instead of a type query and a read by name for every property, which made
// the stand-in the largest part of a look.
void DescribeObject(const GameObject& item, bool withName, bool withProperties, bool withPrice,
                    std::string& description) {
    const ValueTable& properties = item.properties;
    if (withName) {
        AppendKey("Name", description);
        if (const Property* name = properties.Find("Name")) AppendValueText(name->value, description);
    }
    if (withProperties) {
        for (const Property& property : properties.Entries()) {
            if (IsNameOrPrice(property.name.c_str())) continue;
            AppendKey(property.name.data(), property.name.size(), description);
            AppendValueText(property.value, description);
        }
    }
    if (withPrice) {
        const Property* price = properties.Find("Price");
        AppendKey("Price", description);
        // As in the kernel path, a Price stored as another type yields 0.
        description += FormatListInt(price != nullptr && price->value.type == kTypeInt ? price->value.intValue : 0);
    }
}

// A whole decimal number, nothing else around it.
bool ReadWholeInt(const char* text, std::int32_t& out) {
    // Null and empty text fail before strtoll, which would otherwise report 0 with nothing read.
    if (text == nullptr || *text == '\0') return false;
    // errno is reset because strtoll only sets it on overflow, so a stale value would reject good
    // input.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // Trailing characters fail, so "12" reads but "12x" and "5.0" do not. Values past the int32
    // range also fail, for example "2147483648".
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

bool ReadWholeFloat(const char* text, float& out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const float value = std::strtof(text, &end);
    // Only trailing characters are checked: "2.5" reads as 2.5 and "2.5x" fails.
    if (*end != '\0') return false;
    out = value;
    return true;
}

bool ReadObjectText(const char* text, ObjectId& out) {
    unsigned int ident = 0, serial = 0;
    char tail = '\0';
    // The %c catches anything after the serial, so only a count of exactly 2 is accepted. "3.7"
    // reads as ident 3, serial 7, while "3.7x" converts three fields and fails.
    if (text == nullptr || std::sscanf(text, "%u.%u%c", &ident, &serial, &tail) != 2) return false;
    out = ObjectId(ident, serial);
    return true;
}

// The comparison value as narrow text, when it carries text.
bool ValueNarrowText(const ValueHolder& value, std::string& out) {
    const std::uint16_t kind = value.GetType();
    // A kind of 0 counts as narrow text only when it has a buffer; without data there is no text.
    if ((kind == 0 || kind == kTypeString) && value.GetData() != nullptr) {
        // The buffer always ends in two zero bytes; read up to the first.
        const char* bytes = reinterpret_cast<const char*>(value.GetData());
        // strnlen is bounded by the buffer size, so the length stops at the first zero byte or at
        // the end of the data.
        out.assign(bytes, strnlen(bytes, value.GetSize()));
        return true;
    }
    if (kind == kTypeWideStr && value.GetData() != nullptr) {
        out = ToNarrowText(value.GetWideStr(), 0);
        return true;
    }
    return false;
}

bool Matches(IKernel* kernel, const ObjectId& child, const char* property,
             const ValueHolder& value, const char* op) {
    // A child lacking the property fails here, before the value is read at all.
    if (!kernel->FindAttr(child, property)) return false;
    const std::uint16_t kind = value.GetType();
    std::string text;
    // The narrow text is extracted once up front, since the int, float, string, wstring and object
    // branches all fall back to it.
    const bool hasText = ValueNarrowText(value, text);
    switch (kernel->GetAttrType(child, property)) {
        case kTypeInt: {
            std::int32_t operand = 0;
            if (kind == kTypeInt) {
                operand = value.GetInt();
            } else if (kind == kTypeFloat) {
                // The float is truncated toward zero, so 2.9 becomes 2 and -2.9 becomes -2.
                operand = static_cast<std::int32_t>(value.GetFloat());
            } else if (!(hasText && ReadWholeInt(text.c_str(), operand))) {
                return false;
            }
            const std::int32_t current = kernel->QueryAttrInt(child, property);
            return CompareInt(current, operand, op);
        }
        case kTypeFloat: {
            float operand = 0.0f;
            if (kind == kTypeFloat) {
                operand = value.GetFloat();
            } else if (kind == kTypeInt) {
                operand = static_cast<float>(value.GetInt());
            } else if (!(hasText && ReadWholeFloat(text.c_str(), operand))) {
                return false;
            }
            const float current = kernel->QueryAttrFloat(child, property);
            return CompareFloat(current, operand, op);
        }
        case kTypeString: {
            if (!hasText) return false;
            // The current value is copied into a std::string before the comparison.
            const std::string current = kernel->QueryAttrString(child, property);
            return CompareString(current.c_str(), text.c_str(), op);
        }
        case kTypeWideStr: {
            std::u16string operand;
            // A wide value is used directly, without a round trip through the narrow text that
            // ValueNarrowText made of it.
            if (kind == kTypeWideStr && value.GetData() != nullptr) {
                operand = value.GetWideStr();
            } else if (hasText) {
                // A narrow value is converted to wide text with the same conversion setting used
                // elsewhere in this file.
                operand = ToWideText(text, 0);
            } else {
                return false;
            }
            const std::u16string current = kernel->QueryAttrWideStr(child, property);
            return CompareWideString(current.c_str(), operand.c_str(), op);
        }
        case kTypeObject: {
            ObjectId operand;
            if (kind == kTypeObject) {
                operand = value.GetObject();
            } else if (!(hasText && ReadObjectText(text.c_str(), operand))) {
                return false;
            }
            const ObjectId current = kernel->QueryAttrObject(child, property);
            // Object ids are only tested for equality; ">", "<" and the other ordering operators
            // never match.
            if (op != nullptr && std::strcmp(op, "==") == 0) return current == operand;
            if (op != nullptr && std::strcmp(op, "!=") == 0) return current != operand;
            return false;
        }
        default: return false;
    }
}

}  // namespace

void ItemBaseStandIn::ClearRefusals() {
    refused_.clear();
    refuseAll_ = false;
}

bool ItemBaseStandIn::DescribeItem(IKernel* kernel, const ObjectId& item, std::string& text,
                                   bool withName, bool withProperties, bool withPrice) {
    // Counted before the checks, so CallCount includes calls that are refused or name a missing
    // item.
    ++calls_;
    if (kernel == nullptr || !kernel->Exists(item) || refuseAll_ ||
        refused_.count(item.AsUint64()) != 0) {
        return false;
    }
    // Built in a buffer kept between calls: a look describes every worn item
    // in turn, and each description would otherwise allocate afresh.
    std::string& description = scratch_;
    description.clear();
    const GameObject* object = nullptr;
    // Server is final: comparing the type is the whole test, without a dynamic_cast.
    if (typeid(*kernel) == typeid(Server)) object = static_cast<Server*>(kernel)->FindObject(item);
    if (object != nullptr) {
        DescribeObject(*object, withName, withProperties, withPrice, description);
    } else {
        DescribeThroughKernel(kernel, item, withName, withProperties, withPrice, description);
    }
    // The buffer grows only when the text plus its NUL would not fit. A 10-character description
    // in a 10-byte buffer grows it to 11, while a 20-byte buffer keeps its size and bytes 11 to 19
    // as they were.
    if (text.size() <= description.size()) text.resize(description.size() + 1);
    description.copy(&text[0], description.size());
    text[description.size()] = '\0';
    return true;
}

ObjectId ContainerBaseStandIn::FindChildByProperty(IKernel* kernel, const ObjectId& container,
                                                   const char* property, const ValueHolder& value,
                                                   const char* op) {
    ++calls_;
    // A missing property name, a missing operator or an absent container yields the null id
    // without touching any child.
    if (kernel == nullptr || property == nullptr || op == nullptr || !kernel->Exists(container)) {
        return ObjectId();
    }
    // The cursor carries the walk's position from GetFirstChild through every GetNextChild call,
    // so it must not be reset inside the loop.
    ChildCursor cursor = 0;
    // The walk ends at the first id the kernel says does not exist, which is how an exhausted
    // child list shows up.
    for (ObjectId child = kernel->GetFirstChild(container, cursor); kernel->Exists(child);
         child = kernel->GetNextChild(container, cursor)) {
        if (Matches(kernel, child, property, value, op)) return child;
    }
    return ObjectId();
}

bool SysInfoStandIn::SendSysInfo(IKernel* kernel, const ObjectId& player, int kind,
                                 const char* textId, const IVarList& args) {
    ++calls_;
    // A refusal returns false before the kernel is reached, so nothing is delivered or logged.
    if (kernel == nullptr || refuse_) return false;
    return kernel->SysInfo(player, kind, textId, args);
}

}  // namespace refhost
