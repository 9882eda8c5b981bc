#include "SettingsIni.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

// "a//b/" → "a/b": the key paths QSettings compares.
QString NormalPath(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/')); }

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view t)
{
    while (!t.empty() && (IsBlank(t.front()) || t.front() == '\f' || t.front() == '\v')) t.remove_prefix(1);
    while (!t.empty() && (IsBlank(t.back()) || t.back() == '\f' || t.back() == '\v')) t.remove_suffix(1);
    return t;
}

// A key or section name as the file holds it: "%XX" a character up to U+00FF, "%UXXXX" a
// UTF-16 unit, "\" the separator of sub-keys, other bytes UTF-8.
QString DecodeName(std::string_view raw)
{
    QString out;
    std::string run;
    const auto flush = [&] {
        out += QString::fromUtf8(run.data(), static_cast<qsizetype>(run.size()));
        run.clear();
    };
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\\') {
            flush();
            out += QLatin1Char('/');
            continue;
        }
        if (c == '%' && i + 5 < raw.size() && raw[i + 1] == 'U' && HexValue(raw[i + 2]) >= 0 &&
            HexValue(raw[i + 3]) >= 0 && HexValue(raw[i + 4]) >= 0 && HexValue(raw[i + 5]) >= 0) {
            flush();
            out += QChar(static_cast<char16_t>(HexValue(raw[i + 2]) << 12 | HexValue(raw[i + 3]) << 8 |
                                               HexValue(raw[i + 4]) << 4 | HexValue(raw[i + 5])));
            i += 5;
            continue;
        }
        if (c == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
            flush();
            out += QChar(static_cast<char16_t>(HexValue(raw[i + 1]) << 4 | HexValue(raw[i + 2])));
            i += 2;
            continue;
        }
        run += c;
    }
    flush();
    return out;
}

// The other way: letters, digits, "_", "-" and "." as they are, "/" as "\", the rest escaped.
std::string EncodeName(const QString& name)
{
    std::string out;
    for (const QChar ch : name) {
        const char16_t u = ch.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-' ||
            u == '.') {
            out += static_cast<char>(u);
        } else if (u == '/') {
            out += '\\';
        } else if (u <= 0xFF) {
            out += '%';
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(u >> shift) & 15];
        }
    }
    return out;
}

// "[General]" holds the top-level keys; a section that is really called so (in any case) has
// its first letter escaped.
QString DecodeSection(std::string_view raw)
{
    const std::string_view name = Trimmed(raw);
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (text.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0) return QString();
    if (text.compare(QStringLiteral("%general"), Qt::CaseInsensitive) == 0) return QStringLiteral("General");
    return NormalPath(DecodeName(name));
}

std::string EncodeSection(const QString& section)
{
    if (section.isEmpty()) return "General";
    std::string out = EncodeName(section);
    if (section.compare(QStringLiteral("general"), Qt::CaseInsensitive) == 0) {
        const char16_t first = section.at(0).unicode();
        out.replace(0, 1, std::string{'%', kHexDigits[first >> 4], kHexDigits[first & 15]});
    }
    return out;
}

// A value as text of the file: plain where nothing in it means something to the reader,
// else quoted with escapes. A leading "@" marks QSettings' typed values, so a text's own is
// doubled.
std::string EncodeValue(const QString& value)
{
    std::string bytes = value.toStdString();
    if (!bytes.empty() && bytes.front() == '@') bytes.insert(0, 1, '@');
    bool quote = !bytes.empty() && (IsBlank(bytes.front()) || IsBlank(bytes.back()));
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '"' || c == '\\' || c == ',' || c == ';' || c == '=') quote = true;
    }
    if (!quote) return bytes;
    std::string out = "\"";
    bool afterHex = false; // a hex digit after "\xNN" would be read as part of it
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        const bool hexNext = afterHex && HexValue(c) >= 0;
        afterHex = false;
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7F || hexNext) {
            out += "\\x";
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 15];
            afterHex = true;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Where the logical line starting at `at` ends: quotes and a backslash carry it over a line
// break; an unquoted ";" starts a comment that ends with the line. A line that the end of the
// text cuts off inside quotes or after a lone backslash says so.
struct LineCut {
    size_t end = 0;
    bool inQuotes = false;
    bool lastEscapes = false;
};

LineCut LineEnd(const std::string& t, size_t at)
{
    LineCut cut;
    size_t i = at;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n' || c == '\r') {
            if (!cut.inQuotes) break;
        } else if (c == '\\') {
            if (i + 1 == t.size()) {
                cut.lastEscapes = true;
            } else if (i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') {
                ++i;
            }
            ++i;
        } else if (c == '"') {
            cut.inQuotes = !cut.inQuotes;
        } else if (c == ';' && !cut.inQuotes) {
            while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
            break;
        }
        ++i;
    }
    cut.end = std::min(i, t.size());
    return cut;
}

// Where the key of an entry line ends (its first "=" outside quotes); npos when there is none.
size_t EqualsAt(std::string_view line)
{
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        else if (line[i] == '=' && !quoted) return i;
    }
    return std::string_view::npos;
}

} // namespace

SettingsIniText::SettingsIniText(const std::string& text)
{
    size_t at = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bom_ = true;
        at = 3;
    }
    blocks_.emplace_back();
    while (at < text.size()) {
        const LineCut cut = LineEnd(text, at);
        std::string line = text.substr(at, cut.end - at);
        at = cut.end;
        // A line cut off by the end of the file would run on into whatever a save adds after
        // it: its lone backslash goes and its quote is closed.
        if (cut.lastEscapes) line.pop_back();
        if (cut.inQuotes) line += '"';
        if (at < text.size() && text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        if (at < text.size()) ++at;
        const std::string_view trimmed = Trimmed(line);
        if (!trimmed.empty() && trimmed.front() == '[') {
            const size_t close = trimmed.find(']');
            Block b;
            b.section = DecodeSection(trimmed.substr(1, close == std::string_view::npos ? trimmed.size() - 1 : close - 1));
            b.header = std::move(line);
            blocks_.push_back(std::move(b));
            continue;
        }
        Block& b = blocks_.back();
        Line l;
        const size_t eq = trimmed.empty() || trimmed.front() == ';' ? std::string_view::npos : EqualsAt(trimmed);
        const QString key = eq == std::string_view::npos ? QString() : NormalPath(DecodeName(Trimmed(trimmed.substr(0, eq))));
        if (!key.isEmpty()) {
            l.path = b.section.isEmpty() ? key : b.section + QLatin1Char('/') + key;
            l.entry = true;
        }
        l.text = std::move(line);
        b.lines.push_back(std::move(l));
        if (b.lines.back().entry) {
            where_[b.lines.back().path].push_back({blocks_.size() - 1, b.lines.size() - 1});
            b.insertAt = b.lines.size();
        }
    }
}

void SettingsIniText::Set(const std::string& utf8Path, const std::string& utf8Value)
{
    const QString path = NormalPath(QString::fromStdString(utf8Path));
    const QString value = QString::fromStdString(utf8Value);
    if (path.isEmpty()) return;
    auto found = where_.find(path);
    if (found != where_.end() && !found->empty()) {
        // The first line keeps its key as written; repeats of the key go.
        const auto [bi, li] = found->front();
        Line& line = blocks_[bi].lines[li];
        line.text = line.text.substr(0, EqualsAt(line.text)) + "=" + EncodeValue(value);
        for (size_t i = 1; i < found->size(); ++i) Drop((*found)[i]);
        found->resize(1);
        return;
    }
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? QString() : path.left(slash);
    const QString key = slash < 0 ? path : path.mid(slash + 1);
    size_t bi = 1;
    while (bi < blocks_.size() && blocks_[bi].section != section) ++bi;
    if (bi == blocks_.size()) {
        Block b;
        b.section = section;
        b.header = "[" + EncodeSection(section) + "]";
        b.added = true;
        blocks_.push_back(std::move(b));
    }
    Block& b = blocks_[bi];
    Line l;
    l.text = EncodeName(key) + "=" + EncodeValue(value);
    l.path = path;
    l.entry = true;
    b.lines.insert(b.lines.begin() + static_cast<std::ptrdiff_t>(b.insertAt), std::move(l));
    where_[path] = {{bi, b.insertAt}};
    ++b.insertAt;
}

void SettingsIniText::Erase(const std::string& utf8Path)
{
    const QString path = NormalPath(QString::fromStdString(utf8Path));
    const QString below = path + QLatin1Char('/');
    for (auto it = where_.begin(); it != where_.end();) {
        if (path.isEmpty() || it.key() == path || it.key().startsWith(below)) {
            for (const auto& at : *it) Drop(at);
            it = where_.erase(it);
        } else {
            ++it;
        }
    }
}

std::string SettingsIniText::Text() const
{
    std::string out = bom_ ? "\xEF\xBB\xBF" : "";
    for (const Block& b : blocks_) {
        const bool live = std::any_of(b.lines.begin(), b.lines.end(), [](const Line& l) { return l.entry && !l.gone; });
        // A section whose keys all went goes with them.
        if (!live && (b.lostEntries || b.added)) continue;
        if (!b.header.empty()) {
            // A new section comes after a blank line.
            const size_t start = bom_ ? 3 : 0;
            const bool blankBefore = out.size() == start || out.size() == start + 1 ||
                                     out.compare(out.size() - 2, 2, "\n\n") == 0;
            if (b.added && !blankBefore) out += '\n';
            out += b.header;
            out += '\n';
        }
        for (const Line& l : b.lines) {
            if (l.gone) continue;
            out += l.text;
            out += '\n';
        }
    }
    return out;
}

void SettingsIniText::Drop(const At& at)
{
    blocks_[at.first].lines[at.second].gone = true;
    blocks_[at.first].lostEntries = true;
}

} // namespace platform
