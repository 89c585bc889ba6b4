// The look service's protocol: ids of the custom messages a game client sends
// and receives, of the player messages between the two sides of a look (each
// arrives at its receiver as a "player" class event of the same number), and
// of the system-information texts shown to the asker.
//
// Clients and other servers know these numbers: they never change. Every
// message is a variant list whose entry 0 is its id.
#pragma once

namespace look {

// --- client to server (custom messages); entry 1 is the looked player's name
constexpr int kClientLookEquips = 20010;
constexpr int kClientLookItem = 20011;  // entry 2: the item's "WorldUID" text
constexpr int kClientLookBuff = 150527;
constexpr int kClientLookVip = 150538;

// --- server to the asker's client
constexpr int kClientShowEquips = 20500;     // name, snapshot, item descriptions
constexpr int kClientShowItem = 20501;       // name, item text (answer mode 0)
constexpr int kClientShowItemMode1 = 20502;  // the same, for answer mode 1
constexpr int kClientShowBuff = 101184;      // name, then the whole buff answer
constexpr int kClientShowVip = 101191;       // the looked player's VIP level

// --- between the two players; entry 1 is the sender's name
constexpr int kAskEquips = 135;
constexpr int kAnswerEquips = 136;
constexpr int kAskItem = 137;
constexpr int kAnswerItem = 138;
constexpr int kAskBuff = 1055;
constexpr int kAnswerBuff = 1056;
constexpr int kAskVip = 1074;  // answered straight to the asker's client

// --- system information to the asker, all of this kind; argument 0 is a
// player's name
constexpr int kSysInfoKind = 2;
constexpr const char* kInfoVipUnreachable = "7910";
constexpr const char* kInfoUnreachable = "7920";
constexpr const char* kInfoItemNotFound = "7921";
constexpr const char* kInfoItemNotDescribed = "7922";

}  // namespace look
