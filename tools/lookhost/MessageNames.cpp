#include "MessageNames.h"

namespace {

struct Named {
    int id;
    const char* name;
};

constexpr Named kMessages[] = {
    // client -> server
    {20010, "equipment look request"},
    {20011, "item look request"},
    {150527, "charge buff look request"},
    {150538, "VIP level look request"},
    // between the two players
    {135, "equipment look request"},
    {136, "equipment look answer"},
    {137, "item look request"},
    {138, "item look answer"},
    {1055, "charge buff look request"},
    {1056, "charge buff look answer"},
    {1074, "VIP level look request"},
    // server -> client
    {20500, "equipment look"},
    {20501, "item look"},
    {20502, "item look (second mode)"},
    {101184, "charge buff look"},
    {101191, "VIP level"},
};

}  // namespace

std::string LookMessageName(int id) {
    for (const Named& m : kMessages) {
        if (m.id == id) return m.name;
    }
    return std::string();
}

std::string SysInfoName(const std::string& textId) {
    if (textId == "7910") return "VIP level: player unreachable";
    if (textId == "7920") return "player unreachable";
    if (textId == "7921") return "item not found";
    if (textId == "7922") return "item cannot be described";
    return std::string();
}
