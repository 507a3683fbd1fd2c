/*
 * Picks the skin in use and moves on to the next one when enough days have passed. rotateSkin
 * turns the stored begin date and today into day numbers through dayNumber and compares their
 * difference with the configured period. The outcome goes into gOptions, which currentSkin reads
 * too, and then to the settings file.
 */
#include "services/skins.h"

#include "services/settings.h"
#include "store/dv_pub.h"

namespace pv {

bool isValidSkinNumber(std::string_view text) {
    return !text.empty() && std::string_view("0123456789").find(text) != std::string_view::npos;
}

std::string currentSkin() {
    return isValidSkinNumber(gOptions.skinDefault) ? gOptions.skinDefault : "0";
}

std::optional<long> dayNumber(std::string_view d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t n, long* out) {
        long v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (d[i] < '0' || d[i] > '9') return false;
            v = v * 10 + (d[i] - '0');
        }
        *out = v;
        return true;
    };
    long y = 0, m = 0, day = 0;
    if (!digits(0, 4, &y) || !digits(5, 2, &m) || !digits(8, 2, &day)) return std::nullopt;
    if (y < 1 || m < 1 || m > 12 || day < 1) return std::nullopt;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (day > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
    // Days from the civil date, proleptic Gregorian calendar.
    y -= m <= 2 ? 1 : 0;
    // January and February count as months 10 and 11 of the previous year, so a leap day falls at
    // the year's end. For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
    // 135080 - 719468 gives 0.
    long era = y / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

Status rotateSkin() {
    std::string today = todayText();
    if (isBlank(gOptions.skinBegin)) gOptions.skinBegin = today;
    std::optional<long> begin = dayNumber(trimBlanks(gOptions.skinBegin));
    std::optional<long> now = dayNumber(today);
    if (!begin || !now) {
        gOptions.skinBegin = today;
        begin = now;
    }
    // A begin date after today makes this negative, which does not reach a period of zero or more.
    long elapsed = now && begin ? *now - *begin : 0;
    if (elapsed < optionNumber("option_skin_date")) return {};

    // Counted in a wider type: a skin number at the top of the int range must
    // wrap to the first skin, not overflow.
    const long long next = static_cast<long long>(optionNumber("option_skin_default")) + 1;
    const long long count = optionNumber("option_skin_count");
    // With a count of 3, skin 1 leads to 2 and skin 2 back to 0.
    gOptions.skinDefault = next >= 1 && next < count ? std::to_string(next) : "0";
    gOptions.skinBegin = today;
    PV_RETURN_IF_ERROR(writeOption());
    return readOption();
}

}  // namespace pv
