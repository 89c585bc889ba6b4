// Object state lists from arbitrary bytes: the input is decoded into a
// variant list of typed entries (counts, names the object has and has not,
// texts, wide texts, floats, object ids, 64-bit ints, user data) and written
// into an object of the reference host that has properties, data entries and
// records of every value type.
//
// Checked beyond "no crash": a missing object is refused, the object's own
// saved state always loads, and a state saved, loaded and saved again is the
// same list.
#include <fuzzer/FuzzedDataProvider.h>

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

using namespace refhost;

namespace {

const char* const kNarrowNames[] = {"Level", "Speed", "Tag", "Name", "Owner", "Secret",
                                    "Gold",  "Note",  "Bag", "Grid", "Nothing", ""};
const char16_t* const kWideNames[] = {u"Alice", u"", u"\u4e2d\u6587", u"Level"};

ObjectId MakeObject(Server& server) {
    const int id = server.DeclareClass("Stateful");
    server.AddClassProperty(id, "Level", kTypeInt, true, "");
    server.AddClassProperty(id, "Speed", kTypeFloat, true, "");
    server.AddClassProperty(id, "Tag", kTypeString, true, "");
    server.AddClassProperty(id, "Name", kTypeWideStr, true, "");
    server.AddClassProperty(id, "Owner", kTypeObject, true, "");
    server.AddClassProperty(id, "Secret", kTypeInt, false, "");  // not saved
    server.AddClassRecord(id, "Bag", 5, 16, true);
    const int types[] = {kTypeInt, kTypeFloat, kTypeString, kTypeWideStr,
                         kTypeObject};
    for (int col = 0; col < 5; ++col) server.SetClassRecordColType(id, "Bag", col, types[col]);
    server.AddClassRecord(id, "Grid", 2, 4, false);  // int columns, not saved
    const ObjectId object = server.CreateChild(ObjectId(), "Stateful");
    server.AddData(object, "Gold", kTypeInt);
    server.AddData(object, "Note", kTypeWideStr);
    return object;
}

void DecodeEntries(FuzzedDataProvider& input, const ObjectId& self, CVarList& list) {
    while (input.remaining_bytes() > 0 && list.GetCount() < 4096) {
        switch (input.ConsumeIntegralInRange<int>(0, 10)) {
            case 0: list.AddInt(input.ConsumeIntegralInRange<std::int32_t>(-2, 12)); break;  // counts, types
            case 1: list.AddInt(input.ConsumeIntegral<std::int32_t>()); break;
            case 2: {
                // Any bit pattern: NaNs and infinities too.
                const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
                float value;
                std::memcpy(&value, &bits, sizeof value);
                list.AddFloat(value);
                break;
            }
            case 3: list.AddString(input.PickValueInArray(kNarrowNames)); break;
            case 4: list.AddString(input.ConsumeRandomLengthString(64).c_str()); break;
            case 5: list.AddWideStr(input.PickValueInArray(kWideNames)); break;
            case 6: {
                std::u16string text;
                for (std::size_t n = input.ConsumeIntegralInRange<std::size_t>(0, 32); n > 0; --n) {
                    text.push_back(input.ConsumeIntegral<char16_t>());
                }
                list.AddWideStr(text.c_str());
                break;
            }
            case 7:
                list.AddObject(input.ConsumeBool() ? self
                                                   : ObjectId(input.ConsumeIntegral<std::uint32_t>(),
                                                              input.ConsumeIntegral<std::uint32_t>()));
                break;
            case 8: list.AddInt64(input.ConsumeIntegral<std::int64_t>()); break;
            case 9: {
                const std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(
                    input.ConsumeIntegralInRange<std::size_t>(0, 16));
                list.AddUserData(bytes.data(), bytes.size());
                break;
            }
            default:
                list.AddIntWithMark(input.ConsumeIntegralInRange<int>(0, 3),
                                    input.ConsumeIntegralInRange<std::int32_t>(0, 4));
                break;
        }
    }
}

std::string SavedState(Server& server, const ObjectId& object) {
    CVarList list;
    FUZZ_CHECK(SaveObjectToList(&server, object, list, true, true), "save of an existing object");
    return FormatVarList(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server server;
    const ObjectId object = MakeObject(server);
    FUZZ_CHECK(!object.IsNull(), "object of the declared class");

    FuzzedDataProvider input(data, size);
    CVarList list;
    DecodeEntries(input, object, list);

    FUZZ_CHECK(!LoadObjectFromList(&server, ObjectId(1, 999999), list), "a missing object is refused");
    LoadObjectFromList(&server, object, list);

    // Whatever the list did, the object's own state reads back the same.
    CVarList saved;
    FUZZ_CHECK(SaveObjectToList(&server, object, saved, true, true), "save");
    FUZZ_CHECK(LoadObjectFromList(&server, object, saved), "own saved state loads");
    FUZZ_CHECK(SavedState(server, object) == FormatVarList(saved), "state saved, loaded and saved again");

    CVarList partial;
    FUZZ_CHECK(SaveObjectToList(&server, object, partial, false, false), "partial save");
    FUZZ_CHECK(LoadObjectFromList(&server, object, partial), "own partial state loads");
    return 0;
}
