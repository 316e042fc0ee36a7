// Date and time convertors and the calendar texts behind them. Texts are in
// English and universal time ("Feb/29/2024 13:05:00"), made by our own code so
// that every runtime shows the same text for every u32 second (up to 2106).
#pragma once

#include <stdint.h>

#include "core/string.h"

class IConvertor;

struct CivilTime {
    uint32_t year;
    unsigned month;  // 1-12
    unsigned day;    // 1-31
    unsigned hour, minute, second;
};

CivilTime civilFromSeconds(uint32_t seconds);
// Seconds since 1970 of a date from 1970 to 2106 (the day may run past the
// month's end into the next month); false when it does not fit 32 bits.
bool secondsFromCivil(uint32_t year, unsigned month, unsigned day, uint32_t& out);

// "Mon/DD/YYYY", with " HH:MM:SS" when withTime or not at midnight.
string formatDate(uint32_t seconds, bool withTime);
// "mon/day/year", the month's three letters in any case.
bool parseDate(string const& text, uint32_t& out);
// "h:m:s" within one day.
bool parseTime(string const& text, uint32_t& out);
// A date, optionally followed by blanks and a time. A part not present is 0.
bool parseDateTime(string const& text, uint32_t& date, uint32_t& time);
// "[+-]h:m", seconds east of UTC, as the time zone convertor reads it.
bool parseTimezone(string const& text, int32_t& out);

IConvertor* dateConvertor();
// {u32 date, u32 time}; see time.cpp for the uptime and offset corrections.
IConvertor* dateAndTimeConvertor(bool fromUptime, uint32_t divisor, bool addGmtOffset);
IConvertor* timeDateConvertor();
IConvertor* timeConvertor();
// int32 seconds east of UTC, "+05:30".
IConvertor* timezoneConvertor();
// u32 count of 1/divisor seconds, "1d 02:03:04.5".
IConvertor* timeIntervalConvertor(uint32_t min, uint32_t max, uint32_t divisor);
