// Type names, the boolean reader, and properties set and read whatever their
// type: texts, wide texts, numbers and ids written into objects with a
// property of each value type (and names they lack), and ancestors found by
// object type along a chain of objects of chosen types.
//
// Checked beyond "no crash":
// - type names and boolean texts ignore ASCII case only, and a name is known
//   exactly when it has a storage name or is "bool";
// - each setter says true exactly for the types it takes, writes the value
//   converted as the readers convert it, and leaves the object as it was
//   otherwise;
// - a property's own text, written back from text, gives the same text
//   (the value settles after one round trip; floats that are not finite
//   excepted: their text is no number);
// - a wide text of ASCII digits sets a number as its narrow form does;
// - the ancestor found is the nearest one above the object with the type.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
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

const char* const kNames[] = {"I", "F", "S", "W", "O", "Missing", ""};
const char* const kTypeWords[] = {"int", "byte", "word", "dword", "float", "string", "wstring",
                                  "object", "bool", "double", "int64", "in", "ints", "",
                                  "true", "1", "TRUE", "0", "false", "yes", " true", "1 "};

std::string AnyText(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::string text = input.ConsumeRandomLengthString(maxLength);
    return text.substr(0, text.find('\0'));
}

std::string ChangeCase(std::string text, FuzzedDataProvider& input) {
    for (char& c : text) {
        if (!input.ConsumeBool()) continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

float AnyFloat(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return static_cast<float>(input.ConsumeIntegralInRange(-400, 400)) / 8.0f;
    const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckNames(FuzzedDataProvider& input) {
    const std::string word = input.ConsumeBool() ? std::string(input.PickValueInArray(kTypeWords))
                                                 : AnyText(input, 10);
    const std::string written = ChangeCase(word, input);
    const int type = GetTypeByName(written.c_str());
    FUZZ_CHECK(type == GetTypeByName(Lower(word).c_str()), "type names ignore ASCII case");
    FUZZ_CHECK(type >= kTypeNone && type <= kTypeObject, "a type code");
    FUZZ_CHECK((type != kTypeNone) == (*GetTypeStoreName(type) != '\0' || Lower(word) == "bool"),
               "a known type name has a storage name, bool excepted");
    FUZZ_CHECK(*GetTypeStoreName(input.ConsumeIntegral<int>() | 0x100) == '\0', "no storage name");
    FUZZ_CHECK(GetTypeByName(nullptr) == kTypeNone, "no name is no type");

    const bool truth = StringToBool(written.c_str());
    FUZZ_CHECK(truth == (Lower(word) == "true" || word == "1"), "only true and 1 are true");
    FUZZ_CHECK(!StringToBool(nullptr), "no text is false");
}

std::string Snapshot(Server& server, const ObjectId& object) {
    CVarList list;
    SaveObjectToList(&server, object, list, true, true);
    return FormatVarList(list);
}

bool IsAsciiNumberText(const std::u16string& text) {
    if (text.size() > 20) return false;
    for (char16_t c : text) {
        if (!(c == u'-' || c == u'+' || c == u'.' || c == u' ' || (c >= u'0' && c <= u'9'))) return false;
    }
    return true;
}

// One setter on one property; what it says, what it writes, and that it
// writes nothing else.
void CheckSetter(FuzzedDataProvider& input, Server& server, const ObjectId& object, const char* name) {
    const bool exists = server.FindAttr(object, name);
    const int type = exists ? server.GetAttrType(object, name) : kTypeNone;
    const std::string before = Snapshot(server, object);
    bool result = false;
    bool expected = false;
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: {
            const std::int32_t value = input.ConsumeIntegral<std::int32_t>();
            result = SetAttrByInt(&server, object, name, value);
            expected = exists;
            if (type == kTypeInt) FUZZ_CHECK(server.QueryAttrInt(object, name) == value, "int set from an int");
            if (type == kTypeFloat) {
                FUZZ_CHECK(server.QueryAttrFloat(object, name) == static_cast<float>(value), "float set from an int");
            }
            if (type == kTypeInt || type == kTypeFloat) {
                FUZZ_CHECK(result, "SetAttrByInt on a number property");
                return;
            }
            break;
        }
        case 1: {
            const float value = AnyFloat(input);
            result = SetAttrByFloat(&server, object, name, value);
            expected = type == kTypeFloat;
            if (expected) {
                FUZZ_CHECK(result && SameFloat(server.QueryAttrFloat(object, name), value), "float set");
                return;
            }
            break;
        }
        case 2: {
            const ObjectId value(input.ConsumeIntegral<std::uint32_t>(), input.ConsumeIntegral<std::uint32_t>());
            result = SetAttrByObject(&server, object, name, value);
            expected = type == kTypeObject;
            if (expected) {
                FUZZ_CHECK(result && server.QueryAttrObject(object, name) == value, "object set");
                return;
            }
            break;
        }
        case 3: {
            const std::string text = AnyText(input, 24);
            result = SetAttrFromText(&server, object, name, text.c_str());
            expected = type >= kTypeInt && type <= kTypeWideStr;
            std::string shown;
            switch (type) {
                case kTypeInt: shown = FormatInt(StringToInt(text)); break;
                case kTypeFloat: shown = FormatFloat(StringToFloat(text), 0); break;
                case kTypeString: shown = text; break;
                case kTypeWideStr: shown = ToNarrowText(ToWideText(text, 0), 0); break;
                default: break;
            }
            if (expected) {
                FUZZ_CHECK(result && GetAttrAsText(&server, object, name) == shown, "set from text, read as text");
                return;
            }
            break;
        }
        default: {
            std::u16string text;
            for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 40); n > 0; --n) {
                const char16_t unit = input.ConsumeBool() ? static_cast<char16_t>(u'0' + input.ConsumeIntegralInRange(-3, 9))
                                                          : input.ConsumeIntegral<char16_t>();
                if (unit != 0) text.push_back(unit);
            }
            result = SetAttrFromWideText(&server, object, name, text.c_str());
            expected = type >= kTypeInt && type <= kTypeWideStr;
            if (!expected) break;
            FUZZ_CHECK(result, "set from wide text");
            if (type == kTypeWideStr) FUZZ_CHECK(server.QueryAttrWideStr(object, name) == text, "wide text kept");
            if (type == kTypeString) {
                FUZZ_CHECK(server.QueryAttrString(object, name) == ToNarrowText(text, 0), "wide text narrowed");
            }
            if (IsAsciiNumberText(text)) {
                // The narrow form through the narrow setter: the same value.
                const std::string viaWide = GetAttrAsText(&server, object, name);
                SetAttrFromText(&server, object, name, ToNarrowText(text, 0).c_str());
                FUZZ_CHECK(GetAttrAsText(&server, object, name) == viaWide, "wide and narrow number texts agree");
            }
            return;
        }
    }
    FUZZ_CHECK(result == expected, "setter result by the property's type");
    FUZZ_CHECK(Snapshot(server, object) == before, "a setter that does not take the type writes nothing");
}

void CheckOwnText(Server& server, const ObjectId& object, const char* name) {
    const std::string text = GetAttrAsText(&server, object, name);
    if (!server.FindAttr(object, name)) {
        FUZZ_CHECK(text.empty(), "a missing property has no text");
        return;
    }
    const int type = server.GetAttrType(object, name);
    if (type == kTypeObject) {
        FUZZ_CHECK(text.empty() && !SetAttrFromText(&server, object, name, text.c_str()), "objects have no text");
        return;
    }
    if (type == kTypeFloat && !std::isfinite(server.QueryAttrFloat(object, name))) return;
    FUZZ_CHECK(SetAttrFromText(&server, object, name, text.c_str()), "own text written back");
    FUZZ_CHECK(GetAttrAsText(&server, object, name) == text, "a property's own text reads back the same");
}

// A chain of objects of chosen types; each is asked for its nearest ancestor
// of a chosen type.
void CheckAncestors(FuzzedDataProvider& input, Server& server) {
    for (int type = 1; type <= 6; ++type) server.DeclareClass("Kind" + std::to_string(type), type);
    std::vector<ObjectId> chain;
    std::vector<int> types;
    ObjectId parent;
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(1, 8); n > 0; --n) {
        const int type = input.ConsumeIntegralInRange(1, 6);
        parent = server.CreateChild(parent, "Kind" + std::to_string(type));
        FUZZ_CHECK(!parent.IsNull(), "chain object");
        chain.push_back(parent);
        types.push_back(type);
    }
    const std::size_t at = input.ConsumeIntegralInRange<std::size_t>(0, chain.size() - 1);
    const int wanted = input.ConsumeIntegralInRange(0, 7);
    ObjectId expected;
    for (std::size_t i = at; i-- > 0;) {
        if (types[i] == wanted) {
            expected = chain[i];
            break;
        }
    }
    FUZZ_CHECK(FindAncestorOfType(&server, chain[at], wanted) == expected, "nearest ancestor of the type");
    FUZZ_CHECK(FindAncestorOfType(&server, ObjectId(9, 999999), wanted).IsNull(), "a missing object has none");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckNames(input);

    Server server;
    const int id = server.DeclareClass("Typed");
    server.AddClassProperty(id, "I", kTypeInt, true, "");
    server.AddClassProperty(id, "F", kTypeFloat, true, "");
    server.AddClassProperty(id, "S", kTypeString, true, "");
    server.AddClassProperty(id, "W", kTypeWideStr, true, "");
    server.AddClassProperty(id, "O", kTypeObject, true, "");
    const ObjectId object = server.CreateChild(ObjectId(), "Typed");
    const ObjectId missing(3, 333333);

    for (int step = 0; step < 12 && input.remaining_bytes() > 0; ++step) {
        const ObjectId& target = input.ConsumeIntegralInRange(0, 7) == 0 ? missing : object;
        const char* name = input.PickValueInArray(kNames);
        CheckSetter(input, server, target, name);
        CheckOwnText(server, target, name);
    }
    CheckAncestors(input, server);
    return 0;
}
