// Date and clock texts, and the host's game calendar read as calendar
// seconds and as text: raw texts, texts written from chosen fields (any
// values, out-of-range ones included, cut after any field) and a game clock
// set to a chosen date and moved by any number of seconds.
//
// Checked beyond "no crash": a date text reads as the seconds that a civil
// day count gives for the same fields (normalised the way mktime does, in a
// zone with summer time that must be ignored), -1 before 1970; a clock text
// reads as (hour * 60 + minute) * 60 + second wrapped to 32 bits; the game
// calendar's parts, texts and seconds agree with each other, and the next
// game date is one civil day after the current one.
#include <fuzzer/FuzzedDataProvider.h>

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "DateTimeText.h"
#include "FuzzSupport.h"
#include "host/GameCalendar.h"
#include "host/Server.h"

using namespace refhost;  // the reference host drives the units under test

namespace {

// Central European rules: standard time UTC+1, summer time from the last
// Sunday of March. The texts are read as standard time all year.
constexpr const char* kZone = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr std::int64_t kZoneOffset = 3600;
constexpr std::int64_t kDay = 86400;

struct Fields {
    std::int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of the fields' date, with months and days outside
// their ranges carried into the year and month as mktime does.
std::int64_t CivilDays(const Fields& f) {
    const std::int64_t months = f.year * 12 + (f.month - 1);
    const std::int64_t year = FloorDiv(months, 12);
    const int month = static_cast<int>(months - year * 12 + 1);
    return GameCalendar::DaysFromCivil(static_cast<int>(year), month, 1) -
           GameCalendar::DaysFromCivil(1970, 1, 1) + (f.day - 1);
}

// Calendar seconds of the fields read as local standard time; -1 before 1970.
std::int64_t ExpectedSeconds(const Fields& f) {
    const std::int64_t seconds =
        CivilDays(f) * kDay + f.hour * 3600 + f.minute * 60 + f.second - kZoneOffset;
    return seconds < 0 ? -1 : seconds;
}

std::string DateText(const Fields& f, int count) {
    const std::int64_t values[] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
    const char* const separators[] = {"", "-", "-", " ", ":", ":"};
    std::string text;
    for (int i = 0; i < count; ++i) text += separators[i] + std::to_string(values[i]);
    return text;
}

// A field value: mostly near its range, sometimes far outside it.
std::int64_t PickField(FuzzedDataProvider& input, std::int64_t low, std::int64_t high) {
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: return input.ConsumeIntegralInRange<std::int64_t>(low, high);
        case 1: return input.ConsumeIntegralInRange<std::int64_t>(-2 * high, 2 * high);
        case 2: return input.ConsumeIntegralInRange<std::int64_t>(-1000000, 1000000);
        default: return input.ConsumeIntegralInRange<std::int64_t>(-10000000, 10000000);
    }
}

void CheckDateText(FuzzedDataProvider& input) {
    Fields f;
    f.year = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::int64_t>(1960, 2100)
                                 : input.ConsumeIntegralInRange<std::int64_t>(-1000000, 1000000);
    f.month = PickField(input, 1, 12);
    f.day = PickField(input, 1, 31);
    f.hour = PickField(input, 0, 23);
    f.minute = PickField(input, 0, 59);
    f.second = PickField(input, 0, 59);
    const int count = input.ConsumeIntegralInRange(0, 6);
    const std::string text = DateText(f, count);

    // The text gives the fields it holds, the rest are 0; up to 6 characters
    // it gives none.
    Fields read;
    if (text.size() > 6) {
        std::int64_t* const targets[] = {&read.year,   &read.month,  &read.day,
                                         &read.hour, &read.minute, &read.second};
        const std::int64_t values[] = {f.year, f.month, f.day, f.hour, f.minute, f.second};
        for (int i = 0; i < count; ++i) *targets[i] = values[i];
    }
    const std::int64_t seconds = ParseDateTime(text.c_str());
    if (seconds != ExpectedSeconds(read)) {
        std::fprintf(stderr, "date text \"%s\": %" PRId64 ", expected %" PRId64 "\n", text.c_str(),
                     seconds, ExpectedSeconds(read));
    }
    FUZZ_CHECK(seconds == ExpectedSeconds(read), "date text read as its civil seconds");
    if (count == 6) {
        // Whatever follows the last field is not read.
        FUZZ_CHECK(ParseDateTime((text + " x:1").c_str()) == seconds, "text after the seconds");
    }
}

void CheckClockText(FuzzedDataProvider& input) {
    const std::int64_t values[] = {input.ConsumeIntegral<std::int32_t>(),
                                   input.ConsumeIntegral<std::int32_t>(),
                                   input.ConsumeIntegral<std::int32_t>()};
    const int count = input.ConsumeIntegralInRange(1, 3);
    std::int64_t fields[3] = {0, 0, 0};
    std::string text = std::to_string(values[0]);
    for (int i = 1; i < count; ++i) text += ":" + std::to_string(values[i]);
    // Shorter than "h:m" is no clock text.
    if (text.size() >= 3) {
        for (int i = 0; i < count; ++i) fields[i] = values[i];
    }
    const std::int64_t total = (fields[0] * 60 + fields[1]) * 60 + fields[2];
    const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
    FUZZ_CHECK(ParseClock(text.c_str()) == expected, "clock text read as its seconds, wrapped");
}

void CheckGameCalendar(FuzzedDataProvider& input) {
    Server server;
    const int year = input.ConsumeIntegralInRange(1, 9999);
    const int month = input.ConsumeIntegralInRange(1, 12);
    const int day = input.ConsumeIntegralInRange(1, 31);
    const int hour = input.ConsumeIntegralInRange(0, 23);
    const int minute = input.ConsumeIntegralInRange(0, 59);
    const int second = input.ConsumeIntegralInRange(0, 59);
    const bool set = server.Calendar().Set(year, month, day, hour, minute, second);
    std::int64_t advance = 0;
    switch (input.ConsumeIntegralInRange(0, 3)) {
        case 0: break;
        case 1: advance = input.ConsumeIntegralInRange<std::int64_t>(-3 * kDay, 3 * kDay); break;
        case 2: advance = input.ConsumeIntegralInRange<std::int64_t>(-kDay * 4000000, kDay * 4000000); break;
        default: advance = input.ConsumeIntegral<std::int64_t>(); break;
    }
    server.Calendar().Advance(advance);

    Fields now;
    int parts[6] = {-9, -9, -9, -9, -9, -9};
    GetGameTimeParts(&server, parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    now.year = parts[0];
    now.month = parts[1];
    now.day = parts[2];
    now.hour = parts[3];
    now.minute = parts[4];
    now.second = parts[5];
    if (set && advance == 0) {
        FUZZ_CHECK(parts[0] == year && parts[1] == month && parts[2] == day && parts[3] == hour &&
                       parts[4] == minute && parts[5] == second,
                   "the parts of the date the clock was set to");
    }
    Fields midnight = now;
    midnight.hour = midnight.minute = midnight.second = 0;

    const std::string full = FormatGameTime(&server, false);
    const std::string dateOnly = FormatGameTime(&server, true);
    FUZZ_CHECK(full == DateText(now, 6), "game time text in plain decimal");
    FUZZ_CHECK(dateOnly == DateText(midnight, 6), "game date text ends in 0:0:0");

    const std::int64_t seconds = GetGameTime(&server, false);
    const std::int64_t midnightSeconds = GetGameTime(&server, true);
    FUZZ_CHECK(seconds == ExpectedSeconds(now), "game time as civil seconds");
    FUZZ_CHECK(midnightSeconds == ExpectedSeconds(midnight), "game date as civil seconds");
    FUZZ_CHECK(ParseDateTime(full.c_str()) == seconds, "game time text reads back as its seconds");
    FUZZ_CHECK(ParseDateTime(dateOnly.c_str()) == midnightSeconds, "game date text reads back");

    const std::string next = FormatNextGameDate(&server);
    long long nextYear = 0;
    int nextMonth = 0;
    int nextDay = 0;
    char rest = 0;
    FUZZ_CHECK(std::sscanf(next.c_str(), "%lld-%d-%d%c", &nextYear, &nextMonth, &nextDay, &rest) == 3,
               "next game date is year-month-day");
    FUZZ_CHECK(nextMonth >= 1 && nextMonth <= 12 && nextDay >= 1 && nextDay <= 31, "next date in range");
    Fields tomorrow;
    tomorrow.year = nextYear;
    tomorrow.month = nextMonth;
    tomorrow.day = nextDay;
    FUZZ_CHECK(CivilDays(tomorrow) == CivilDays(now) + 1, "next game date is the day after");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", kZone, 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Raw texts: read without harm whatever they hold.
    const std::string text = input.ConsumeRandomLengthString(64);
    FUZZ_CHECK(ParseDateTime(text.c_str()) >= -1, "calendar seconds or -1");
    (void)ParseClock(text.c_str());

    CheckDateText(input);
    CheckClockText(input);
    CheckGameCalendar(input);
    return 0;
}
