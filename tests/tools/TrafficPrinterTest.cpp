// The JSON form of the traffic, printed from entries made by hand.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TrafficPrinter.h"

namespace {

using Json = nlohmann::json;
using refhost::TrafficEntry;
using refhost::TrafficKind;

Json PrintedAsJson(const TrafficEntry& entry) {
    std::ostringstream out;
    MakeJsonPrinter(out)->Traffic(entry);
    const Json object = Json::parse(out.str(), nullptr, false);
    EXPECT_FALSE(object.is_discarded()) << "not JSON: " << out.str();
    return object;
}

// NaN and the infinities have no JSON number: they are written as null,
// still typed "float"; finite floats keep their shortest form.
TEST(JsonPrinterTest, FloatsThatAreNotFiniteAreNull) {
    TrafficEntry entry;
    entry.kind = TrafficKind::ClientMessage;
    entry.toName = u"Alice";
    entry.toServer = 1;
    entry.list.AddInt(4242);
    const float floats[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 41.2f, -0.5f};
    for (const float f : floats) entry.list.AddFloat(f);

    const Json printed = PrintedAsJson(entry);
    const Json expected = Json::parse(R"([
        {"label": "entry 1", "type": "float", "value": null},
        {"label": "entry 2", "type": "float", "value": null},
        {"label": "entry 3", "type": "float", "value": null},
        {"label": "entry 4", "type": "float", "value": 41.2},
        {"label": "entry 5", "type": "float", "value": -0.5}])");
    EXPECT_EQ(printed["entries"], expected) << printed;
}

// Text that is not valid UTF-8 must not stop the printer.
TEST(JsonPrinterTest, BrokenUtf16IsReplacedNotFatal) {
    TrafficEntry entry;
    entry.kind = TrafficKind::Sent;
    entry.route = 2;
    entry.fromServer = 1;
    entry.toName = std::u16string(u"Bo") + char16_t(0xD800);  // a lone surrogate
    entry.toServer = 2;
    entry.list.AddInt(135);
    entry.list.AddWideStr(u"Alice");
    const Json printed = PrintedAsJson(entry);
    EXPECT_EQ(printed["from"], Json({{"server", 1}}));
    ASSERT_TRUE(printed["to"]["name"].is_string()) << printed;
    EXPECT_EQ(printed["to"]["name"].get<std::string>().rfind("Bo", 0), 0u);
}

}  // namespace
