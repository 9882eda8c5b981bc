#include "modPTemp.h"

#include "modDirList.h"
#include "modPrinterLib.h"
#include "modStdLib.h"
#include "modStrings.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr std::string_view kBlanks = " \t";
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

// The value without the blanks and tabs around it (a view into the same text).
std::string_view TrimView(std::string_view s)
{
    const size_t first = s.find_first_not_of(kBlanks);
    if (first == s.npos) return {};
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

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
    else if (StartsWith(sub, "word.")) ParseWord(sub.substr(5), value, f.Word);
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
    else if (StartsWith(sub, "overlay.")) ParseOverlay(sub.substr(8), value, f.Overlay);
    else {
        for (const Caption& c : captions)
            if (StartsWith(sub, c.prefix)) ParseField(sub.substr(c.prefix.size()), value, f.*c.field);
    }
}

// Up to max numbers; the item needs all of them.
bool NumberList(std::string_view value, size_t max, PrintItemRec& item)
{
    item.Numbers.reserve(max);
    bool ok = true;
    ForEachToken(value, [&](std::string_view token) {
        double v = 0;
        if (!token.empty() && !ParsePTempNumber(token, v)) {
            ok = false;
            return false;
        }
        item.Numbers.push_back(v);
        return item.Numbers.size() < max;
    });
    return ok && item.Numbers.size() == max;
}

bool OneInteger(std::string_view value, PrintItemRec& item)
{
    std::string_view first;
    ForEachToken(value, [&](std::string_view token) {
        first = token;
        return false;
    });
    int32_t v;
    if (first.empty() || !ParseInt(first, v)) return false;
    item.Longs.push_back(v);
    return true;
}

// Four positions and a text that may hold commas itself.
bool PositionsAndText(std::string_view value, PrintItemRec& item)
{
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = value.find(',', start);
        if (comma == value.npos) return false;
        const std::string_view token = TrimView(value.substr(start, comma - start));
        double v = 0;
        if (!token.empty() && !ParsePTempNumber(token, v)) return false;
        item.Numbers.push_back(v);
        start = comma + 1;
    }
    std::string held;
    const std::string_view text = Unquote(TrimView(value.substr(start)), held);
    if (text.empty()) return false;
    item.Texts.emplace_back(text);
    return true;
}

// Parses an item into its slot: false (the slot then holds no item) when the line is rejected.
bool ParsePrintItem(std::string_view sub, std::string_view value, PrintItemRec& item)
{
    int32_t type = -1;
    bool ok = false;
    if (sub == "word.size") { type = 0; ok = NumberList(value, 1, item); }
    else if (sub == "word.color") { type = 1; ok = OneInteger(value, item); }
    else if (sub == "word.name") { type = 2; item.Texts.emplace_back(value); ok = true; }
    else if (sub == "word.anchor") { type = 3; ok = OneInteger(value, item); }
    else if (sub == "word.direction") { type = 4; ok = OneInteger(value, item); }
    else if (sub == "draw.width") { type = 10; ok = NumberList(value, 1, item); }
    else if (sub == "draw.color") { type = 11; ok = OneInteger(value, item); }
    else if (sub == "draw.style") { type = 12; ok = OneInteger(value, item); }
    else if (sub == "text") { type = 100; ok = PositionsAndText(value, item); }
    else if (sub == "line") { type = 101; ok = NumberList(value, 4, item); }
    else if (sub == "box") { type = 102; ok = NumberList(value, 4, item); }
    else if (sub == "fillbox") { type = 103; ok = NumberList(value, 4, item); }
    else if (sub == "circle") { type = 104; ok = NumberList(value, 3, item); }
    else if (sub == "fillcircle") { type = 105; ok = NumberList(value, 3, item); }
    else if (sub == "picture") { type = 106; ok = PositionsAndText(value, item); }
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
// system end with CR LF, those edited on Linux with LF). Calls line(key, value) for each key
// line, the key in lower case, until it returns false. Key and value are views that live for
// the call only; nothing of a line is copied but its key.
template <class F>
void ForEachKey(std::string_view text, F line)
{
    std::string key, held;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t lf = text.find('\n', start);
        std::string_view l = text.substr(start, lf == text.npos ? text.npos : lf - start);
        if (!l.empty() && l.back() == '\r' && lf != text.npos) l.remove_suffix(1);
        start = lf == text.npos ? text.size() + 1 : lf + 1;
        if (!l.empty() && l.front() == '\'') continue;
        const size_t eq = l.find('=');
        std::string_view value;
        if (eq == l.npos) {
            key = LCaseAscii(TrimView(l));
        } else {
            key = LCaseAscii(TrimView(l.substr(0, eq)));
            value = Unquote(TrimView(l.substr(eq + 1)), held);
        }
        if (key.empty()) continue;
        if (!line(std::string_view(key), value)) return;
    }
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
    ForEachKey(text, [&](std::string_view k, std::string_view value) {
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
        } else if (StartsWith(k, "word.")) ParseWord(k.substr(5), value, t.Word);
        else if (StartsWith(k, "overlay.")) ParseOverlay(k.substr(8), value, t.Overlay);
        else if (StartsWith(k, "page.")) ParseField(k.substr(5), value, t.Page);
        else if (StartsWith(k, "totalpage.")) ParseField(k.substr(10), value, t.TotalPage);
        else if (StartsWith(k, "timestamp.")) ParseField(k.substr(10), value, t.TimeStamp);
        else if (StartsWith(k, "photo")) {
            std::string_view sub;
            const int32_t n = FrameNumber(k, sub);
            if (n < 0) return true;
            if (n >= t.FrameCount) {
                t.Frames.resize(static_cast<size_t>(n) + 1);
                for (int32_t i = t.FrameCount; i <= n; ++i) InitPhotoFrame(t.Frames[i]);
                t.FrameCount = n + 1;
            }
            ParseFrame(sub, value, t.Frames[n]);
        } else if (StartsWith(k, "print.")) {
            // The item is parsed in its slot at the end of the list; a rejected line's slot is
            // taken by the next item.
            const size_t at = static_cast<size_t>(t.ItemCount);
            if (at == t.Items.size()) t.Items.emplace_back();
            else t.Items[at] = PrintItemRec{};
            if (ParsePrintItem(k.substr(6), value, t.Items[at])) ++t.ItemCount;
        }
        return true;
    });
    t.Items.resize(static_cast<size_t>(t.ItemCount));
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
    ForEachKey(text, [&](std::string_view key, std::string_view value) {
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
