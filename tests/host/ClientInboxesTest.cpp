// The client inboxes of a world: what each client received, kept by name.
#include <gtest/gtest.h>

#include <vector>

#include "CVarList.h"
#include "host/ClientInboxes.h"

using namespace refhost;

namespace {

CVarList Message(int id) {
    CVarList list;
    list.AddInt(id);
    return list;
}

TEST(ClientInboxes, ClearEmptiesEveryInboxAndTheyFillAgain) {
    ClientInboxes inboxes;
    inboxes.AddMessage(u"Alice", Message(20500));
    inboxes.AddMessage(u"Alice", Message(20501));
    SysInfoMessage info;
    info.kind = 2;
    info.textId = "7920";
    inboxes.AddSysInfo(u"Bob", info);

    // A reader holding an inbox across Clear sees it empty, then refilled.
    const std::vector<CVarList>& alice = inboxes.Messages(u"Alice");
    const std::vector<SysInfoMessage>& bob = inboxes.SysInfo(u"Bob");
    inboxes.Clear();
    EXPECT_TRUE(alice.empty());
    EXPECT_TRUE(bob.empty());
    EXPECT_TRUE(inboxes.Messages(u"Alice").empty());
    EXPECT_TRUE(inboxes.Messages(u"Carol").empty());

    inboxes.AddMessage(u"Alice", Message(101184));
    ASSERT_EQ(alice.size(), 1u);
    EXPECT_EQ(alice[0].GetInt(0), 101184);
    EXPECT_TRUE(inboxes.SysInfo(u"Alice").empty());
    EXPECT_TRUE(inboxes.Messages(u"Bob").empty());
}

}  // namespace
