// Dates and times as text: wall-clock texts read into calendar seconds, and
// the host's game calendar read, converted and written as text.
#pragma once

#include <cstdint>
#include <string>

#include "IKernel.h"

// "year-month-day hour:minute:second" (fields the text lacks are 0) to local
// calendar seconds, daylight saving time not in force. Texts of 6 characters
// or fewer, and no text, read as the all-zero date. Out-of-range fields are
// normalised; a time before 1970 or not representable gives -1.
std::int64_t ParseDateTime(const char* text);
// "hour:minute:second" (missing fields 0) to seconds since midnight; fields are
// not held to their ranges. Texts shorter than 3 characters ("h:m"),
// and no text, give 0.
std::int32_t ParseClock(const char* text);

// The host's current game date and time as local calendar seconds (-1 before
// 1970); dateOnly takes the time of day as midnight.
std::int64_t GetGameTime(IKernel* kernel, bool dateOnly);
void GetGameTimeParts(IKernel* kernel, int& year, int& month, int& day, int& hour, int& minute,
                      int& second);
// "year-month-day hour:minute:second" in plain decimal ("2011-11-9 0:0:0").
std::string FormatGameTime(IKernel* kernel, bool dateOnly);
// "year-month-day" of the day after the current game date.
std::string FormatNextGameDate(IKernel* kernel);
