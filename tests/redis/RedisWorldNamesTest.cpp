// Players whose names hold what keys are made of (braces, colons, '%') or
// lie outside ASCII: their looks, mailboxes, saved objects and presences
// work like anybody's, under keys of their own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RedisWorldFixture.h"

namespace redistest {
namespace {

const std::u16string kOddNames[] = {
    u"{Bob}", u"}{", u"a:b", u"100%", u"%7B", u"Zo\u00EB", u"\u674E\u56DB", u"\U0001F600",
    std::u16string(u"x") + char16_t(0xD800),  // an unpaired surrogate
};

class RedisWorldNamesTest : public RedisWorldTest {};

TEST_F(RedisWorldNamesTest, PlayersWithOddNamesAreLookedAtOnlineStoredForAndMoved) {
    RedisWorld& one = AddServer(1);
    RedisWorld& two = AddServer(2);
    AddPlayer(one, u"Alice");
    for (const std::u16string& name : kOddNames) AddPlayer(two, name);
    RedisPlayerClient alice = Client(u"Alice");

    for (const std::u16string& name : kOddNames) {
        SCOPED_TRACE(refhost::WideToUtf8(name));
        const std::string expected = "[20500, w\"" + refhost::WideToUtf8(name) + "\"";
        const std::string online = Ask(alice, Request(20010, name));
        EXPECT_EQ(0u, online.rfind(expected, 0)) << online;
        EXPECT_EQ(1, Integer({"EXISTS", "look:{" + refhost::WorldKeys::EncodeName(name) + "}:data"}));

        ASSERT_TRUE(two.Logout(name));
        std::string request, error;
        ASSERT_TRUE(alice.Send(Request(20010, name), request, error)) << error;
        ASSERT_TRUE(PumpUntil([&] { return Integer({"XLEN", keys.Mail(name)}) == 1; }, "stored"));
        ASSERT_FALSE(one.Login(name, error).IsNull()) << error;
        std::vector<ClientDelivery> read;
        std::string answer;
        ASSERT_TRUE(PumpUntil(
            [&] {
                alice.Read(std::chrono::milliseconds(0), read, error);
                for (const ClientDelivery& delivery : read) answer = Show(delivery.envelope);
                return !answer.empty();
            },
            "the stored look's answer"));
        EXPECT_EQ(0u, answer.rfind(expected, 0)) << answer;
    }
    // Each name's keys, found by its tag alone, are the five a player has
    // here (the mailbox stays, empty): nothing of one name is under another.
    for (const std::u16string& name : kOddNames) {
        SCOPED_TRACE(refhost::WideToUtf8(name));
        const std::string tag = "look:{" + refhost::WorldKeys::EncodeName(name) + "}:";
        const RedisResult found = Command({"KEYS", tag + "*"});
        ASSERT_TRUE(found);
        std::vector<std::string> kinds;
        for (const RedisReply& key : found.reply.elements) kinds.push_back(key.text.substr(tag.size()));
        EXPECT_THAT(kinds, ::testing::UnorderedElementsAre("record", "presence", "data", "mail", "seen"));
    }
}

TEST_F(RedisWorldNamesTest, ARestartedServerFindsThePlayersWithOddNamesItsCrashedRunLeftOnline) {
    RedisWorld& two = AddServer(2);
    for (const std::u16string& name : kOddNames) AddPlayer(two, name);
    Crash(2);
    AddServer(2);
    for (const std::u16string& name : kOddNames) {
        SCOPED_TRACE(refhost::WideToUtf8(name));
        EXPECT_EQ(0, Integer({"EXISTS", keys.Presence(name)}));
    }
}

}  // namespace
}  // namespace redistest
