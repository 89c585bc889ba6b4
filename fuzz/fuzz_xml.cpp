// Class definition and object data files from arbitrary bytes, read through
// the reference host's resource path: the file declares a class, an object of
// that class is loaded from the same file, and an object of a fixed class
// with every value type, an object property and a record is loaded from it too.
//
// Checked beyond "no crash": the two loaders agree on whether the file can
// be read, a missing file is refused, and under AddressSanitizer nothing is
// read past the file (the XML library itself is not instrumented, so its reads
// show only where they reach instrumented code, e.g. a copy into a string).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "KernelWrapper.h"
#include "host/Server.h"

using namespace refhost;

namespace {

constexpr const char* kFileName = "object.xml";

// A class with one property of each value type, an object property whose new
// object is of this class again, and a record with a column of each type.
int DeclareKnownClass(Server& server) {
    const int id = server.DeclareClass("Known");
    server.AddClassProperty(id, "Level", kTypeInt, true, "");
    server.AddClassProperty(id, "Speed", kTypeFloat, true, "");
    server.AddClassProperty(id, "Tag", kTypeString, true, "");
    server.AddClassProperty(id, "Name", kTypeWideStr, true, "");
    server.AddClassProperty(id, "Child", kTypeObject, true, "");
    server.AddClassRecord(id, "Table", 5, 8, true);
    const int types[] = {kTypeInt, kTypeFloat, kTypeString, kTypeWideStr,
                         kTypeObject};
    for (int col = 0; col < 5; ++col) server.SetClassRecordColType(id, "Table", col, types[col]);
    return id;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::ScratchPath(kFileName);
    fuzz::WriteFile(path, data, size);

    Server server;
    server.SetResourcePath(fuzz::ScratchDir());
    DeclareKnownClass(server);

    const int fuzzedClass = server.DeclareClass("Fuzzed");
    const bool parses = OnCreateClassFromXml(&server, fuzzedClass, kFileName);
    FUZZ_CHECK(!OnCreateClassFromXml(&server, fuzzedClass, "missing.xml"), "a missing file is refused");

    const ObjectId fuzzed = server.CreateChild(ObjectId(), "Fuzzed");
    FUZZ_CHECK(!fuzzed.IsNull(), "object of the declared class");
    FUZZ_CHECK(LoadObjectFromXml(&server, fuzzed, kFileName) == parses, "object loader result");

    const ObjectId known = server.CreateChild(ObjectId(), "Known");
    FUZZ_CHECK(LoadObjectFromXml(&server, known, kFileName) == parses, "object loader result");
    FUZZ_CHECK(!LoadObjectFromXml(&server, known, "missing.xml"), "a missing file is refused");
    // A second load appends rows again, up to the record's maximum.
    LoadObjectFromXml(&server, known, kFileName);
    return 0;
}
