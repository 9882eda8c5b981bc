#include "SettingsIni.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringDecoder>

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

// "a//b/" → "a/b": the key paths QSettings compares.
QString NormalPath(const QString& path)
{
    if (!path.startsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('/')) && !path.contains(QLatin1String("//")))
        return path;
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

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
    if (std::all_of(raw.begin(), raw.end(),
                    [](char c) { return c != '%' && c != '\\' && static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));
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
        for (qsizetype i = 1; i < found->size(); ++i) Drop((*found)[i]);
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

// ---- Reading keys and values as QSettings reads them ----

namespace {

constexpr size_t kNone = std::string_view::npos;

bool IsIniSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool IsLineSpecial(char c) { return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\'; }

// The blanks QByteArray::trimmed() takes away.
bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view AsciiTrimmed(std::string_view t)
{
    while (!t.empty() && IsAsciiSpace(t.front())) t.remove_prefix(1);
    while (!t.empty() && IsAsciiSpace(t.back())) t.remove_suffix(1);
    return t;
}

// One logical line: blank space before it skipped, comment lines (";" first) skipped, going on
// over line breaks inside quotes and after a backslash, cut at an unquoted ";" (the comment
// after it is the next call's to skip). `equals` is the first unquoted "=".
struct IniLine {
    size_t start = 0;
    size_t end = 0;
    size_t equals = kNone;
};

bool NextIniLine(std::string_view t, size_t& pos, IniLine& line)
{
    const size_t n = t.size();
    line.equals = kNone;
    size_t start = pos;
    while (start < n && IsIniSpace(t[start])) ++start;
    size_t i = start;
    bool inQuotes = false;
    while (i < n) {
        const char c = t[i];
        if (!IsLineSpecial(c)) {
            ++i;
            continue;
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals == kNone) line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The next character is taken as it is; a line break so taken may be two bytes.
            if (i < n) {
                const char first = t[i++];
                if (i < n) {
                    const char second = t[i];
                    if ((first == '\n' && second == '\r') || (first == '\r' && second == '\n')) ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' opening a line: a comment to the line's end
            while (i < n && t[i] != '\n' && t[i] != '\r') ++i;
            while (i < n && IsIniSpace(t[i])) ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    pos = i;
    line.start = start;
    line.end = i;
    return i > start;
}

// A key or section name: UTF-8, then "\" the separator of sub-keys, "%XX" and "%UXXXX" one
// UTF-16 unit each (hexadecimal as QString's number reading takes it); a "%" that starts no
// such escape stays.
QString UnescapeIniKey(std::string_view raw)
{
    bool plain = true;
    for (const char c : raw)
        if (c == '%' || c == '\\' || static_cast<unsigned char>(c) >= 0x80) plain = false;
    if (plain) return QString::fromLatin1(raw.data(), static_cast<qsizetype>(raw.size()));

    const QString decoded = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    const qsizetype size = decoded.size();
    QString out;
    out.reserve(size);
    for (qsizetype i = 0; i < size;) {
        const QChar ch = decoded.at(i);
        if (ch == QLatin1Char('\\')) {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != QLatin1Char('%') || i == size - 1) {
            out += ch;
            ++i;
            continue;
        }
        const bool wide = decoded.at(i + 1) == QLatin1Char('U');
        const qsizetype first = wide ? i + 2 : i + 1;
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits > size ? 0 : QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

int OctValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

void ChopTrailingBlanks(QString& s, qsizetype limit)
{
    qsizetype n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t'))) --n;
    s.truncate(n);
}

// A value's text: blanks before it and (outside quotes) after it go; quotes keep what is in
// them; backslash escapes as in C ("\xNN", octal, "\n", a backslash before a line break joins
// the lines); unquoted commas make it a list. The bytes are UTF-8, decoded as one stream.
// True when it is a list (then `list` holds its items).
bool UnescapeIniValue(std::string_view t, QString& text, QStringList& list)
{
    static constexpr char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                           {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    const size_t n = t.size();
    size_t i = 0;
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype chopLimit = 0;

    enum class State { SkipBlanks, Normal, Hex, Oct, End };
    State state = State::SkipBlanks;
    char16_t code = 0;
    while (state != State::End) {
        switch (state) {
        case State::SkipBlanks:
            while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
            state = State::Normal;
            break;
        case State::Normal: {
            chopLimit = text.size();
            state = State::End;
            bool chop = true;
            while (i < n) {
                const char c = t[i];
                if (c == '\\') {
                    ++i;
                    if (i >= n) {
                        chop = false;
                        break;
                    }
                    const char e = t[i++];
                    const auto* known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                                                     [e](const char(&pair)[2]) { return pair[0] == e; });
                    if (known != std::end(kEscapes)) {
                        text += QLatin1Char((*known)[1]);
                        state = State::Normal;
                        break;
                    }
                    if (e == 'x') {
                        code = 0;
                        if (i >= n) {
                            chop = false;
                            break;
                        }
                        if (HexValue(t[i]) >= 0) {
                            state = State::Hex;
                            break;
                        }
                    } else if (OctValue(e) >= 0) {
                        code = static_cast<char16_t>(OctValue(e));
                        state = State::Oct;
                        break;
                    } else if (e == '\n' || e == '\r') {
                        if (i < n && (t[i] == '\n' || t[i] == '\r') && t[i] != e) ++i;
                    }
                    chopLimit = text.size();
                } else if (c == '"') {
                    ++i;
                    quoted = true;
                    inQuotes = !inQuotes;
                    if (!inQuotes) {
                        state = State::SkipBlanks;
                        break;
                    }
                } else if (c == ',' && !inQuotes) {
                    if (!quoted) ChopTrailingBlanks(text, chopLimit);
                    if (!isList) {
                        isList = true;
                        list.clear();
                    }
                    list.append(text);
                    text.clear();
                    quoted = false;
                    ++i;
                    state = State::SkipBlanks;
                    break;
                } else {
                    size_t j = i + 1;
                    while (j < n && t[j] != '\\' && t[j] != '"' && t[j] != ',') ++j;
                    text += fromUtf8(QByteArrayView(t.data() + i, static_cast<qsizetype>(j - i)));
                    i = j;
                }
            }
            if (state == State::End && chop && !quoted) ChopTrailingBlanks(text, chopLimit);
            break;
        }
        case State::Hex:
        case State::Oct: {
            const bool hex = state == State::Hex;
            const int digit = i < n ? (hex ? HexValue(t[i]) : OctValue(t[i])) : -1;
            if (digit >= 0) {
                code = static_cast<char16_t>((code << (hex ? 4 : 3)) + digit);
                ++i;
                break;
            }
            text += QChar(code);
            state = i < n ? State::Normal : State::End;
            break;
        }
        case State::End:
            break;
        }
    }
    if (isList) list.append(text);
    return isList;
}

// The number of arguments "@Rect(...)" and its kin are split into: one after each blank and
// one at each ")".
qsizetype TypedArgCount(const QString& s, qsizetype open)
{
    qsizetype count = 0;
    for (qsizetype i = open + 1; i < s.size(); ++i)
        if (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char(')')) ++count;
    return count;
}

QList<int> TypedArgs(const QString& s, qsizetype open)
{
    QList<int> out;
    QString item;
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char(')')) {
            out.append(item.toInt());
        } else if (c == QLatin1Char(' ')) {
            out.append(item.toInt());
            item.clear();
        } else {
            item.append(c);
        }
    }
    return out;
}

// A text that starts with "@" names a type: "@@" is a text's own "@", "@ByteArray(...)",
// "@String(...)", "@Rect(...)", "@Size(...)", "@Point(...)", "@Invalid()", and a value
// streamed by QDataStream in "@Variant(...)" and "@DateTime(...)".
QVariant IniTextToVariant(const QString& s)
{
    if (!s.startsWith(QLatin1Char('@'))) return s;
    if (s.endsWith(QLatin1Char(')'))) {
        if (s.startsWith(QLatin1String("@ByteArray("))) return QStringView(s).sliced(11).chopped(1).toLatin1();
        if (s.startsWith(QLatin1String("@String("))) return QStringView(s).sliced(8).chopped(1).toString();
        if (s.startsWith(QLatin1String("@Variant(")) || s.startsWith(QLatin1String("@DateTime("))) {
            const bool dateTime = s.at(1) == QLatin1Char('D');
            QByteArray bytes = QStringView(s).sliced(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&bytes, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant v;
            stream >> v;
            return v;
        }
        if (s.startsWith(QLatin1String("@Rect("))) {
            if (TypedArgCount(s, 5) == 4) {
                const QList<int> a = TypedArgs(s, 5);
                return QRect(a[0], a[1], a[2], a[3]);
            }
        } else if (s.startsWith(QLatin1String("@Size("))) {
            if (TypedArgCount(s, 5) == 2) {
                const QList<int> a = TypedArgs(s, 5);
                return QSize(a[0], a[1]);
            }
        } else if (s.startsWith(QLatin1String("@Point("))) {
            if (TypedArgCount(s, 6) == 2) {
                const QList<int> a = TypedArgs(s, 6);
                return QPoint(a[0], a[1]);
            }
        } else if (s == QLatin1String("@Invalid()")) {
            return QVariant();
        }
    }
    if (s.startsWith(QLatin1String("@@"))) return s.sliced(1);
    return s;
}

// A list stays a list of texts unless an item names a type; then every item is converted.
QVariant IniListToVariant(const QStringList& items)
{
    QStringList texts = items;
    for (QString& item : texts) {
        if (!item.startsWith(QLatin1Char('@'))) continue;
        if (item.size() < 2 || item.at(1) != QLatin1Char('@')) {
            QVariantList values;
            values.reserve(items.size());
            for (const QString& each : items) values.append(IniTextToVariant(each));
            return values;
        }
        item.remove(0, 1);
    }
    return texts;
}

// The keys' hash: FNV-1a over the section and the key's UTF-16 units (an ASCII key's bytes
// are its units), its bits then mixed, since the table takes the low ones.
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;
constexpr uint64_t kHashStep = 0x100000001B3ull;

uint64_t HashEnd(uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 33);
}

} // namespace

SettingsIniValues::SettingsIniValues(std::string text) : text_(std::move(text))
{
    sections_.push_back(QString());
    sectionAt_.insert(QString(), 0);
    slots_.assign(16, 0);
    if (text_.size() >= UINT32_MAX) return;
    std::string_view t(text_);
    size_t base = 0;
    if (t.substr(0, 3) == "\xEF\xBB\xBF") base = 3;
    t.remove_prefix(base);

    // Room for a key on every line, the table at most half full.
    const size_t lines = static_cast<size_t>(std::count(t.begin(), t.end(), '\n')) + 1;
    entries_.reserve(lines);
    size_t tableSize = 16;
    while (tableSize < 2 * lines) tableSize *= 2;
    slots_.assign(tableSize, 0);

    uint32_t current = 0;
    size_t pos = 0;
    IniLine line;
    for (bool first = true; NextIniLine(t, pos, line); first = false) {
        const std::string_view text = t.substr(line.start, line.end - line.start);
        if (text.front() == '[') {
            const size_t close = text.find(']');
            const std::string_view raw = AsciiTrimmed(text.substr(1, (close == kNone ? text.size() : close) - 1));
            const auto is = [raw](std::string_view word) {
                return raw.size() == word.size() && std::equal(raw.begin(), raw.end(), word.begin(), [](char a, char b) {
                           return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                       });
            };
            QString name;
            if (!is("general")) {
                name = is("%general") ? QString::fromLatin1(raw.data() + 1, static_cast<qsizetype>(raw.size() - 1))
                                      : UnescapeIniKey(raw);
                name += QLatin1Char('/');
            }
            const auto found = sectionAt_.constFind(name);
            if (found != sectionAt_.constEnd()) {
                current = *found;
            } else {
                current = static_cast<uint32_t>(sections_.size());
                sections_.push_back(name);
                sectionAt_.insert(name, current);
            }
            continue;
        }
        if (line.equals == kNone) continue;
        const size_t eq = line.equals - line.start;
        std::string_view rawKey = text.substr(0, eq);
        // QSettings takes the keys before the first section from the file's first byte: a
        // byte-order mark and the blanks after it belong to the first key there, and decoding
        // it as UTF-8 drops one mark at its start.
        if (first && base > 0 && t.substr(0, line.start).find_first_of("\r\n") == kNone)
            rawKey = std::string_view(text_).substr(0, base + line.start + eq);
        rawKey = AsciiTrimmed(rawKey);
        Entry e;
        e.section = current;
        e.valueAt = static_cast<uint32_t>(base + line.start + eq + 1);
        e.valueSize = static_cast<uint32_t>(text.size() - eq - 1);
        if (std::all_of(rawKey.begin(), rawKey.end(),
                        [](char c) { return c != '%' && c != '\\' && static_cast<unsigned char>(c) < 0x80; })) {
            e.decoded = 0;
            e.keyAt = static_cast<uint32_t>(rawKey.data() - text_.data());
            e.keySize = static_cast<uint32_t>(rawKey.size());
        } else {
            const QString key = UnescapeIniKey(rawKey);
            e.decoded = 1;
            e.keyAt = static_cast<uint32_t>(keyChars_.size());
            e.keySize = static_cast<uint32_t>(key.size());
            keyChars_.insert(keyChars_.end(), key.utf16(), key.utf16() + key.size());
        }
        Insert(e);
    }
}

QString SettingsIniValues::KeyText(const Entry& e) const
{
    if (e.decoded) return QStringView(keyChars_.data() + e.keyAt, static_cast<qsizetype>(e.keySize)).toString();
    return QString::fromLatin1(text_.data() + e.keyAt, static_cast<qsizetype>(e.keySize));
}

bool SettingsIniValues::KeyIs(const Entry& e, QStringView key) const
{
    if (key.size() != static_cast<qsizetype>(e.keySize)) return false;
    if (e.decoded) return QStringView(keyChars_.data() + e.keyAt, static_cast<qsizetype>(e.keySize)) == key;
    const char* bytes = text_.data() + e.keyAt;
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key[i].unicode() != static_cast<unsigned char>(bytes[i])) return false;
    return true;
}

uint64_t SettingsIniValues::Hash(uint32_t section, QStringView key)
{
    uint64_t h = kHashStart ^ section;
    for (const QChar c : key) h = (h ^ c.unicode()) * kHashStep;
    return HashEnd(h);
}

uint64_t SettingsIniValues::HashOf(const Entry& e) const
{
    if (e.decoded) return Hash(e.section, QStringView(keyChars_.data() + e.keyAt, static_cast<qsizetype>(e.keySize)));
    uint64_t h = kHashStart ^ e.section;
    for (uint32_t i = 0; i < e.keySize; ++i) h = (h ^ static_cast<unsigned char>(text_[e.keyAt + i])) * kHashStep;
    return HashEnd(h);
}

const SettingsIniValues::Entry* SettingsIniValues::Find(uint32_t section, QStringView key) const
{
    const size_t mask = slots_.size() - 1;
    for (size_t i = Hash(section, key) & mask;; i = (i + 1) & mask) {
        if (slots_[i] == 0) return nullptr;
        const Entry& e = entries_[slots_[i] - 1];
        if (e.section == section && KeyIs(e, key)) return &e;
    }
}

void SettingsIniValues::Insert(const Entry& key)
{
    const auto unit = [this](const Entry& e, uint32_t i) -> char16_t {
        return e.decoded ? keyChars_[e.keyAt + i] : static_cast<unsigned char>(text_[e.keyAt + i]);
    };
    size_t mask = slots_.size() - 1;
    size_t i = HashOf(key) & mask;
    for (; slots_[i] != 0; i = (i + 1) & mask) {
        Entry& old = entries_[slots_[i] - 1];
        if (old.section != key.section || old.keySize != key.keySize) continue;
        uint32_t n = 0;
        while (n < key.keySize && unit(old, n) == unit(key, n)) ++n;
        if (n < key.keySize) continue;
        // A key again in its section: the last line counts.
        old.valueAt = key.valueAt;
        old.valueSize = key.valueSize;
        if (key.decoded) keyChars_.resize(key.keyAt);
        return;
    }
    entries_.push_back(key);
    slots_[i] = static_cast<uint32_t>(entries_.size());
    if (entries_.size() * 2 <= slots_.size()) return;
    // At half full the table doubles (lines that end in a CR alone were not counted).
    slots_.assign(slots_.size() * 2, 0);
    mask = slots_.size() - 1;
    for (size_t n = 0; n < entries_.size(); ++n) {
        size_t j = HashOf(entries_[n]) & mask;
        while (slots_[j] != 0) j = (j + 1) & mask;
        slots_[j] = static_cast<uint32_t>(n + 1);
    }
}

std::optional<QVariant> SettingsIniValues::Value(const QString& path) const
{
    // The longest section that is a prefix of the path and holds the rest of it as a key; the
    // top level ("") last.
    for (qsizetype slash = path.lastIndexOf(QLatin1Char('/'));;) {
        const auto s = sectionAt_.constFind(slash < 0 ? QString() : path.left(slash + 1));
        if (s != sectionAt_.constEnd()) {
            if (const Entry* e = Find(*s, QStringView(path).sliced(slash + 1))) {
                QString text;
                QStringList list;
                if (UnescapeIniValue(std::string_view(text_).substr(e->valueAt, e->valueSize), text, list))
                    return IniListToVariant(list);
                return IniTextToVariant(text);
            }
        }
        if (slash < 0) return std::nullopt;
        slash = slash == 0 ? -1 : path.lastIndexOf(QLatin1Char('/'), slash - 1);
    }
}

QStringList SettingsIniValues::Children(const QString& prefix, bool groups) const
{
    QStringList out;
    const auto take = [&](QStringView rest) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        if ((slash >= 0) != groups) return;
        out.append((groups ? rest.first(slash) : rest).toString());
    };
    // Per section: whether all its keys lie below the prefix, or only those that begin with
    // the rest of the prefix, or none.
    std::vector<int> how(sections_.size(), 0);
    for (size_t s = 0; s < sections_.size(); ++s)
        how[s] = sections_[s].startsWith(prefix) ? 1 : prefix.startsWith(sections_[s]) ? 2 : 0;
    for (const Entry& e : entries_) {
        const QString& section = sections_[e.section];
        const QString key = KeyText(e);
        if (how[e.section] == 1) {
            QString rest = section.sliced(prefix.size());
            rest.append(key);
            take(rest);
        } else if (how[e.section] == 2) {
            const QStringView below = QStringView(prefix).sliced(section.size());
            if (key.startsWith(below)) take(QStringView(key).sliced(below.size()));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

QStringList SettingsIniValues::ChildKeys(const QString& prefix) const { return Children(prefix, false); }

QStringList SettingsIniValues::ChildGroups(const QString& prefix) const { return Children(prefix, true); }

} // namespace platform
