#include "modPTemp.h"

#include "modDirList.h"
#include "modPrinterLib.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::string_view kMagic = "printertemplate";

struct PaperRow {
    const char* Name;
    double Width, Height;
    int16_t Code;
};

constexpr PaperRow kPapers[] = {
    {"A0", 841, 1189, 256},   {"A1", 594, 841, 256},  {"A2", 420, 594, 256},   {"A3ノビ", 329, 483, 256},
    {"A3", 297, 420, 8},      {"A4", 210, 297, 9},    {"A5", 148, 210, 11},    {"A6", 105, 148, 256},
    {"B0", 1030, 1456, 256},  {"B1", 728, 1030, 256}, {"B2", 515, 728, 256},   {"B3", 364, 515, 256},
    {"B4", 257, 364, 12},     {"B5", 182, 257, 13},   {"ハガキ", 100, 147, 43}, {"往復ハガキ", 200, 147, 256},
    {"フォトカード", 102, 152, 256},
};

PTempPaperSetter g_paperSetter = nullptr;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value without the blanks and tabs around it (a view into the same text).
std::string_view TrimView(std::string_view s)
{
    size_t first = 0, last = s.size();
    while (first < last && IsBlank(s[first])) ++first;
    while (last > first && IsBlank(s[last - 1])) --last;
    return s.substr(first, last - first);
}

// A plain decimal as templates mostly write it: sign, at most 15 digits with digits on both
// sides of a decimal point if there is one, nothing else. Its digits make an integer below 2^53
// and the point divides it by a power of ten that a double holds exactly, so the one division
// gives the correctly rounded value, the same as the full reading. False (value untouched) for
// anything else, which the full reading takes.
bool PlainDecimal(std::string_view s, double& value)
{
    static constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const size_t n = s.size();
    size_t i = 0;
    const bool negative = n > 0 && s[0] == '-';
    if (n > 0 && (s[0] == '+' || s[0] == '-')) ++i;
    uint64_t m = 0;
    int digits = 0, decimals = 0;
    const size_t whole = i;
    for (; i < n && IsDigit(s[i]); ++i) {
        if (++digits > 15) return false;
        m = m * 10 + static_cast<uint64_t>(s[i] - '0');
    }
    if (i == whole) return false;
    if (i < n && s[i] == '.') {
        const size_t fraction = ++i;
        for (; i < n && IsDigit(s[i]); ++i) {
            if (++digits > 15) return false;
            m = m * 10 + static_cast<uint64_t>(s[i] - '0');
            ++decimals;
        }
        if (i == fraction) return false;
    }
    if (i != n) return false;
    double v = static_cast<double>(m);
    if (decimals > 0) v /= kTens[decimals];
    value = negative ? -v : v;
    return true;
}

// Whether s is the word: with the word's length known here, the comparison is a few loads.
template <size_t N>
bool Is(std::string_view s, const char (&word)[N])
{
    return s.size() == N - 1 && std::memcmp(s.data(), word, N - 1) == 0;
}

// A value in double quotes loses them, and doubled quotes inside become one; `held` keeps the
// unquoted text when there is one.
std::string_view Unquote(std::string_view value, std::string& held)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        held = ReplaceAll(value.substr(1, value.size() - 2), "\"\"", "\"");
        return held;
    }
    return value;
}

bool ParseInt(std::string_view text, int32_t& value)
{
    double d = 0;
    if (!ParsePTempNumber(text, d)) return false;
    d = std::nearbyint(d);
    if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return false;
    value = static_cast<int32_t>(d);
    return true;
}

void SetInt(std::string_view text, int32_t& field)
{
    int32_t v;
    if (ParseInt(text, v)) field = v;
}

void SetNumber(std::string_view text, double& field)
{
    double v;
    if (ParsePTempNumber(text, v)) field = v;
}

// The comma-separated tokens of a value, each trimmed, in order until `take` returns false:
// an item reads only the few numbers it needs, however many commas a hand-edited line holds.
template <class F>
void ForEachToken(std::string_view value, F take)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = value.find(',', start);
        if (!take(TrimView(value.substr(start, comma == value.npos ? value.npos : comma - start)))) return;
        if (comma == value.npos) return;
        start = comma + 1;
    }
}

void ParseArea(std::string_view value, PTempAreaRec& area)
{
    double* coords[] = {&area.X, &area.Y, &area.Width, &area.Height};
    size_t i = 0;
    ForEachToken(value, [&](std::string_view token) {
        double v;
        if (ParsePTempNumber(token, v)) {
            *coords[i] = v;
            area.Defined = true;
        }
        return ++i < 4;
    });
}

void ParseWord(std::string_view sub, std::string_view value, PTempWordRec& w)
{
    if (sub == "size") SetNumber(value, w.Size);
    else if (sub == "color") SetInt(value, w.Color);
    else if (sub == "name") w.FontName.assign(value);
    else if (sub == "anchor") SetInt(value, w.Anchor);
    else if (sub == "direction") SetInt(value, w.Direction);
}

void ParseOverlay(std::string_view sub, std::string_view value, PTempOverlayRec& o)
{
    if (sub == "mode") SetInt(value, o.Mode);
    else if (sub == "picture") o.Picture.assign(value);
    else if (sub == "maskcolor") SetInt(value, o.MaskColor);
}

void ParseField(std::string_view sub, std::string_view value, PTempFieldRec& f)
{
    if (sub == "area") ParseArea(value, f.Area);
    else if (sub == "format") f.Format.assign(value);
    else if (sub.starts_with("word.")) ParseWord(sub.substr(5), value, f.Word);
}

void ParseFrame(std::string_view sub, std::string_view value, PhotoFrameRec& f)
{
    struct Caption {
        std::string_view prefix;
        PTempFieldRec PhotoFrameRec::*field;
    };
    static const Caption captions[] = {
        {"name.", &PhotoFrameRec::Name},   {"memo.", &PhotoFrameRec::Memo},   {"filesize.", &PhotoFrameRec::FileSize},
        {"width.", &PhotoFrameRec::Width}, {"height.", &PhotoFrameRec::Height}, {"cdate.", &PhotoFrameRec::CDate},
        {"udate.", &PhotoFrameRec::UDate},
    };
    if (sub == "no") SetInt(value, f.No);
    else if (sub == "colortype") SetInt(value, f.ColorType);
    else if (sub == "angle") SetInt(value, f.Angle);
    else if (sub == "anchor") SetInt(value, f.Anchor);
    else if (sub == "area") ParseArea(value, f.Area);
    else if (sub.starts_with("overlay.")) ParseOverlay(sub.substr(8), value, f.Overlay);
    else {
        for (const Caption& c : captions)
            if (sub.starts_with(c.prefix)) ParseField(sub.substr(c.prefix.size()), value, f.*c.field);
    }
}

// The end of the comma-separated token that begins at `start`: the comma after it, or the end.
size_t TokenEnd(std::string_view value, size_t start)
{
    // Tokens are short: a plain look beats a library search started for each.
    size_t i = start;
    while (i < value.size() && value[i] != ',') ++i;
    return i;
}

// The first n comma-separated numbers of the value (n at most 4; an empty token is 0) into out:
// where the n-th token ends (its comma, or the value's end), npos when a token is no number or
// the value holds fewer tokens.
size_t LeadingNumbers(std::string_view value, size_t n, double* out)
{
    size_t start = 0;
    for (size_t i = 0;;) {
        const size_t end = TokenEnd(value, start);
        const std::string_view token = TrimView(value.substr(start, end - start));
        double v = 0;
        if (!token.empty() && !ParsePTempNumber(token, v)) return value.npos;
        out[i] = v;
        if (++i == n) return end;
        if (end == value.size()) return value.npos;
        start = end + 1;
    }
}

// Up to max numbers (at most 4); the item needs all of them.
bool NumberList(std::string_view value, size_t max, PrintItemRec& item)
{
    double numbers[PTempNumbers::kMax];
    if (LeadingNumbers(value, max, numbers) == value.npos) return false;
    item.Numbers.assign(numbers, numbers + max);
    return true;
}

bool OneInteger(std::string_view value, PrintItemRec& item)
{
    const std::string_view first = TrimView(value.substr(0, TokenEnd(value, 0)));
    int32_t v;
    if (first.empty() || !ParseInt(first, v)) return false;
    item.Longs.push_back(v);
    return true;
}

// Four positions and a text that may hold commas itself.
bool PositionsAndText(std::string_view value, PrintItemRec& item)
{
    double numbers[4];
    const size_t comma = LeadingNumbers(value, 4, numbers);
    if (comma == value.npos || comma == value.size()) return false;
    std::string held;
    const std::string_view text = Unquote(TrimView(value.substr(comma + 1)), held);
    if (text.empty()) return false;
    item.Numbers.assign(numbers, numbers + 4);
    item.Texts.emplace_back(text);
    return true;
}

// Parses an item into its slot: false (the slot then holds no item) when the line is rejected.
bool ParsePrintItem(std::string_view sub, std::string_view value, PrintItemRec& item)
{
    int32_t type = -1;
    bool ok = false;
    // By length first: a template of many items compares each key with a few names only.
    switch (sub.size()) {
    case 3:
        if (Is(sub, "box")) { type = 102; ok = NumberList(value, 4, item); }
        break;
    case 4:
        if (Is(sub, "line")) { type = 101; ok = NumberList(value, 4, item); }
        else if (Is(sub, "text")) { type = 100; ok = PositionsAndText(value, item); }
        break;
    case 6:
        if (Is(sub, "circle")) { type = 104; ok = NumberList(value, 3, item); }
        break;
    case 7:
        if (Is(sub, "fillbox")) { type = 103; ok = NumberList(value, 4, item); }
        else if (Is(sub, "picture")) { type = 106; ok = PositionsAndText(value, item); }
        break;
    case 9:
        if (Is(sub, "word.size")) { type = 0; ok = NumberList(value, 1, item); }
        else if (Is(sub, "word.name")) { type = 2; item.Texts.emplace_back(value); ok = true; }
        break;
    case 10:
        if (Is(sub, "draw.color")) { type = 11; ok = OneInteger(value, item); }
        else if (Is(sub, "draw.width")) { type = 10; ok = NumberList(value, 1, item); }
        else if (Is(sub, "draw.style")) { type = 12; ok = OneInteger(value, item); }
        else if (Is(sub, "word.color")) { type = 1; ok = OneInteger(value, item); }
        else if (Is(sub, "fillcircle")) { type = 105; ok = NumberList(value, 3, item); }
        break;
    case 11:
        if (Is(sub, "word.anchor")) { type = 3; ok = OneInteger(value, item); }
        break;
    case 14:
        if (Is(sub, "word.direction")) { type = 4; ok = OneInteger(value, item); }
        break;
    default: break;
    }
    if (!ok) return false;
    item.ItemType = type;
    item.TextCount = static_cast<int32_t>(item.Texts.size());
    item.NumberCount = static_cast<int32_t>(item.Numbers.size());
    item.LongCount = static_cast<int32_t>(item.Longs.size());
    return true;
}

int32_t UnitCode(std::string_view value)
{
    const std::string u = UCaseAscii(value);
    struct Row {
        std::string_view name;
        int32_t code;
    };
    static const Row units[] = {{"TWIPS", 1}, {"POINT", 2}, {"POINTS", 2}, {"PIXEL", 3},      {"PIXELS", 3},
                                {"DOT", 3},   {"CHR", 4},   {"CHAR", 4},   {"CHARACTERS", 4}, {"INCH", 5},
                                {"INCHES", 5}, {"MM", 6},   {"MILLI", 6},  {"MILLIMETERS", 6}, {"CM", 7},
                                {"CENTI", 7}, {"CENTIMETERS", 7}, {"HM", 8}, {"HIMETRIC", 8}};
    for (const Row& r : units)
        if (r.name == u) return r.code;
    return 0;
}

// The photo frame a "photo…" key names: its number, -1 to skip the line; sub gets the rest.
int32_t FrameNumber(std::string_view key, std::string_view& sub)
{
    const size_t dot = key.find('.', 5);
    if (dot == key.npos) return -1;
    sub = key.substr(dot + 1);
    if (dot == 5) return 0;
    int32_t n;
    if (!ParseInt(key.substr(5, dot - 5), n) || n < 0 || n > kMaxPhotoFrame) return -1;
    return n;
}

// Takes the lines of a template: every line ends at LF or CR LF (templates written on this
// system end with CR LF, those edited on Linux with LF). Calls line(key, value, rest) for each
// key line, the key in lower case and rest the text after the line, until it returns false. Key
// and value are views that live for the call only; nothing of a line is copied but its key.
template <class F>
void ForEachKey(std::string_view text, F line)
{
    std::string key, held;
    const char* const data = text.data();
    const size_t size = text.size();
    size_t start = 0;
    while (start <= size) {
        const void* found = start < size ? std::memchr(data + start, '\n', size - start) : nullptr;
        const size_t lf = found ? static_cast<size_t>(static_cast<const char*>(found) - data) : text.npos;
        std::string_view l(data + start, (found ? lf : size) - start);
        if (found && !l.empty() && l.back() == '\r') l.remove_suffix(1);
        start = found ? lf + 1 : size + 1;
        if (!l.empty() && l.front() == '\'') continue;
        const void* equals = l.empty() ? nullptr : std::memchr(l.data(), '=', l.size());
        const size_t eq = equals ? static_cast<size_t>(static_cast<const char*>(equals) - l.data()) : l.npos;
        std::string_view value;
        const std::string_view rawKey = TrimView(eq == l.npos ? l : l.substr(0, eq));
        if (rawKey.empty()) continue;
        if (eq != l.npos) value = Unquote(TrimView(l.substr(eq + 1)), held);
        // The key in lower case (ASCII letters only), in a buffer that lives across lines.
        key.assign(rawKey);
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (!line(std::string_view(key), value, text.substr(std::min(start, size)))) return;
    }
}

// Whether the text at `at` begins with the word (ASCII letters in either case).
bool StartsWithWord(std::string_view text, size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size()) return false;
    for (size_t i = 0; i < lowerWord.size(); ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

// About how many drawing items the text holds (the lines whose key begins "print." up to a line
// "endtemplate"), so that the list is made once at its size: a template of very many items is
// neither copied as the list grows nor left with room for twice as many.
constexpr size_t kItemsBeforeCount = 1024;
size_t CountItemLines(std::string_view text)
{
    size_t n = 0;
    const char* const data = text.data();
    const size_t size = text.size();
    for (size_t start = 0; start < size;) {
        size_t i = start;
        while (i < size && IsBlank(data[i])) ++i;
        if (data[start] != '\'') {
            if (StartsWithWord(text, i, "print.")) ++n;
            else if (StartsWithWord(text, i, "endtemplate")) {
                size_t j = i + 11;
                while (j < size && IsBlank(data[j])) ++j;
                if (j == size || data[j] == '=' || data[j] == '\r' || data[j] == '\n') break;
            }
        }
        const void* lf = std::memchr(data + i, '\n', size - i);
        if (!lf) break;
        start = static_cast<size_t>(static_cast<const char*>(lf) - data) + 1;
    }
    return n;
}

bool IsPTempText(std::string_view text) { return text.size() >= kMagic.size() && LCaseAscii(text.substr(0, kMagic.size())) == kMagic; }

void Inherit(PTempWordRec& w, const PTempWordRec& from)
{
    if (w.Anchor == -1) w.Anchor = from.Anchor;
    if (w.Color == -1) w.Color = from.Color;
    if (w.Direction == -1) w.Direction = from.Direction;
    if (w.Size == 0) w.Size = from.Size;
}

void FinishPTemp(PTempRec& t)
{
    PTempWordRec& w = t.Word;
    if (w.Anchor == -1) w.Anchor = 0;
    if (w.Color == -1) w.Color = 0;
    if (w.Direction == -1) w.Direction = 0;
    if (w.Size == 0) w.Size = 10;
    Inherit(t.Page.Word, w);
    Inherit(t.TotalPage.Word, w);
    Inherit(t.TimeStamp.Word, w);
    for (int32_t i = 0; i < t.FrameCount; ++i) {
        PhotoFrameRec& f = t.Frames[i];
        if (f.No == -1) f.No = i;
        if (f.Overlay.Picture.empty()) f.Overlay.Picture = t.Overlay.Picture;
        if (f.Overlay.MaskColor < 0) f.Overlay.MaskColor = t.Overlay.MaskColor;
        for (PTempFieldRec* c : {&f.Name, &f.Memo, &f.FileSize, &f.Width, &f.Height, &f.CDate, &f.UDate}) Inherit(c->Word, w);
    }
}

} // namespace

void InitPhotoFrame(PhotoFrameRec& f)
{
    f = PhotoFrameRec{};
    f.Overlay.MaskColor = -1;
    f.FileSize.Format = "0";
    f.Width.Format = "0";
    f.Height.Format = "0";
    f.CDate.Format = "YYYY/MM/DD";
    f.UDate.Format = "YYYY/MM/DD";
}

void InitPTemp(PTempRec& t)
{
    t = PTempRec{};
    t.Page.Format = "0";
    t.TotalPage.Format = "0";
    t.TimeStamp.Format = "YYYY/MM/DD";
}

bool ParsePTempNumber(std::string_view text, double& value)
{
    const std::string_view s = TrimView(text);
    if (PlainDecimal(s, value)) return true;
    if (s.size() > 2 && (s[0] == '&') && (s[1] == 'H' || s[1] == 'h')) {
        uint64_t v = 0;
        const char* first = s.data() + 2;
        const char* last = s.data() + s.size();
        if (last - first > 16) return false;
        const auto [p, ec] = std::from_chars(first, last, v, 16);
        if (ec != std::errc() || p != last) return false;
        value = static_cast<double>(v);
        return true;
    }
    // sign, digits with at most one decimal point, an optional exponent
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const size_t mantissa = i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') ++digits;
        else if (s[i] == '.' && !point) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t expStart = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        if (i == expStart) return false;
    }
    if (i != s.size()) return false;
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data() + mantissa, s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
    value = s[0] == '-' ? -v : v;
    return true;
}

void ParsePaperSize(std::string_view value, double& width, double& height)
{
    width = height = 0;
    const std::string name = UCaseAscii(TrimView(value));
    for (const PaperRow& r : kPapers) {
        if (name == r.Name) {
            width = r.Width;
            height = r.Height;
            return;
        }
    }
    const size_t x = value.find('x');
    if (x == value.npos) return;
    double w, h;
    if (ParsePTempNumber(value.substr(0, x), w) && ParsePTempNumber(value.substr(x + 1), h)) {
        width = w;
        height = h;
    }
}

int32_t ParsePTemp(PTempRec& out, std::string_view text, const std::string& path)
{
    if (text.empty() || !IsPTempText(text)) return -1;
    PTempRec t;
    InitPTemp(t);
    t.Path = path;
    ForEachKey(text, [&](std::string_view k, std::string_view value, std::string_view rest) {
        if (k.size() >= 6 && std::memcmp(k.data(), "print.", 6) == 0) {
            // The item is parsed in its slot at the end of the list; a rejected line's slot is
            // taken by the next item. (Items come first: a template may hold very many.)
            const size_t at = static_cast<size_t>(t.ItemCount);
            if (at == t.Items.size()) {
                // A template of many items has the rest of its item lines counted once, so that
                // the list is made at its size; one of few items is not looked over twice.
                if (at == kItemsBeforeCount) t.Items.reserve(at + 1 + CountItemLines(rest));
                t.Items.emplace_back();
            } else {
                t.Items[at] = PrintItemRec{};
            }
            if (ParsePrintItem(k.substr(6), value, t.Items[at])) ++t.ItemCount;
            return true;
        }
        if (k == "endtemplate") return false;
        if (k == "version") t.Version = value;
        else if (k == "name") t.Name = value;
        else if (k == "description") t.Description += value;
        else if (k == "papersize") {
            t.PaperName = value;
            ParsePaperSize(value, t.PaperWidth, t.PaperHeight);
        } else if (k == "orientation") {
            int32_t v;
            if (ParseInt(value, v) && v >= INT16_MIN && v <= INT16_MAX) t.Orientation = static_cast<int16_t>(v);
        } else if (k == "photonumbers") SetInt(value, t.PhotoNumbers);
        else if (k == "backcolor") SetInt(value, t.BackColor);
        else if (k == "unit") {
            if (const int32_t u = UnitCode(value)) t.Unit = u;
        } else if (k.starts_with("word.")) ParseWord(k.substr(5), value, t.Word);
        else if (k.starts_with("overlay.")) ParseOverlay(k.substr(8), value, t.Overlay);
        else if (k.starts_with("page.")) ParseField(k.substr(5), value, t.Page);
        else if (k.starts_with("totalpage.")) ParseField(k.substr(10), value, t.TotalPage);
        else if (k.starts_with("timestamp.")) ParseField(k.substr(10), value, t.TimeStamp);
        else if (k.starts_with("photo")) {
            std::string_view sub;
            const int32_t n = FrameNumber(k, sub);
            if (n < 0) return true;
            if (n >= t.FrameCount) {
                t.Frames.resize(static_cast<size_t>(n) + 1);
                for (int32_t i = t.FrameCount; i <= n; ++i) InitPhotoFrame(t.Frames[i]);
                t.FrameCount = n + 1;
            }
            ParseFrame(sub, value, t.Frames[n]);
        }
        return true;
    });
    t.Items.resize(static_cast<size_t>(t.ItemCount));
    // Lines that were no items leave their room unused: a list mostly empty is made again at its
    // size.
    if (t.Items.capacity() - t.Items.size() > 64 + t.Items.size() / 8) t.Items.shrink_to_fit();
    FinishPTemp(t);
    if (t.Orientation == 2 && t.PaperWidth < t.PaperHeight) std::swap(t.PaperWidth, t.PaperHeight);
    out = std::move(t);
    return 0;
}

int32_t LoadPTemp(PTempRec& t, const std::string& path)
{
    try {
        return ParsePTemp(t, ReadTextFile(path, ""), path);
    } catch (...) {
        return -1;
    }
}

std::string PTempNameOfText(std::string_view text)
{
    if (!IsPTempText(text)) return {};
    std::string name;
    ForEachKey(text, [&](std::string_view key, std::string_view value, std::string_view) {
        if (key == "endtemplate") return false;
        if (key != "name") return true;
        name = value;
        return false;
    });
    return name;
}

std::string ReadPTempName(const std::string& path)
{
    try {
        return PTempNameOfText(ReadTextFile(path, ""));
    } catch (...) {
        return {};
    }
}

int32_t GetPTempList(const std::string& folder, std::vector<std::string>& names, std::vector<std::string>& files)
{
    names.clear();
    files.clear();
    try {
        const std::string dir = AddBackSlash(folder);
        if (!IsDirExist(dir)) return -1;
        std::vector<std::string> entries;
        const int32_t n = ListDirFilesChecked(dir, entries);
        if (n < 0) return -1;
        for (int32_t i = 0; i < n; ++i) {
            const std::string& file = entries[i];
            if (file.empty() || file[0] == '.' || LCaseAscii(PathExt(file)) != "kvt") continue;
            std::string name = ReadPTempName(dir + file);
            if (name.empty()) continue;
            names.push_back(std::move(name));
            files.push_back(file);
        }
        return static_cast<int32_t>(names.size());
    } catch (...) {
        names.clear();
        files.clear();
        return -1;
    }
}

int32_t FramesInUse(const PTempRec& t)
{
    int32_t n = 0;
    for (int32_t i = 0; i < t.FrameCount; ++i) {
        const PhotoFrameRec& f = t.Frames[i];
        bool used = f.Area.Defined;
        for (const PTempFieldRec* c : {&f.Name, &f.Memo, &f.FileSize, &f.Width, &f.Height, &f.CDate, &f.UDate})
            used = used || c->Area.Defined;
        if (used) ++n;
    }
    return n;
}

PTempInfoRec PTempInfoOf(const PTempRec& t)
{
    PTempInfoRec info;
    info.Name = t.Name;
    info.Version = t.Version;
    info.Description = t.Description;
    info.PaperName = t.PaperName;
    info.PaperWidth = t.PaperWidth;
    info.PaperHeight = t.PaperHeight;
    info.Orientation = t.Orientation;
    info.PhotoNumbers = t.PhotoNumbers;
    info.FramesInUse = FramesInUse(t);
    return info;
}

void GetPTempInfo(int32_t& result, PTempInfoRec& info, const std::string& path)
{
    PTempRec t;
    if (LoadPTemp(t, path) != 0) {
        result = -1;
        return;
    }
    info = PTempInfoOf(t);
    result = 0;
}

std::shared_ptr<const PTempRec> PTempReading::Get(const std::string& path)
{
    // The file's size and time are taken before it is read: a change while it is read shows as
    // a change at the next look.
    FileStatRec stat;
    const bool known = GetFileStat(path, stat) == 0 && !stat.IsFolder;
    if (temp_ && known && path == path_ && stat.Size == size_ && stat.Written == written_) return temp_;
    Clear();
    auto t = std::make_shared<PTempRec>();
    if (LoadPTemp(*t, path) != 0) return nullptr;
    if (known) {
        path_ = path;
        size_ = stat.Size;
        written_ = stat.Written;
        temp_ = t;
    }
    return t;
}

void PTempReading::Clear()
{
    temp_.reset();
    path_.clear();
    size_ = 0;
    written_ = 0;
}

int32_t GetPaperTable(std::vector<std::string>& names, std::vector<double>& widths, std::vector<double>& heights,
                      std::vector<int16_t>& codes)
{
    names.clear();
    widths.clear();
    heights.clear();
    codes.clear();
    for (const PaperRow& r : kPapers) {
        names.emplace_back(r.Name);
        widths.push_back(r.Width);
        heights.push_back(r.Height);
        codes.push_back(r.Code);
    }
    return static_cast<int32_t>(names.size());
}

PTempPaperSetter SetPTempPaperSetter(PTempPaperSetter setter)
{
    const PTempPaperSetter old = g_paperSetter ? g_paperSetter : &PrnSetPaper;
    g_paperSetter = setter;
    return old;
}

void SelectPTempPaper(int16_t paperCode, double width, double height)
{
    const PTempPaperSetter set = g_paperSetter ? g_paperSetter : &PrnSetPaper;
    if (paperCode > 0) {
        set(paperCode, 0, 0);
        return;
    }
    if (paperCode == 0) return;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= 1; };
    for (const PaperRow& r : kPapers) {
        if ((near(width, r.Width) && near(height, r.Height)) || (near(width, r.Height) && near(height, r.Width))) {
            set(r.Code, static_cast<float>(width), static_cast<float>(height));
            return;
        }
    }
    set(256, static_cast<float>(width), static_cast<float>(height));
}
