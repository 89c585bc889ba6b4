/*
 * Keeps the game clock as a whole-day count relative to 2000-01-01 plus the seconds into that day.
 * Civil dates are converted to and from that count with 400-year era arithmetic on years that
 * start on 1 March. Set validates and stores, Advance moves by signed seconds while keeping the
 * seconds within one day, and Get hands both out as floats that DecodeDate and DecodeTime turn
 * back into fields.
 */
#include "host/GameCalendar.h"

#include <cmath>

namespace refhost {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// 2000-01-01 counted from 0000-03-01 in the era arithmetic below.
constexpr std::int64_t kEpochShift = 730425;

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Day count since 0000-03-01 of a civil date (years in 400-year eras).
std::int64_t DaysSinceMarchZero(std::int64_t year, int month, int day) {
    // January and February count as the last months of the previous year, so the leap day falls at
    // the end of the counted year.
    year -= month <= 2 ? 1 : 0;
    // This is floor division for negative years: year -1 gives era -1, not 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // Maps March through February to 0 through 11 with 153/5-day months: March gives (0 + 2) / 5 =
    // 0, April (153 + 2) / 5 = 31.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    // Adds a leap day every 4 years, minus one every 100, within the era; the 400-year day is
    // carried by the era's 146097 days.
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra;
}

}  // namespace

std::int64_t GameCalendar::DaysFromCivil(int year, int month, int day) {
    // Shifting by kEpochShift makes 2000-01-01 day 0, with earlier dates negative.
    return DaysSinceMarchZero(year, month, day) - kEpochShift;
}

bool GameCalendar::Set(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return false;
    }
    days_ = DaysFromCivil(year, month, day);
    // For 13:05:30 this gives (780 + 5) * 60 + 30 = 47130.
    seconds_ = (hour * 60 + minute) * 60 + second;
    return true;
}

void GameCalendar::Advance(std::int64_t seconds) {
    // Splits the step into whole days and a remainder within one day. Truncating division gives
    // the remainder the step's sign, so one carry corrects it; seconds_ 100 and a step of -200
    // give total -100, which becomes 86300 on the previous day.
    std::int64_t total = static_cast<std::int64_t>(seconds_) + seconds % kSecondsPerDay;
    std::int64_t days = days_ + seconds / kSecondsPerDay;
    if (total < 0) {
        total += kSecondsPerDay;
        --days;
    } else if (total >= kSecondsPerDay) {
        total -= kSecondsPerDay;
        ++days;
    }
    days_ = days;
    seconds_ = static_cast<std::int32_t>(total);
}

void GameCalendar::Get(float& date, float& time) const {
    // Both values fit a float's 24-bit significand exactly: days stay within about 3.7 million
    // either side of 2000 for years 1 to 9999, and seconds stay below 86400.
    date = static_cast<float>(days_);
    time = static_cast<float>(seconds_);
}

void GameCalendar::DecodeDate(float date, int& year, int& month, int& day) {
    year = month = day = 0;
    // The bounds are the days of 0001-01-01 and 9999-12-31, computed once; a date outside them
    // leaves every field 0.
    static const double kFirst = static_cast<double>(DaysFromCivil(1, 1, 1));
    static const double kLast = static_cast<double>(DaysFromCivil(9999, 12, 31));
    const double whole = std::floor(static_cast<double>(date));
    if (!(whole >= kFirst && whole <= kLast)) return;  // also rejects NaN
    // Civil date from a day count (inverse of DaysSinceMarchZero).
    const std::int64_t z = static_cast<std::int64_t>(whole) + kEpochShift;
    // This floor division inverts the era step of DaysSinceMarchZero.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // Month indexes 0 to 9 are March to December, and 10 and 11 are January and February, which
    // then belong to the next year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

void GameCalendar::DecodeTime(float time, int& hour, int& minute, int& second) {
    hour = minute = second = 0;
    const double whole = std::floor(static_cast<double>(time));
    if (!std::isfinite(whole)) return;
    std::int64_t seconds =
        static_cast<std::int64_t>(std::fmod(whole, static_cast<double>(kSecondsPerDay)));
    // fmod keeps the sign of its argument, so a negative time wraps into the day: -1 becomes
    // 86399, which is 23:59:59.
    if (seconds < 0) seconds += kSecondsPerDay;
    hour = static_cast<int>(seconds / 3600);
    minute = static_cast<int>(seconds / 60 % 60);
    second = static_cast<int>(seconds % 60);
}

}  // namespace refhost
