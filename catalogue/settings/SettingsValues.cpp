/*
 * Turns setting values into text and back, and passes them between record fields and the store. On
 * the way in, a `Load` function fetches the stored text and hands it to the parser for the field's
 * type; the field is assigned only when both steps succeed. On the way out, a `Save` function
 * formats the value and adds it to a save that the caller owns and commits. The parsers return an
 * empty optional instead of clamping or guessing, so a damaged value cannot half change a field.
 */
#include "SettingsValues.h"

#include "SettingsStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kvsettings {

namespace {

std::string_view Trim(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Optional sign, then digits only, the whole text; the value must lie in [lo, hi].
std::optional<int64_t> ParseInteger(std::string_view text, int64_t lo, int64_t hi)
{
    // `lo` must be negative and `hi` not, as the limits below are built on that.
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign with nothing after it is refused here, as is blank text.
    if (text.empty()) return std::nullopt;
    uint64_t magnitude = 0;
    // For an unsigned type from_chars takes no sign, so "+-5" fails here. The end check refuses
    // trailing text such as "12a", and a number too big for 64 bits sets `ec`.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Compared as magnitudes, so that no value is negated outside its range.
    if (negative) {
        // Gives the magnitude of `lo` without negating it directly, which would overflow for the
        // smallest int64_t. With `lo` = -32768 it is 32767 + 1 = 32768, so "-32768" passes and
        // "-32769" does not.
        if (magnitude > static_cast<uint64_t>(-(lo + 1)) + 1) return std::nullopt;
        // One is taken off before the negation and again after it, so the smallest value is
        // reached without overflow: 32768 becomes -32767 - 1 = -32768.
        return magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    }
    if (magnitude > static_cast<uint64_t>(hi)) return std::nullopt;
    return static_cast<int64_t>(magnitude);
}

// Folds only the letters A to Z, so the result does not depend on the locale.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::optional<double> ParseNumber(std::string_view text)
{
    text = Trim(text);
    // from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which the isfinite test turns away.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::string> Stored(const std::string& section, const char* key)
{
    return platform::FindSetting(kApp, section, key);
}

// Two things leave `field` untouched: the key is missing, or `parse` refuses its text. This is why
// defaults must be in the record before a load.
template <class T, class Parse>
void LoadWith(const std::string& section, const char* key, T& field, Parse parse)
{
    if (const auto text = Stored(section, key))
        if (const auto v = parse(*text)) field = *v;
}

} // namespace

std::optional<int32_t> ParseLong(std::string_view text)
{
    const auto v = ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<int16_t> ParseInt(std::string_view text)
{
    const auto v = ParseInteger(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max());
    if (!v) return std::nullopt;
    return static_cast<int16_t>(*v);
}

std::optional<bool> ParseFlag(std::string_view text)
{
    const std::string_view t = Trim(text);
    // The words are tried before the number, since neither would convert as one. "0.0" then reads
    // as false and "-1" as true.
    if (EqualsNoCase(t, "True")) return true;
    if (EqualsNoCase(t, "False")) return false;
    const auto v = ParseNumber(t);
    if (!v) return std::nullopt;
    return *v != 0;
}

std::optional<float> ParseSingle(std::string_view text)
{
    const auto v = ParseNumber(text);
    // Checked before the cast, because converting a double beyond the float range is undefined:
    // "1e39" fits a double but is refused here.
    if (!v || std::fabs(*v) > static_cast<double>(std::numeric_limits<float>::max())) return std::nullopt;
    return static_cast<float>(*v);
}

// Works on the digits themselves and not through a double, so that each amount is exact to the
// fourth place. "1.23456" gives 12345 from the first four places, and the remaining "6" rounds it
// up to 12346.
std::optional<int64_t> ParseCurrency(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Refuses "." and a lone sign, while ".5" and "5." pass with the empty side counting as zero.
    if (whole.empty() && frac.empty()) return std::nullopt;
    for (const std::string_view part : {whole, frac})
        for (const char c : part)
            if (c < '0' || c > '9') return std::nullopt;
    // Digits after the fourth place decide the rounding of the fourth, half to even.
    unsigned __int128 scaled = 0;
    for (const char c : whole) {
        scaled = scaled * 10 + static_cast<unsigned>(c - '0');
        // Stops long digit strings early, so that neither this loop nor the four further places
        // can overflow the 128 bits. The exact limit is tested after rounding.
        if (scaled > (static_cast<unsigned __int128>(1) << 64)) return std::nullopt;
    }
    // Missing places count as 0, so "1.5" becomes 15000.
    for (size_t i = 0; i < 4; ++i) scaled = scaled * 10 + (i < frac.size() ? static_cast<unsigned>(frac[i] - '0') : 0u);
    if (frac.size() > 4) {
        const std::string_view rest = frac.substr(4);
        // Above half means a first dropped digit over 5, or a 5 with a nonzero digit somewhere
        // after it.
        const bool aboveHalf = rest[0] > '5' || (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string_view::npos);
        const bool half = rest[0] == '5' && !aboveHalf;
        // An exact half goes to the even neighbour: "0.00005" stays 0, while "0.00015" goes from 1
        // to 2.
        if (aboveHalf || (half && (scaled & 1))) ++scaled;
    }
    // The negative side reaches one further than the positive, as in two's complement.
    const unsigned __int128 limit = negative ? (static_cast<unsigned __int128>(1) << 63)
                                             : static_cast<unsigned __int128>(std::numeric_limits<int64_t>::max());
    if (scaled > limit) return std::nullopt;
    if (!negative) return static_cast<int64_t>(scaled);
    return scaled == 0 ? 0 : -static_cast<int64_t>(static_cast<uint64_t>(scaled - 1)) - 1;
}

std::string LongText(int32_t value) { return std::to_string(value); }

std::string FlagText(bool value) { return value ? "True" : "False"; }

std::string SingleText(float value)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    // Falls back to a text that ParseSingle can still read.
    if (ec != std::errc()) return "0";
    return std::string(buf, end);
}

std::string CurrencyText(int64_t scaled)
{
    const bool negative = scaled < 0;
    // The magnitude in unsigned arithmetic, so that the smallest amount has one too.
    const uint64_t mag = negative ? ~static_cast<uint64_t>(scaled) + 1 : static_cast<uint64_t>(scaled);
    std::string out = negative ? "-" : "";
    out += std::to_string(mag / 10000);
    uint64_t frac = mag % 10000;
    // The fraction is padded to four digits before its trailing zeros go: 10050 leaves 50, which
    // becomes "0050" and then "005", giving "1.005". A whole amount gets no point at all.
    if (frac) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 4 - digits.size(), '0');
        while (digits.back() == '0') digits.pop_back();
        out += '.';
        out += digits;
    }
    return out;
}

void Load(const std::string& section, const char* key, int32_t& field) { LoadWith(section, key, field, ParseLong); }
// The 16-bit range applies here, so a stored "70000" leaves the field alone instead of wrapping.
void Load(const std::string& section, const char* key, int16_t& field) { LoadWith(section, key, field, ParseInt); }
void Load(const std::string& section, const char* key, bool& field) { LoadWith(section, key, field, ParseFlag); }
void Load(const std::string& section, const char* key, float& field) { LoadWith(section, key, field, ParseSingle); }
// Currency has a name of its own because the int64_t holds ten-thousandths: a stored "1.5" must
// arrive as 15000.
void LoadCurrency(const std::string& section, const char* key, int64_t& field)
{
    LoadWith(section, key, field, ParseCurrency);
}
// Text needs no parser, so it is taken as stored, blanks included, and an empty value replaces the
// field too.
void Load(const std::string& section, const char* key, std::string& field)
{
    if (auto text = Stored(section, key)) field = std::move(*text);
}

void Save(platform::SettingsSave& to, const std::string& section, const char* key, int32_t value)
{
    to.Set(section, key, LongText(value));
}
// Widened to 32 bits without loss, so both integer types share one text form.
void Save(platform::SettingsSave& to, const std::string& section, const char* key, int16_t value)
{
    to.Set(section, key, LongText(value));
}
void Save(platform::SettingsSave& to, const std::string& section, const char* key, bool value)
{
    to.Set(section, key, FlagText(value));
}
void Save(platform::SettingsSave& to, const std::string& section, const char* key, float value)
{
    to.Set(section, key, SingleText(value));
}
void SaveCurrency(platform::SettingsSave& to, const std::string& section, const char* key, int64_t scaled)
{
    to.Set(section, key, CurrencyText(scaled));
}
void Save(platform::SettingsSave& to, const std::string& section, const char* key, const std::string& value)
{
    to.Set(section, key, value);
}

} // namespace kvsettings
