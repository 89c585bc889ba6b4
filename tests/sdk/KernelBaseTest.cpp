/*
 * Checks that a kernel deriving from KernelBase and overriding nothing answers with neutral
 * values. Texts come back empty and non-null, and failed queries leave the caller's list as it
 * was. A refused row insertion returns -1, and the calendar outputs are zeroed. Each test builds
 * its own BareKernel, so the tests share no state.
 */
#include "KernelBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "CVarList.h"

// Fails to compile as soon as IKernel gains an operation the base leaves out.
static_assert(!std::is_abstract<KernelBase>::value, "KernelBase must define every IKernel operation");

namespace {

// A host kernel that has nothing of its own.
class BareKernel : public KernelBase {};

TEST(KernelBase, TextResultsAreEmptyAndNeverNull)
{
    BareKernel kernel;
    const ObjectId id(1, 2);
    // A module copies kernel texts straight into strings: null would crash it.
    struct Case {
        const char* operation;
        // Each call returns its text as const void*, so narrow and wide operations fit one table;
        // wide tells the loop which character type to read back.
        std::function<const void*()> call;
        bool wide;
    };
    const Case cases[] = {
        {"QueryAttrString", [&] { return kernel.QueryAttrString(id, "Name"); }, false},
        {"QueryAttrWideStr", [&] { return kernel.QueryAttrWideStr(id, "Name"); }, true},
        {"GetScriptArgString", [&] { return kernel.GetScriptArgString(nullptr, 1); }, false},
        {"GetScriptArgWideStr", [&] { return kernel.GetScriptArgWideStr(nullptr, 1); }, true},
        {"GetResourcePath", [&] { return kernel.GetResourcePath(); }, false},
        {"QueryDataString", [&] { return kernel.QueryDataString(id, "x"); }, false},
        {"QueryDataWideStr", [&] { return kernel.QueryDataWideStr(id, "x"); }, true},
        {"QueryRecordString", [&] { return kernel.QueryRecordString(id, "r", 0, 0); }, false},
        {"QueryRecordWideStr", [&] { return kernel.QueryRecordWideStr(id, "r", 0, 0); }, true},
    };
    for (const Case& c : cases) {
        // Failure messages name the operation, since every case goes through the same assertions.
        SCOPED_TRACE(c.operation);
        const void* text = c.call();
        // ASSERT ends the whole test here, so a null result is never dereferenced below.
        ASSERT_NE(text, nullptr);
        if (c.wide) {
            EXPECT_EQ(*static_cast<const char16_t*>(text), u'\0');
        } else {
            EXPECT_EQ(*static_cast<const char*>(text), '\0');
        }
    }
}

TEST(KernelBase, RefusalsLeaveTheCallersListAndSignalFailure)
{
    BareKernel kernel;
    const ObjectId id(1, 2);
    CVarList list;
    // The list holds one element beforehand, so a refusal that cleared or appended to it would
    // change the count and value checked below.
    list.AddInt(7);

    EXPECT_EQ(kernel.QueryPlayerRecord(u"Bob", list), 0);
    EXPECT_FALSE(kernel.GetAttrList(id, list));
    EXPECT_FALSE(kernel.GetDataList(id, list));
    EXPECT_FALSE(kernel.GetRecordList(id, list));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetInt(0), 7);
    // 0 is a valid row index: a refused insertion must say -1.
    EXPECT_EQ(kernel.AddRecordRow(id, "r", -1), -1);
}

TEST(KernelBase, CalendarWritesEveryOutput)
{
    BareKernel kernel;
    // Outputs start at -1, so one the method leaves unwritten fails the comparison with 0.
    float date = -1.0f, time = -1.0f;
    kernel.GetGameDateTime(date, time);
    EXPECT_EQ(date, 0.0f);
    EXPECT_EQ(time, 0.0f);

    int a = -1, b = -1, c = -1;
    kernel.DecodeGameDate(100.0f, a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
    // Reset so that DecodeGameTime's writes are checked apart from DecodeGameDate's.
    a = b = c = -1;
    kernel.DecodeGameTime(100.0f, a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
}

}  // namespace
