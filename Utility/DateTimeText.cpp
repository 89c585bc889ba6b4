#include "DateTimeText.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

struct DateTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A local broken-down time, daylight saving time not in force. False when the
// year or month cannot be held in the C calendar's fields (tm_year counts
// from 1900, tm_mon from 0).
bool ToBrokenDown(const DateTime& t, std::tm& broken) {
    constexpr int kMin = std::numeric_limits<int>::min();
    if (t.year < kMin + 1900 || t.month == kMin) {
        return false;
    }
    broken = std::tm{};
    broken.tm_year = t.year - 1900;
    broken.tm_mon = t.month - 1;
    broken.tm_mday = t.day;
    broken.tm_hour = t.hour;
    broken.tm_min = t.minute;
    broken.tm_sec = t.second;
    broken.tm_isdst = 0;
    return true;
}

// Local calendar seconds, daylight saving time not in force. Times before the
// epoch are not calendar seconds: they give -1, as a failed mktime does.
std::int64_t ToCalendarSeconds(const DateTime& t) {
    std::tm broken{};
    if (!ToBrokenDown(t, broken)) {
        return -1;
    }
    const std::time_t seconds = std::mktime(&broken);
    return seconds < 0 ? -1 : static_cast<std::int64_t>(seconds);
}

DateTime ReadGameCalendar(IKernel* kernel, bool dateOnly) {
    float date = 0.0f;
    float time = 0.0f;
    kernel->GetGameDateTime(date, time);
    DateTime t;
    kernel->DecodeGameDate(date, t.year, t.month, t.day);
    if (!dateOnly) {
        kernel->DecodeGameTime(time, t.hour, t.minute, t.second);
    }
    return t;
}

}  // namespace

std::int64_t ParseDateTime(const char* text) {
    DateTime t;
    if (text != nullptr && std::strlen(text) > 6) {
        std::sscanf(text, "%d-%d-%d %d:%d:%d", &t.year, &t.month, &t.day, &t.hour, &t.minute,
                    &t.second);
    }
    return ToCalendarSeconds(t);
}

std::int32_t ParseClock(const char* text) {
    // Shorter than "h:m" is no clock text.
    if (text == nullptr || std::strlen(text) < 3) {
        return 0;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::sscanf(text, "%d:%d:%d", &hour, &minute, &second);
    // Computed wide and wrapped, so absurd fields cannot overflow.
    const std::int64_t total = (static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(total)));
}

std::int64_t GetGameTime(IKernel* kernel, bool dateOnly) {
    return ToCalendarSeconds(ReadGameCalendar(kernel, dateOnly));
}

void GetGameTimeParts(IKernel* kernel, int& year, int& month, int& day, int& hour, int& minute,
                      int& second) {
    float date = 0.0f;
    float time = 0.0f;
    kernel->GetGameDateTime(date, time);
    kernel->DecodeGameDate(date, year, month, day);
    kernel->DecodeGameTime(time, hour, minute, second);
}

std::string FormatGameTime(IKernel* kernel, bool dateOnly) {
    const DateTime t = ReadGameCalendar(kernel, dateOnly);
    char text[96];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

std::string FormatNextGameDate(IKernel* kernel) {
    const DateTime today = ReadGameCalendar(kernel, true);
    std::tm broken{};
    if (!ToBrokenDown(today, broken)) {
        return std::string();
    }
    // mktime leaves tm_wday alone when the time cannot be represented; its -1
    // alone would also be a valid time.
    broken.tm_wday = -1;
    const std::time_t midnight = std::mktime(&broken);
    if (broken.tm_wday < 0) {
        return std::string();
    }
    const std::time_t next = midnight + 86400;
    std::tm nextDay{};
    if (localtime_r(&next, &nextDay) == nullptr) {
        return std::string();
    }
    // The year after the largest int year is still written in full.
    char text[64];
    std::snprintf(text, sizeof text, "%lld-%d-%d", static_cast<long long>(nextDay.tm_year) + 1900,
                  nextDay.tm_mon + 1, nextDay.tm_mday);
    return text;
}
