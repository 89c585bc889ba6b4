// The key layout of a Redis world: every player name gives a valid hash tag
// of its own. Needs no redis-server.
#include "host/redis/WorldKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace refhost {
namespace {

// The part of a key Redis Cluster hashes: between the first '{' and the
// first '}' after it, when that is not empty; else the whole key.
std::string HashedPart(const std::string& key) {
    const std::size_t open = key.find('{');
    if (open == std::string::npos) return key;
    const std::size_t close = key.find('}', open + 1);
    if (close == std::string::npos || close == open + 1) return key;
    return key.substr(open + 1, close - open - 1);
}

struct NameCase {
    const char* what;
    std::u16string name;
    std::string encoded;
};

const NameCase kNames[] = {
    {"plain", u"Bob", "Bob"},
    {"braces", u"{Bob}", "%7BBob%7D"},
    {"closing brace first", u"}{", "%7D%7B"},
    {"colons", u"a:b:mail", "a:b:mail"},
    {"percent", u"100%", "100%25"},
    {"an escape written out", u"%7B", "%257B"},
    {"a surrogate escape written out", u"%uD800", "%25uD800"},
    {"two-byte UTF-8", u"Zo\u00EB", "Zo\xC3\xAB"},
    {"CJK", u"\u674E\u56DB", "\xE6\x9D\x8E\xE5\x9B\x9B"},
    {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
    {"lone high surrogate", std::u16string(u"x") + char16_t(0xD800) + u"y", "x%uD800y"},
    {"lone low surrogate", std::u16string(u"a") + char16_t(0xDC00), "a%uDC00"},
    {"pair in the wrong order", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, "%uDC00%uD800"},
    {"space and control", u"a b\u0001", "a b\x01"},
};

TEST(WorldKeysTest, NamesAreEncodedAsUtf8WithBracesPercentAndLoneSurrogatesEscaped) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.encoded, WorldKeys::EncodeName(c.name));
    }
}

TEST(WorldKeysTest, EveryKeyOfAPlayerHashesExactlyTheEncodedName) {
    const WorldKeys keys("game7");
    std::set<std::string> seen;
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.what);
        for (const std::string& key : {keys.Record(c.name), keys.Presence(c.name), keys.Data(c.name),
                                       keys.Mail(c.name), keys.Seen(c.name), keys.Client(c.name)}) {
            EXPECT_EQ(0u, key.rfind("game7:{", 0)) << key;
            EXPECT_EQ(c.encoded, HashedPart(key)) << key;
            EXPECT_TRUE(seen.insert(key).second) << "two names share the key " << key;
        }
    }
}

TEST(WorldKeysTest, ServerKeysAndPlayerKeysNeverMeet) {
    const WorldKeys keys("w");
    EXPECT_EQ("w:server:2:inbox", keys.Inbox(2));
    EXPECT_EQ("w:server:12:lease", keys.Lease(12));
    EXPECT_EQ("w:records", keys.RecordCounter());
    // A player named like a server key still gets a key of its own.
    EXPECT_EQ("w:{server:2}:mail", keys.Mail(u"server:2"));
    EXPECT_NE(keys.Inbox(2), keys.Mail(u"server:2:inbox"));
}

TEST(WorldKeysTest, APrefixWithABraceOrNothingIsRefused) {
    struct Case {
        std::string prefix;
        bool valid;
    };
    for (const Case& c : {Case{"look", true}, Case{"a:b c", true}, Case{"", false}, Case{"{look}", false},
                          Case{"lo}ok", false}}) {
        SCOPED_TRACE(c.prefix);
        std::string why;
        EXPECT_EQ(c.valid, WorldKeys::IsValidPrefix(c.prefix, why));
        EXPECT_EQ(c.valid, why.empty()) << why;
    }
}

}  // namespace
}  // namespace refhost
