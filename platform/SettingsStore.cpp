#include "SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <algorithm>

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

} // namespace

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
    QDir().mkpath(ConfigRoot());
    QSettings s(Q(SettingsFilePath(app)), QSettings::IniFormat);
    s.beginGroup(Group(section));
    s.setValue(Q(key), Q(value));
    s.endGroup();
    s.sync();
    return s.status() == QSettings::NoError;
}

bool DeleteSetting(const std::string& app, const std::string& section, const std::string& key)
{
    QSettings s(Q(SettingsFilePath(app)), QSettings::IniFormat);
    if (key.empty()) {
        s.remove(Group(section));
    } else {
        s.beginGroup(Group(section));
        s.remove(Q(key));
        s.endGroup();
    }
    s.sync();
    return s.status() == QSettings::NoError;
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
