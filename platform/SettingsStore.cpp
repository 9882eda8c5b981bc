#include "SettingsStore.h"

#include "HostFile.h"

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

namespace platform {

namespace {

QString Q(const std::string& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString ConfigRoot()
{
    QString root = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (root.isEmpty() || !QDir::isAbsolutePath(root)) root = QDir::homePath() + QStringLiteral("/.config");
    return root + QStringLiteral("/kavrel");
}

// "Settings\MainWin" is the group path "Settings/MainWin".
QString Group(const std::string& section)
{
    QString g = Q(section);
    g.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return g;
}

QString ValueText(const QVariant& v)
{
    // A value that some other writer left unquoted with commas in it reads back as a list.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// "a//b/" → "a/b": the key paths QSettings compares.
QString NormalPath(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/')); }

QString KeyPath(const std::string& section, const std::string& key)
{
    return NormalPath(Group(section) + QLatin1Char('/') + Q(key));
}

// ---- The file's text in QSettings' INI form ----
//
// A save changes the lines of its own keys and leaves every other line as it stands, so that
// values of any type another writer put there stay byte for byte.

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
// break; an unquoted ";" starts a comment that ends with the line.
size_t LineEnd(const std::string& t, size_t at)
{
    bool quoted = false;
    size_t i = at;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '\n' || c == '\r') {
            if (!quoted) return i;
        } else if (c == '\\') {
            if (i + 2 < t.size() && t[i + 1] == '\r' && t[i + 2] == '\n') ++i;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            while (i < t.size() && t[i] != '\n' && t[i] != '\r') ++i;
            return i;
        }
        ++i;
    }
    return t.size();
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

class IniText {
public:
    explicit IniText(const std::string& text)
    {
        size_t at = 0;
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            bom_ = true;
            at = 3;
        }
        blocks_.emplace_back();
        while (at < text.size()) {
            const size_t end = LineEnd(text, at);
            std::string line = text.substr(at, end - at);
            at = end;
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
            if (eq != std::string_view::npos && !Trimmed(trimmed.substr(0, eq)).empty()) {
                const QString key = NormalPath(DecodeName(Trimmed(trimmed.substr(0, eq))));
                l.path = b.section.isEmpty() ? key : NormalPath(b.section + QLatin1Char('/') + key);
                l.entry = !l.path.isEmpty();
            }
            l.text = std::move(line);
            b.lines.push_back(std::move(l));
            if (b.lines.back().entry) {
                where_[b.lines.back().path].push_back({blocks_.size() - 1, b.lines.size() - 1});
                b.insertAt = b.lines.size();
            }
        }
    }

    void Set(const QString& path, const QString& value)
    {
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

    // A key and everything below it; every key for "".
    void Erase(const QString& path)
    {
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

    std::string Text() const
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

private:
    struct Line {
        std::string text;
        QString path;
        bool entry = false;
        bool gone = false;
    };
    struct Block {
        std::string header; // as written; "" for the lines before the first header
        QString section;    // "" for the top level
        std::vector<Line> lines;
        size_t insertAt = 0; // new keys go after the section's last entry
        bool lostEntries = false;
        bool added = false;
    };
    using At = std::pair<size_t, size_t>;

    void Drop(const At& at)
    {
        blocks_[at.first].lines[at.second].gone = true;
        blocks_[at.first].lostEntries = true;
    }

    bool bom_ = false;
    std::vector<Block> blocks_;
    QHash<QString, std::vector<At>> where_;
};

// The file is at most this big; a bigger one is no settings file of ours, and is left alone.
constexpr int64_t kMaxStoreBytes = 64 << 20;

// Saves of one store take turns; each holds the lock for the few milliseconds of its write.
bool TakeStoreLock(host::LockFile& lock, const std::string& path)
{
    for (int tries = 0; tries < 5000; ++tries) {
        const int e = lock.Take(path);
        if (e == 0) return true;
        if (e != EWOULDBLOCK) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int64_t Milliseconds(const host::TimeStamp& t) { return t.seconds * 1000 + t.nanoseconds / 1000000; }

// QSettings reads a file again only when its size or its modification time (to the
// millisecond) changed. A new content of the old size written within the old one's clock tick
// would pass for the old one: its time is moved a millisecond on.
void KeepApartFromOld(const std::string& path, const host::EntryStat& old)
{
    host::EntryStat now;
    if (host::StatPath(path, now) != 0 || now.size != old.size) return;
    const int64_t ms = Milliseconds(old.written);
    if (Milliseconds(now.written) != ms) return;
    host::TimeStamp later;
    later.seconds = (ms + 1) / 1000;
    later.nanoseconds = (ms + 1) % 1000 * 1000000;
    (void)host::SetWrittenTime(path, later);
}

} // namespace

SettingsSave::SettingsSave(std::string app) : app_(std::move(app)) {}

void SettingsSave::Set(const std::string& section, const std::string& key, const std::string& value)
{
    changes_.push_back({S(KeyPath(section, key)), value, false});
}

void SettingsSave::Delete(const std::string& section, const std::string& key)
{
    changes_.push_back({S(KeyPath(section, key)), std::string(), true});
}

bool SettingsSave::Commit() const
{
    try {
        const std::string path = SettingsFilePath(app_);
        if (host::MakeFolders(S(ConfigRoot())) != 0) return false;
        struct Held {
            host::LockFile lock;
            ~Held() { lock.ReleaseAndRemove(); }
        } held;
        if (!TakeStoreLock(held.lock, path + ".kvlock")) return false;

        host::EntryStat old;
        const int stated = host::StatPath(path, old);
        if (stated != 0 && stated != ENOENT) return false;
        std::string text;
        if (stated == 0 && host::ReadWholeFile(path, text, kMaxStoreBytes) != 0) return false;

        IniText ini(text);
        for (const Change& c : changes_) {
            if (c.erase) ini.Erase(Q(c.path));
            else ini.Set(Q(c.path), Q(c.value));
        }
        const std::string out = ini.Text();
        if (out == text) return true;
        if (host::WriteFileAtomic(path, out) != 0) return false;
        if (stated == 0) KeepApartFromOld(path, old);
        return true;
    } catch (...) {
        return false;
    }
}

std::string SettingsFilePath(const std::string& app)
{
    QString name = Q(app);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) name = QStringLiteral("_");
    return S(ConfigRoot() + QLatin1Char('/') + name + QStringLiteral(".ini"));
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue)
{
    QSettings s(Q(SettingsFilePath(app)), QSettings::IniFormat);
    s.beginGroup(Group(section));
    const QVariant v = s.value(Q(key));
    if (!v.isValid()) return defaultValue;
    return S(ValueText(v));
}

bool SaveSetting(const std::string& app, const std::string& section, const std::string& key, const std::string& value)
{
    SettingsSave save(app);
    save.Set(section, key, value);
    return save.Commit();
}

bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key)
{
    SettingsSave save(app);
    save.Delete(section, key);
    return save.Commit();
}

std::vector<std::pair<std::string, std::string>> GetAllSettings(const std::string& app, const std::string& section)
{
    QSettings s(Q(SettingsFilePath(app)), QSettings::IniFormat);
    s.beginGroup(Group(section));
    QStringList keys = s.childKeys();
    std::sort(keys.begin(), keys.end());
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(static_cast<size_t>(keys.size()));
    for (const QString& k : keys) out.emplace_back(S(k), S(ValueText(s.value(k))));
    return out;
}

std::vector<std::string> GetSubSections(const std::string& app, const std::string& section)
{
    QSettings s(Q(SettingsFilePath(app)), QSettings::IniFormat);
    if (!section.empty()) s.beginGroup(Group(section));
    QStringList groups = s.childGroups();
    std::sort(groups.begin(), groups.end());
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(groups.size()));
    for (const QString& g : groups) out.push_back(S(g));
    return out;
}

} // namespace platform
