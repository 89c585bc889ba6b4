// A table of named typed values, as every object's properties and data
// entries are kept: found by name however many there are, in a copy too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/GameObject.h"

using namespace refhost;

namespace {

std::string NameOf(int n) {
    // Names of many lengths, some the prefix of another.
    return n % 3 == 0 ? "P" + std::to_string(n) : "Property" + std::to_string(n) + std::string(n % 7, 'x');
}

TEST(ValueTable, EveryNameIsFoundAsTheTableGrowsAndInACopy) {
    ValueTable table;
    std::vector<std::string> names;
    for (int n = 0; n < 70; ++n) {
        names.push_back(NameOf(n));
        ASSERT_TRUE(table.Add(names.back(), kTypeInt)) << names.back();
        ASSERT_TRUE(table.Set(names.back().c_str(), TypedValue::Int(n)));
        for (int k = 0; k <= n; ++k) {
            const Property* found = table.Find(names[static_cast<std::size_t>(k)].c_str());
            ASSERT_NE(found, nullptr) << "after " << n << " names, " << names[static_cast<std::size_t>(k)];
            ASSERT_EQ(found->value.intValue, k);
        }
    }
    const ValueTable copy = table;
    table.Set(names[5].c_str(), TypedValue::Int(-1));
    for (int n = 0; n < 70; ++n) {
        const Property* found = copy.Find(names[static_cast<std::size_t>(n)].c_str());
        ASSERT_NE(found, nullptr) << names[static_cast<std::size_t>(n)];
        EXPECT_EQ(found->value.intValue, n);
        EXPECT_EQ(&copy.Entries()[static_cast<std::size_t>(n)], found);
    }
    EXPECT_EQ(table.Find(names[5].c_str())->value.intValue, -1);
}

TEST(ValueTable, UnknownNamesAndRefusedAddsFindNothing) {
    ValueTable table;
    EXPECT_EQ(table.Find("Level"), nullptr);  // empty table
    ASSERT_TRUE(table.Add("Level", kTypeInt));
    ASSERT_TRUE(table.Add("Name", kTypeWideStr));
    for (const char* missing : {"Leve", "Levels", "level", "", "Nam", "NameX"}) {
        EXPECT_EQ(table.Find(missing), nullptr) << missing;
    }
    EXPECT_EQ(table.Find(nullptr), nullptr);
    EXPECT_FALSE(table.Add("Level", kTypeInt));  // taken
    EXPECT_FALSE(table.Add("", kTypeInt));
    EXPECT_FALSE(table.Add("Weight", 9));  // no such type
    EXPECT_EQ(table.Find("Weight"), nullptr);
    EXPECT_EQ(table.Size(), 2u);
    EXPECT_FALSE(table.Set("Level", TypedValue::Float(1.5f)));  // another type
    EXPECT_FALSE(table.Set("Nobody", TypedValue::Int(1)));
    EXPECT_EQ(table.Find("Name")->name, "Name");
}

}  // namespace
