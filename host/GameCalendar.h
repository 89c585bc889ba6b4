// The game calendar behind GetGameDateTime: a settable clock that counts
// game days and seconds. The date value is the number of days since
// 1 January 2000 (day 0), the time value the seconds since midnight, both
// whole numbers held in floats (exact up to about 45,000 years).
#pragma once

#include <cstdint>

namespace refhost {

class GameCalendar {
public:
    // Starts at 2000-01-01 00:00:00.
    GameCalendar() = default;

    // Sets the clock; false (and no change) for a date that does not exist
    // in the proleptic Gregorian calendar, a year outside 1 to 9999, or a
    // time outside 0:0:0 to 23:59:59.
    bool Set(int year, int month, int day, int hour, int minute, int second);
    // Moves the clock by a number of seconds, forward or back.
    void Advance(std::int64_t seconds);

    void Get(float& date, float& time) const;

    // Decoding as the kernel offers it. A fraction is rounded down; a
    // value that is not a number or lies outside years 1 to 9999 decodes to
    // all zeros. A time value is taken modulo one day.
    static void DecodeDate(float date, int& year, int& month, int& day);
    static void DecodeTime(float time, int& hour, int& minute, int& second);

    // Days from 2000-01-01 to a civil date (no range check).
    static std::int64_t DaysFromCivil(int year, int month, int day);

private:
    std::int64_t days_ = 0;
    std::int32_t seconds_ = 0;
};

}  // namespace refhost
