/*
 * Maps look message ids and system information text ids to readable names by a linear search over
 * two constant tables, returning the first match. An id in neither table gives an empty string.
 */
#include "MessageNames.h"

#include "look/LookProtocol.h"

namespace {

struct Named {
    int id;
    const char* name;
};

// A client request and the matching request between the players share one name (both equipment
// look ids read "equipment look request"), so a name alone does not tell which hop a message was
// on.
constexpr Named kMessages[] = {
    // client -> server
    {look::kClientLookEquips, "equipment look request"},
    {look::kClientLookItem, "item look request"},
    {look::kClientLookBuff, "charge buff look request"},
    {look::kClientLookVip, "VIP level look request"},
    // between the two players
    {look::kAskEquips, "equipment look request"},
    {look::kAnswerEquips, "equipment look answer"},
    {look::kAskItem, "item look request"},
    {look::kAnswerItem, "item look answer"},
    {look::kAskBuff, "charge buff look request"},
    {look::kAnswerBuff, "charge buff look answer"},
    {look::kAskVip, "VIP level look request"},
    // server -> client
    {look::kClientShowEquips, "equipment look"},
    {look::kClientShowItem, "item look"},
    {look::kClientShowItemMode1, "item look (second mode)"},
    {look::kClientShowBuff, "charge buff look"},
    {look::kClientShowVip, "VIP level"},
};

struct NamedInfo {
    const char* textId;
    const char* name;
};

constexpr NamedInfo kInfos[] = {
    {look::kInfoVipUnreachable, "VIP level: player unreachable"},
    {look::kInfoUnreachable, "player unreachable"},
    {look::kInfoItemNotFound, "item not found"},
    {look::kInfoItemNotDescribed, "item cannot be described"},
};

}  // namespace

// If two constants had the same value, the earlier table entry would name both.
std::string LookMessageName(int id) {
    for (const Named& m : kMessages) {
        if (m.id == id) return m.name;
    }
    return std::string();
}

// The std::string to const char* comparison compares contents, so any string equal to a table text
// matches, wherever it was built.
std::string SysInfoName(const std::string& textId) {
    for (const NamedInfo& info : kInfos) {
        if (textId == info.textId) return info.name;
    }
    return std::string();
}
