#include "DateTimeText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "StubKernel.h"

namespace {

// Runs each test in a fixed time zone and restores the process's own after.
class DateTimeZone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (hadZone_) saved_ = tz;
        UseZone("UTC0");
    }
    void TearDown() override {
        if (hadZone_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void UseZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    bool hadZone_ = false;
    std::string saved_;
};

using DateTimeTextParse = DateTimeZone;

TEST_F(DateTimeTextParse, DateTimeTexts) {
    const struct {
        const char* text;
        long long seconds;
    } cases[] = {
        {"2011-11-09 14:05:00", 1320847500},
        {"2011-11-09 14:05", 1320847500},      // missing seconds are 0
        {"2011-1-9", 1294531200},              // 8 characters: midnight
        {"2011-11-09", 1320796800},
        {"2011-13-01 00:00:00", 1325376000},   // normalised to 2012-01-01
        {"2011-11-09 24:00:00", 1320883200},   // normalised to the next day
        {"1970-01-01 00:00:00", 0},
        {"1-2-3", -1},                         // too short: the all-zero date, before 1970
        {"", -1},
        {nullptr, -1},
        {"tomorrow", -1},                      // no numbers: the all-zero date
        {"1969-12-31 00:00:00", -1},           // before 1970
        // Years and months past what the C calendar can hold are no time.
        {"-2147483648-1-1 0:0:0", -1},
        {"2011--2147483648-1 0:0:0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDateTime(c.text), c.seconds) << (c.text ? c.text : "(null)");
    }
}

TEST_F(DateTimeTextParse, DaylightSavingIsNotInForce) {
    // Central European rules: summer time from the last Sunday of March.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // 12:00 read as standard time (UTC+1) is 11:00 UTC, also in July.
    EXPECT_EQ(ParseDateTime("2011-07-01 12:00:00"), 1309518000);
    EXPECT_EQ(ParseDateTime("2011-01-01 12:00:00"), 1293879600);
}

TEST(DateTimeTextClock, ClockTexts) {
    const struct {
        const char* text;
        int seconds;
    } cases[] = {
        {"1:2", 3720},     {"1:2:3", 3723},   {"10:30", 37800},  {"23:59:59", 86399},
        {"25:99:99", 96039},                  // fields are not held to their range
        {"12", 0},         {"123", 442800},   {"", 0},           {nullptr, 0},
        {"abcd", 0},       {"-1:00", -3600},  {"0012", 43200},   // "0012" reads as hour 12
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseClock(c.text), c.seconds) << (c.text ? c.text : "(null)");
    }
}

// A game calendar that hands out two marker values and decodes only those.
class CalendarKernel : public StubKernel {
public:
    int year = 2011, month = 11, day = 9, hour = 14, minute = 5, second = 7;

    void GetGameDateTime(float& date, float& time) override {
        date = kDate;
        time = kTime;
    }
    void DecodeGameDate(float date, int& y, int& m, int& d) override {
        ASSERT_EQ(date, kDate);
        y = year;
        m = month;
        d = day;
    }
    void DecodeGameTime(float time, int& h, int& mi, int& s) override {
        ASSERT_EQ(time, kTime);
        h = hour;
        mi = minute;
        s = second;
    }

private:
    static constexpr float kDate = 4330.0f;
    static constexpr float kTime = 50707.0f;
};

using DateTimeTextGameCalendar = DateTimeZone;

TEST_F(DateTimeTextGameCalendar, PartsSecondsAndText) {
    CalendarKernel kernel;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    GetGameTimeParts(&kernel, y, mo, d, h, mi, s);
    EXPECT_EQ((std::to_string(y) + "-" + std::to_string(mo) + "-" + std::to_string(d) + " " +
               std::to_string(h) + ":" + std::to_string(mi) + ":" + std::to_string(s)),
              "2011-11-9 14:5:7");
    EXPECT_EQ(GetGameTime(&kernel, false), 1320847507);
    EXPECT_EQ(GetGameTime(&kernel, true), 1320796800);
    EXPECT_EQ(FormatGameTime(&kernel, false), "2011-11-9 14:5:7");
    EXPECT_EQ(FormatGameTime(&kernel, true), "2011-11-9 0:0:0");
}

TEST_F(DateTimeTextGameCalendar, NextDate) {
    const struct {
        int year, month, day;
        const char* next;
    } cases[] = {
        {2011, 11, 9, "2011-11-10"}, {2011, 11, 30, "2011-12-1"}, {2011, 12, 31, "2012-1-1"},
        {2012, 2, 28, "2012-2-29"},  {2011, 2, 28, "2011-3-1"},   {1969, 12, 31, "1970-1-1"},
    };
    for (const auto& c : cases) {
        CalendarKernel kernel;
        kernel.year = c.year;
        kernel.month = c.month;
        kernel.day = c.day;
        EXPECT_EQ(FormatNextGameDate(&kernel), c.next);
    }
    // Years and months past the C calendar's int fields: no time and no next
    // date; the year after the largest one is still written in full.
    const struct {
        int year, month, day;
        long long seconds;
        const char* next;
    } extremes[] = {
        {-2147483647 - 1, 1, 1, -1, ""},
        {2011, -2147483647 - 1, 1, -1, ""},
        {2147483647, 12, 31, 67767976233446400, "2147483648-1-1"},
        {2147483647, 2147483647, 1, -1, ""},  // normalised past the largest tm_year
    };
    for (const auto& c : extremes) {
        CalendarKernel kernel;
        kernel.year = c.year;
        kernel.month = c.month;
        kernel.day = c.day;
        EXPECT_EQ(GetGameTime(&kernel, true), c.seconds) << c.year << "-" << c.month;
        EXPECT_EQ(FormatNextGameDate(&kernel), c.next) << c.year << "-" << c.month;
    }
    // Across the change to summer time the next date is still one day on.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    for (const auto& c : {std::make_pair(27, "2011-3-28"), std::make_pair(26, "2011-3-27")}) {
        CalendarKernel kernel;
        kernel.month = 3;
        kernel.day = c.first;
        EXPECT_EQ(FormatNextGameDate(&kernel), c.second);
    }
}

}  // namespace
