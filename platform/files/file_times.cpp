// The four file-time conversions: DOS date and time to and from FILETIME
// (no time zone), and FILETIME between UTC and local time with the offset
// in force now.
#include <SDL3/SDL.h>

#include "platform/files/file_bridges.h"
#include "runtime/cpu/bridges.h"
#include "runtime/cpu/guest_context.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint64_t TICKS_PER_SECOND = 10000000;  // FILETIME counts 100 ns
constexpr uint64_t SECONDS_1601_TO_1970 = 11644473600;
// The same span as SECONDS_1601_TO_1970 in days: 134774 * 86400 = 11644473600, so the two must
// change together.
constexpr int64_t DAYS_1601_TO_1970 = 134774;
constexpr int DOS_FIRST_YEAR = 1980;
// The DOS year field has seven bits, so the last year is 1980 + 127.
constexpr int DOS_LAST_YEAR = 2107;

uint64_t read_guest_u64(uint32_t va) { return uint64_t{read_u32(va)} | (uint64_t{read_u32(va + 4)} << 32); }

void write_guest_u64(uint32_t va, uint64_t v) {
    write_u32(va, static_cast<uint32_t>(v));
    write_u32(va + 4, static_cast<uint32_t>(v >> 32));
}

// Returns a signed offset, negative west of UTC. If SDL can't supply the clock or the local time,
// the result is 0 and local time equals UTC.
int64_t local_utc_offset_100ns() {
    SDL_Time now;
    SDL_DateTime local;
    if (!SDL_GetCurrentTime(&now) || !SDL_TimeToDateTime(now, &local, true)) return 0;
    return static_cast<int64_t>(local.utc_offset) * static_cast<int64_t>(TICKS_PER_SECOND);
}

}  // namespace

// Howard Hinnant's algorithms: years begin in March, eras are 400 years.
int64_t days_from_civil(int64_t year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1980-01-01 the year becomes 1979, doy is 306 and the result is 3652.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civil_from_days(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    // Division truncates toward zero, so negative days are shifted first to get the floor.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // Takes out the leap days so that dividing by 365 gives a year from 0 to 399, even on the last
    // day of an era.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

void imp_DosDateTimeToFileTime() {
    const uint32_t date = bridge_arg(0) & 0xFFFF;
    const uint32_t time = bridge_arg(1) & 0xFFFF;
    const int day = static_cast<int>(date & 0x1F);
    const int month = static_cast<int>((date >> 5) & 0x0F);
    const int year = DOS_FIRST_YEAR + static_cast<int>(date >> 9);
    const uint32_t hours = time >> 11;
    const uint32_t minutes = (time >> 5) & 0x3F;
    const uint32_t seconds = 2 * (time & 0x1F);
    // The bit fields can hold month 15, minute 63 or second 62, so each is checked. The month test
    // must precede SDL_GetDaysInMonth, which needs a real month.
    const bool valid = month >= 1 && month <= 12 && day >= 1 && day <= SDL_GetDaysInMonth(year, month) &&
                       hours < 24 && minutes < 60 && seconds < 60;
    if (!valid) {
        guest().last_error = ERROR_INVALID_PARAMETER;
        bridge_return(0, 3);
        return;
    }
    const uint64_t since_1970 = static_cast<uint64_t>(days_from_civil(year, month, day)) * 86400 +
                                hours * 3600 + minutes * 60 + seconds;
    write_guest_u64(bridge_arg(2), (since_1970 + SECONDS_1601_TO_1970) * TICKS_PER_SECOND);
    bridge_return(1, 3);
}

void imp_FileTimeToDosDateTime() {
    const uint64_t v = read_guest_u64(bridge_arg(0));
    // Rounded up to the even second DOS can hold.
    const uint64_t s = ((v + 2 * TICKS_PER_SECOND - 1) / (2 * TICKS_PER_SECOND)) * 2;
    int64_t year = 0;
    int month = 0, day = 0;
    // The date is split after rounding, so 23:59:59 carries into the next day at 00:00:00. In the
    // last second of 2107 that gives 2108, which is rejected below with both outputs untouched.
    civil_from_days(static_cast<int64_t>(s / 86400) - DAYS_1601_TO_1970, &year, &month, &day);
    if (year < DOS_FIRST_YEAR || year > DOS_LAST_YEAR) {
        guest().last_error = ERROR_INVALID_PARAMETER;
        bridge_return(0, 3);
        return;
    }
    const uint64_t r = s % 86400;
    write_u16(bridge_arg(1), static_cast<uint16_t>(((year - DOS_FIRST_YEAR) << 9) | (month << 5) | day));
    write_u16(bridge_arg(2), static_cast<uint16_t>(((r / 3600) << 11) | (((r / 60) % 60) << 5) | ((r % 60) / 2)));
    bridge_return(1, 3);
}

void imp_FileTimeToLocalFileTime() {
    // A negative offset wraps when cast to unsigned, and the modular addition then subtracts it.
    // The source is read before the write, so both pointers may be the same.
    write_guest_u64(bridge_arg(1), read_guest_u64(bridge_arg(0)) + static_cast<uint64_t>(local_utc_offset_100ns()));
    bridge_return(1, 2);
}

void imp_LocalFileTimeToFileTime() {
    write_guest_u64(bridge_arg(1), read_guest_u64(bridge_arg(0)) - static_cast<uint64_t>(local_utc_offset_100ns()));
    bridge_return(1, 2);
}
