// Comparisons and arithmetic chosen by operator text, and the property
// conditions and changes built on them: any operator text (the eleven
// symbols, near misses, anything), any numbers (every float bit pattern),
// any texts, then a sequence of CheckAttr, CompareAttrs and ChangeAttr calls
// on objects with a property of each type, a missing property and a missing
// object.
//
// Checked beyond "no crash":
// - the comparisons agree with the language's own operators (texts by
//   unsigned code unit, a prefix the smaller), with each other ("<" is ">"
//   swapped, ">=" is ">" or "==", "!=" is not "=="), and a NaN makes only
//   "!=" true; an unknown operator is false;
// - the arithmetic wraps around, "+" then "-" gives the target back, an
//   integer division by zero or of the most negative number by -1 is refused
//   with the target kept, and an unknown operator changes nothing;
// - CheckAttr with a value text agrees with CompareAttrs against an object
//   whose property was assigned that text by ChangeAttr (two paths to the
//   same comparison), and CompareAttrs agrees with the plain comparisons;
// - ChangeAttr writes exactly what the arithmetic or text rule gives, says
//   true exactly when it wrote, and leaves the whole object as it was when
//   it says false.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "CVarList.h"
#include "Extern.h"
#include "FuzzSupport.h"
#include "host/ListFormat.h"
#include "OperatorText.h"
#include "host/Server.h"
#include "TextConversion.h"
#include "TextParse.h"

using namespace refhost;  // the reference host drives the units under test

namespace {

const char* const kComparisons[] = {"==", ">=", "<=", ">", "<", "!="};
const char* const kAssignments[] = {"=", "+", "-", "*", "/"};
const char* const kOtherOperators[] = {"<>", "%", "", "=>", "=<", "===", "!", "=+", " =", "+ ", "eq"};
const char* const kNames[] = {"I", "F", "S", "W", "O", "Missing", ""};

// A text as the C calls see it: up to its first NUL.
std::string AnyText(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::string text = input.ConsumeRandomLengthString(maxLength);
    return text.substr(0, text.find('\0'));
}

std::string PickOperator(FuzzedDataProvider& input) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: return input.PickValueInArray(kComparisons);
        case 1: return input.PickValueInArray(kAssignments);
        case 2: return input.PickValueInArray(kOtherOperators);
        default: return AnyText(input, 4);
    }
}

float AnyFloat(FuzzedDataProvider& input) {
    if (input.ConsumeBool()) return static_cast<float>(input.ConsumeIntegralInRange(-8, 8)) / 2.0f;
    const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::u16string AnyWide(FuzzedDataProvider& input) {
    std::u16string text;
    for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 8); n > 0; --n) {
        const char16_t unit = input.ConsumeBool() ? static_cast<char16_t>(u'a' + input.ConsumeIntegralInRange(0, 3))
                                                  : input.ConsumeIntegral<char16_t>();
        if (unit != 0) text.push_back(unit);
    }
    return text;
}

bool SameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// -1, 0 or 1 from the language's own ordering; NaN handled by the callers.
template <typename T>
int Order(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

bool ByOrder(int order, const std::string& op) {
    if (op == "==") return order == 0;
    if (op == ">=") return order >= 0;
    if (op == "<=") return order <= 0;
    if (op == ">") return order > 0;
    if (op == "<") return order < 0;
    if (op == "!=") return order != 0;
    return false;
}

template <typename Compare, typename T>
void CheckComparison(Compare compare, const T& a, const T& b, int order, const std::string& op) {
    FUZZ_CHECK(compare(a, b, op.c_str()) == ByOrder(order, op), "comparison by operator text");
    FUZZ_CHECK(compare(a, b, "<") == compare(b, a, ">"), "< is > swapped");
    FUZZ_CHECK(compare(a, b, ">=") == (compare(a, b, ">") || compare(a, b, "==")), ">= is > or ==");
    FUZZ_CHECK(compare(a, b, "!=") == !compare(a, b, "=="), "!= is not ==");
}

void CheckPlainOperators(FuzzedDataProvider& input, const std::string& op) {
    const std::int32_t a = input.ConsumeIntegral<std::int32_t>();
    const std::int32_t b = input.ConsumeBool() ? a : input.ConsumeIntegral<std::int32_t>();
    CheckComparison(CompareInt, a, b, Order(a, b), op);

    const float x = AnyFloat(input);
    const float y = input.ConsumeBool() ? x : AnyFloat(input);
    if (std::isnan(x) || std::isnan(y)) {
        FUZZ_CHECK(CompareFloat(x, y, op.c_str()) == (op == "!="), "NaN: only != holds");
    } else {
        CheckComparison(CompareFloat, x, y, Order(x, y), op);
    }

    const std::string s = AnyText(input, 12);
    const std::string t = input.ConsumeBool() ? s.substr(0, s.size() / 2) : AnyText(input, 12);
    CheckComparison(CompareString, s.c_str(), t.c_str(), Order(s, t), op);
    FUZZ_CHECK(CompareString(nullptr, "", "==") && CompareString(s.c_str(), nullptr, ">=") &&
                   CompareWideString(nullptr, u"", "=="),
               "a missing text is the empty text");
    const std::u16string w = AnyWide(input);
    const std::u16string v = input.ConsumeBool() ? w + u"a" : AnyWide(input);
    CheckComparison(CompareWideString, w.c_str(), v.c_str(), Order(w, v), op);

    // Integer arithmetic in 64 bits, wrapped to 32.
    std::int32_t target = a;
    const bool applied = ApplyIntOperator(target, b, op.c_str());
    const std::int64_t wide_a = a;
    const std::int64_t wide_b = b;
    auto wrap = [](std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); };
    if (op == "=") {
        FUZZ_CHECK(applied && target == b, "int =");
    } else if (op == "+") {
        FUZZ_CHECK(applied && target == wrap(wide_a + wide_b), "int +");
        FUZZ_CHECK(ApplyIntOperator(target, b, "-") && target == a, "int + then - gives the target back");
    } else if (op == "-") {
        FUZZ_CHECK(applied && target == wrap(wide_a - wide_b), "int -");
    } else if (op == "*") {
        FUZZ_CHECK(applied && target == wrap(wide_a * wide_b), "int *");
    } else if (op == "/") {
        if (b == 0 || (b == -1 && a == std::numeric_limits<std::int32_t>::min())) {
            FUZZ_CHECK(!applied && target == a, "int division without a result is refused");
        } else {
            FUZZ_CHECK(applied && target == a / b, "int / truncates");
        }
    } else {
        FUZZ_CHECK(!applied && target == a, "unknown operator changes nothing");
    }

    float f = x;
    const bool appliedFloat = ApplyFloatOperator(f, y, op.c_str());
    float expected = x;
    bool known = true;
    if (op == "=") expected = y;
    else if (op == "+") expected = x + y;
    else if (op == "-") expected = x - y;
    else if (op == "*") expected = x * y;
    else if (op == "/") expected = x / y;
    else known = false;
    FUZZ_CHECK(appliedFloat == known && SameFloat(f, expected), "float arithmetic by operator text");
}

// Objects with a property of each value type.
struct Objects {
    Server server;
    ObjectId objects[3];  // two to compare, and a scratch one for CompareAttrs
};

void MakeObjects(Objects& world) {
    Server& server = world.server;
    const int id = server.DeclareClass("Conditioned");
    server.AddClassProperty(id, "I", kTypeInt, true, "");
    server.AddClassProperty(id, "F", kTypeFloat, true, "");
    server.AddClassProperty(id, "S", kTypeString, true, "");
    server.AddClassProperty(id, "W", kTypeWideStr, true, "");
    server.AddClassProperty(id, "O", kTypeObject, true, "");
    for (ObjectId& object : world.objects) object = server.CreateChild(ObjectId(), "Conditioned");
}

std::string Snapshot(Server& server, const ObjectId& object) {
    CVarList list;
    SaveObjectToList(&server, object, list, true, true);
    return FormatVarList(list);
}

// A value text: a number, a dotted pair, a property's own text, or anything.
std::string PickValueText(FuzzedDataProvider& input, Server& server, const ObjectId& object) {
    switch (input.ConsumeIntegralInRange(0, 4)) {
        case 0: return std::to_string(input.ConsumeIntegral<std::int32_t>());
        case 1: return FormatFloat(AnyFloat(input), input.ConsumeIntegralInRange(0, 3));
        case 2:
            return std::to_string(input.ConsumeIntegralInRange(0, 3)) + "." +
                   std::to_string(input.ConsumeIntegralInRange(0, 3));
        case 3: return server.QueryAttrString(object, "S");
        default: return AnyText(input, 16);
    }
}

void CheckChange(Server& server, const ObjectId& object, const char* name, const std::string& op,
                 const std::string& text) {
    const std::string before = Snapshot(server, object);
    const bool exists = server.FindAttr(object, name);
    const int type = server.GetAttrType(object, name);
    const std::int32_t oldInt = server.QueryAttrInt(object, name);
    const float oldFloat = server.QueryAttrFloat(object, name);
    const std::string oldText = server.QueryAttrString(object, name);
    const std::u16string oldWide = server.QueryAttrWideStr(object, name);

    const bool changed = ChangeAttr(&server, object, name, op.c_str(), text.c_str());
    if (!changed) {
        FUZZ_CHECK(Snapshot(server, object) == before, "a refused change writes nothing");
    }
    if (!exists) {
        FUZZ_CHECK(!changed, "a missing property is not changed");
        return;
    }
    switch (type) {
        case kTypeInt: {
            std::int32_t expected = oldInt;
            const bool applies = ApplyIntOperator(expected, StringToInt(text), op.c_str());
            FUZZ_CHECK(changed == applies, "int change when the arithmetic applies");
            if (changed) FUZZ_CHECK(server.QueryAttrInt(object, name) == expected, "int written");
            break;
        }
        case kTypeFloat: {
            float expected = oldFloat;
            const bool applies = ApplyFloatOperator(expected, StringToFloat(text), op.c_str());
            FUZZ_CHECK(changed == applies, "float change when the arithmetic applies");
            if (changed) FUZZ_CHECK(SameFloat(server.QueryAttrFloat(object, name), expected), "float written");
            break;
        }
        case kTypeString:
            FUZZ_CHECK(changed == (op == "=" || op == "+"), "texts take = and +");
            if (changed) {
                FUZZ_CHECK(server.QueryAttrString(object, name) == (op == "+" ? oldText + text : text),
                           "text assigned or appended");
            }
            break;
        case kTypeWideStr:
            FUZZ_CHECK(changed == (op == "=" || op == "+"), "wide texts take = and +");
            if (changed) {
                const std::u16string value = ToWideText(text, 0);
                FUZZ_CHECK(server.QueryAttrWideStr(object, name) == (op == "+" ? oldWide + value : value),
                           "wide text assigned or appended");
            }
            break;
        case kTypeObject:
            FUZZ_CHECK(changed == (op == "="), "objects take =");
            if (changed) {
                // The operator of an object condition is not looked at.
                FUZZ_CHECK(CheckAttr(&server, object, name, "<>", text.c_str()), "object assigned");
            }
            break;
        default: FUZZ_CHECK(!changed, "a property of no value type is not changed");
    }
}

void CheckCompareAttrs(Server& server, const ObjectId& first, const ObjectId& second,
                       const char* name, const std::string& op) {
    const bool result = CompareAttrs(&server, first, second, name, op.c_str());
    if (!server.FindAttr(first, name) || !server.FindAttr(second, name)) {
        FUZZ_CHECK(!result, "both objects need the property");
        return;
    }
    bool expected = false;
    switch (server.GetAttrType(first, name)) {
        case kTypeInt:
            expected = CompareInt(server.QueryAttrInt(first, name), server.QueryAttrInt(second, name), op.c_str());
            break;
        case kTypeFloat:
            expected = CompareFloat(server.QueryAttrFloat(first, name), server.QueryAttrFloat(second, name), op.c_str());
            break;
        case kTypeString: {
            const std::string a = server.QueryAttrString(first, name);
            expected = CompareString(a.c_str(), server.QueryAttrString(second, name), op.c_str());
            break;
        }
        case kTypeWideStr: {
            const std::u16string a = server.QueryAttrWideStr(first, name);
            expected = CompareWideString(a.c_str(), server.QueryAttrWideStr(second, name), op.c_str());
            break;
        }
        case kTypeObject:
            expected = server.QueryAttrObject(first, name) == server.QueryAttrObject(second, name);
            break;
        default: break;
    }
    FUZZ_CHECK(result == expected, "CompareAttrs agrees with the plain comparison");
    // Swapped objects: "<" becomes ">"; an object comparison is equality whatever the operator.
    const char* swapped = server.GetAttrType(first, name) == kTypeObject ? "<" : ">";
    FUZZ_CHECK(CompareAttrs(&server, first, second, name, "<") ==
                   CompareAttrs(&server, second, first, name, swapped),
               "CompareAttrs with the objects swapped");
}

// CheckAttr against a text, and CompareAttrs against an object whose
// property ChangeAttr assigned that text: the same comparison.
void CheckCondition(Objects& world, const ObjectId& object, const char* name, const std::string& op,
                    const std::string& text) {
    Server& server = world.server;
    const ObjectId& scratch = world.objects[2];
    const bool result = CheckAttr(&server, object, name, op.c_str(), text.c_str());
    if (!server.FindAttr(object, name)) {
        FUZZ_CHECK(!result, "a missing property meets no condition");
        return;
    }
    FUZZ_CHECK(ChangeAttr(&server, scratch, name, "=", text.c_str()), "scratch property assigned");
    FUZZ_CHECK(CompareAttrs(&server, object, scratch, name, op.c_str()) == result,
               "CheckAttr agrees with CompareAttrs against the assigned value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CheckPlainOperators(input, PickOperator(input));

    Objects world;
    MakeObjects(world);
    Server& server = world.server;
    for (int i = 0; i < 2; ++i) {
        const ObjectId& object = world.objects[i];
        server.SetAttrInt(object, "I", input.ConsumeIntegral<std::int32_t>());
        server.SetAttrFloat(object, "F", AnyFloat(input));
        server.SetAttrString(object, "S", AnyText(input, 12).c_str());
        server.SetAttrWideStr(object, "W", AnyWide(input).c_str());
        server.SetAttrObject(object, "O", ObjectId(input.ConsumeIntegralInRange(0, 3),
                                                   input.ConsumeIntegralInRange(0, 3)));
    }
    const ObjectId missing(7, 777777);

    for (int step = 0; step < 16 && input.remaining_bytes() > 0; ++step) {
        const int which = input.ConsumeIntegralInRange(0, 2);
        const ObjectId& object = which == 2 ? missing : world.objects[which];
        const ObjectId& other = world.objects[1 - (which & 1)];
        const char* name = input.PickValueInArray(kNames);
        const std::string op = PickOperator(input);
        const std::string text = PickValueText(input, server, world.objects[input.ConsumeBool() ? 0 : 1]);
        switch (input.ConsumeIntegralInRange(0, 2)) {
            case 0: CheckCondition(world, object, name, op, text); break;
            case 1: CheckCompareAttrs(server, object, other, name, op); break;
            default: CheckChange(server, object, name, op, text); break;
        }
    }
    return 0;
}
