/*
 * Text is measured here and then cut, wrapped or shortened to a given width or height. Fitting
 * adds up the widths of single characters, looked up in one cache shared by the whole process.
 * WrapTextInBox builds on WrapText, which like FitPathText builds on FitCharCount. The cache knows
 * only the text, not the surface or font, so WrapText and FitPathText empty it before they
 * measure; a direct caller of FitCharCount or CachedTextWidth must do so when either changes.
 */
#include "modPicString.h"

#include "DriveTable.h"
#include "TextCodec.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <vector>

namespace {

TextWidthCache g_cache;

constexpr std::string_view kCrLf = "\r\n";

void EmptyCache()
{
    // The old strings stay in their slots, but lookups stop at filled, so they can no longer
    // match.
    g_cache.filled = 0;
    g_cache.next = 0;
}

// Byte length of the character at pos (an invalid byte is a character of its own).
size_t CharLen(std::string_view text, size_t pos)
{
    size_t len = 1;
    platform::DecodeUtf8At(text, pos, &len);
    // A length of at least 1 keeps the loops that step by it moving forward.
    return std::max<size_t>(len, 1);
}

// Byte length of the first n characters.
size_t CharsBytes(std::string_view text, int32_t n)
{
    size_t pos = 0;
    for (int32_t i = 0; i < n && pos < text.size(); ++i) pos += CharLen(text, pos);
    return pos;
}

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

float FontTextSurface::TextWidth(std::string_view text) const
{
    const QFontMetricsF fm(font_, device_);
    float widest = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(kCrLf, start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        widest = std::max(widest, static_cast<float>(fm.horizontalAdvance(Q(line))));
        if (end == std::string_view::npos) break;
        start = end + kCrLf.size();
    }
    return widest * unitsPerPixel_;
}

float FontTextSurface::TextHeight(std::string_view text) const
{
    const QFontMetricsF fm(font_, device_);
    // Counting starts at 1, so an empty text is one line high and "a\r\n" two.
    int64_t lines = 1;
    for (size_t p = text.find(kCrLf); p != std::string_view::npos; p = text.find(kCrLf, p + kCrLf.size())) ++lines;
    return static_cast<float>(static_cast<double>(lines) * fm.height()) * unitsPerPixel_;
}

const TextWidthCache& WidthCacheState() { return g_cache; }

float CachedTextWidth(const TextSurface* surface, std::string_view text)
{
    if (!surface) {
        EmptyCache();
        return 0;
    }
    for (int32_t i = 0; i < g_cache.filled; ++i)
        if (g_cache.texts[i] == text) return g_cache.widths[i];
    int32_t slot;
    if (g_cache.filled < TextWidthCache::kSlots) {
        slot = g_cache.filled++;
    } else {
        // Filling the 100th slot (index 99) leaves next at 100, so it wraps to 0 here; from then
        // on the oldest entry is replaced first.
        if (g_cache.next >= TextWidthCache::kSlots) g_cache.next = 0;
        slot = g_cache.next;
    }
    const float w = surface->TextWidth(text);
    g_cache.widths[slot] = w;
    g_cache.texts[slot].assign(text);
    g_cache.next = slot + 1;
    return w;
}

int32_t FitCharCount(const TextSurface* surface, float width, std::string_view text)
{
    if (!surface) return 0;
    float sum = 0;
    int32_t count = 0;
    for (size_t pos = 0; pos < text.size() && count < INT32_MAX; ++count) {
        const size_t len = CharLen(text, pos);
        sum += CachedTextWidth(surface, text.substr(pos, len));
        // Leaving here skips ++count, so the character that overflows is not counted: three
        // characters of width 10 in a width of 25 give sums 10, 20, 30 and a count of 2.
        if (sum > width) break;
        pos += len;
    }
    return count;
}

std::string WrapText(const TextSurface* surface, float width, std::string_view line)
{
    CachedTextWidth(nullptr, {});
    if (!surface) return {};
    std::string result;
    std::string_view rest = line;
    for (;;) {
        const int32_t n = FitCharCount(surface, width, rest);
        // Without this a character wider than the width would loop forever. Pieces already
        // gathered are dropped too, and an empty line also ends here.
        if (n == 0) return {};
        const size_t bytes = CharsBytes(rest, n);
        result.append(rest.substr(0, bytes));
        if (bytes >= rest.size()) break;
        result.append(kCrLf);
        rest.remove_prefix(bytes);
    }
    return result;
}

std::string WrapTextInBox(const TextSurface* surface, float width, float height, std::string_view text)
{
    if (!surface) return {};
    std::string result;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(kCrLf, start);
        const bool hadBreak = end != std::string_view::npos;
        std::string line(text.substr(start, hadBreak ? end - start : text.npos));
        // An empty line bypasses WrapText, whose "" would be taken as a failure below.
        if (!line.empty()) {
            line = WrapText(surface, width, line);
            if (line.empty()) return result;
        }
        // A wrapped line is taken with all its pieces or not at all.
        if (surface->TextHeight(result + line) > height) return result;
        result += line;
        if (!hadBreak) break;
        result.append(kCrLf);
        start = end + kCrLf.size();
    }
    return result;
}

std::string FitPathText(const TextSurface* surface, float width, std::string_view path, char separator)
{
    CachedTextWidth(nullptr, {});
    if (!surface) return {};
    const float sep = surface->TextWidth(std::string_view(&separator, 1));
    const float avail = width - surface->TextWidth("......");
    if (avail < 0) return {};

    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t end = path.find(separator, start);
        parts.push_back(path.substr(start, end == std::string_view::npos ? path.npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::vector<float> widths;
    widths.reserve(parts.size());
    for (std::string_view p : parts) widths.push_back(surface->TextWidth(p));

    const std::string_view name = parts.back();
    const float nameWidth = widths.back();
    if (nameWidth > avail) {
        std::string out(name.substr(0, CharsBytes(name, FitCharCount(surface, avail, name))));
        return out + "...";
    }
    if (nameWidth + sep > avail) return "..." + std::string(name);

    float running = nameWidth + sep;
    std::string prefix;
    const size_t beforeName = parts.size() - 1;
    for (size_t i = 0; i < beforeName; ++i) {
        const bool last = i + 1 == beforeName;
        // The separator before the name is already in running, so the last folder adds none. With
        // avail 80, separator 5, name 30 and folders 20 and 25, running goes 35, 60, 85: the
        // second folder is replaced by "...".
        running += widths[i] + (last ? 0.0f : sep);
        if (running > avail) return prefix + "..." + separator + std::string(name);
        prefix.append(parts[i]);
        if (!last) prefix += separator;
    }
    return std::string(path);
}

std::string FitPathForPeople(const TextSurface* surface, float width, std::string_view winPath, std::string_view lead)
{
    const std::string shown = platform::PathForPeople(winPath);
    // The test looks at the path without lead, which would hide a leading '/'.
    const char separator = !shown.empty() && shown.front() != '/' ? '\\' : '/';
    return FitPathText(surface, width, std::string(lead) + shown, separator);
}
