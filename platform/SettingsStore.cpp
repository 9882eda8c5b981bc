#include "SettingsStore.h"

#include "HostFile.h"
#include "SettingsIni.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
