#include "SettingsStore.h"

#include "HostFile.h"
#include "SettingsIni.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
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

// A key path as QSettings compares it: "/"-separated without empty parts.
QString Normal(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/')); }

// The group's keys lie below this prefix: "Settings/MainWin/", "" for the top level.
QString GroupPrefix(const std::string& section)
{
    const QString g = Normal(Group(section));
    return g.isEmpty() ? g : g + QLatin1Char('/');
}

// The path of a key below the top level ("Settings/MainWin/Width").
std::string KeyPath(const std::string& section, const std::string& key)
{
    return S(Group(section) + QLatin1Char('/') + Q(key));
}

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

// The parsed forms of the store's files, each with the facts of the file it was read from. A
// form is used again while the file keeps its identity, size and times; a save of ours drops
// it. Facts that moved while the file was read are kept as unknown, so that the next read
// reads the file again.
struct FileFacts {
    bool known = false;
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    host::TimeStamp written;
    host::TimeStamp changed;

    bool Same(const FileFacts& o) const
    {
        return known && o.known && exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               written.seconds == o.written.seconds && written.nanoseconds == o.written.nanoseconds &&
               changed.seconds == o.changed.seconds && changed.nanoseconds == o.changed.nanoseconds;
    }
};

FileFacts FactsOf(const std::string& path)
{
    FileFacts f;
    host::EntryStat st;
    const int e = host::StatPath(path, st);
    if (e != 0 && e != ENOENT) return f;
    f.known = true;
    f.exists = e == 0;
    if (!f.exists) return f;
    f.device = st.device;
    f.inode = st.inode;
    f.size = st.size;
    f.written = st.written;
    f.changed = st.changed;
    return f;
}

struct Parsed {
    FileFacts facts;
    std::shared_ptr<const SettingsIniValues> values;
};

std::mutex g_parsedLock;
std::map<std::string, Parsed> g_parsed;
std::atomic<uint64_t> g_parses{0};

void ForgetParsed(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(g_parsedLock);
    g_parsed.erase(path);
}

// The keys and values of an application's store as the file holds them now. A file that
// cannot be read (missing, no regular file, too big, no permission) holds none.
std::shared_ptr<const SettingsIniValues> StoreValues(const std::string& app)
{
    const std::string path = SettingsFilePath(app);
    const FileFacts before = FactsOf(path);
    const std::lock_guard<std::mutex> hold(g_parsedLock);
    const auto found = g_parsed.find(path);
    if (found != g_parsed.end() && found->second.facts.Same(before)) return found->second.values;

    std::string text;
    if (before.exists && host::ReadWholeFile(path, text, kMaxStoreBytes) != 0) text.clear();
    Parsed p;
    p.values = std::make_shared<const SettingsIniValues>(std::move(text));
    g_parses.fetch_add(1, std::memory_order_relaxed);
    const FileFacts after = FactsOf(path);
    if (after.Same(before)) p.facts = before;
    g_parsed[path] = p;
    return p.values;
}

QString ValueText(const QVariant& v)
{
    // A value that some other writer left unquoted with commas in it reads back as a list.
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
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
    changes_.push_back({KeyPath(section, key), value, false});
}

void SettingsSave::Delete(const std::string& section, const std::string& key)
{
    changes_.push_back({KeyPath(section, key), std::string(), true});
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

        SettingsIniText ini(text);
        for (const Change& c : changes_) {
            if (c.erase) ini.Erase(c.path);
            else ini.Set(c.path, c.value);
        }
        const std::string out = ini.Text();
        if (out == text) return true;
        ForgetParsed(path);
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

std::optional<std::string> FindSetting(const std::string& app, const std::string& section, const std::string& key)
{
    if (key.empty()) return std::nullopt;
    const std::optional<QVariant> v = StoreValues(app)->Value(GroupPrefix(section) + Normal(Q(key)));
    if (!v || !v->isValid()) return std::nullopt;
    return S(ValueText(*v));
}

std::string GetSetting(const std::string& app, const std::string& section, const std::string& key,
                       const std::string& defaultValue)
{
    std::optional<std::string> v = FindSetting(app, section, key);
    return v ? std::move(*v) : defaultValue;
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
    const std::shared_ptr<const SettingsIniValues> values = StoreValues(app);
    const QString prefix = GroupPrefix(section);
    const QStringList keys = values->ChildKeys(prefix);
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(static_cast<size_t>(keys.size()));
    for (const QString& k : keys) {
        const std::optional<QVariant> v = k.isEmpty() ? std::nullopt : values->Value(prefix + k);
        out.emplace_back(S(k), v ? S(ValueText(*v)) : std::string());
    }
    return out;
}

std::vector<std::string> GetSubSections(const std::string& app, const std::string& section)
{
    const QStringList groups = StoreValues(app)->ChildGroups(GroupPrefix(section));
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(groups.size()));
    for (const QString& g : groups) out.push_back(S(g));
    return out;
}

uint64_t SettingsFileParses() { return g_parses.load(std::memory_order_relaxed); }

} // namespace platform
