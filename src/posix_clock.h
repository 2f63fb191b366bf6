// Part of the POSIX platform layer: the local time of a clock that the C
// library cannot break down into a date.
//
// The C library breaks a clock down only while its year, less 1900, fits an
// int: from the year -2147481748 to 2147485547. A clock set past either end
// (libfaketime can set one) still gives the banners a real date.
#pragma once

#include "platform.h"

namespace kestrelmoor3 {

// The moment nearest to such a clock that the C library can break down:
// 31 December, 23:59:59.999 of its last year (given as the year 2147483647,
// as every year past what an int holds) for a clock past the end, or
// 1 January, 00:00:00.000 of its first year for one before the start, with
// the weekday that date falls on in the Gregorian calendar.
platform::LocalTime NearestCountableMoment(bool past_the_end);

}  // namespace kestrelmoor3
