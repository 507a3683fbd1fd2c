#pragma once
// The skin number and its automatic rotation by date. The pictures themselves
// belong to the windows; here is only which skin is in use and when it changes.

#include "store/status.h"

#include <optional>
#include <string>
#include <string_view>

namespace pv {

// A skin number is valid when it is a non-empty run of "0123456789": any single
// digit, and also ascending runs such as "23". "10" and "" are not.
bool isValidSkinNumber(std::string_view text);

// The skin in use: option_skin_default when valid, else "0" (the built-in look).
std::string currentSkin();

// The day number of a "yyyy-mm-dd" date (days since 1970-01-01); nullopt when
// the text is not such a date of the calendar.
std::optional<long> dayNumber(std::string_view isoDate);

// The rotation check at start: when option_skin_date whole days or more have
// passed since option_skin_begin, the next skin below option_skin_count (or 0)
// becomes option_skin_default, the period begins today, and the options are
// written and read again. A blank or invalid begin date starts a new period
// today (kept in memory; the file gets it with the next writeOption). Fails when
// writeOption does (memory then holds the new values) or with readOption's Status.
Status rotateSkin();

}  // namespace pv
