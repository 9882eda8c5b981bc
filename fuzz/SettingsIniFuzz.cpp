// Settings files are text anyone may edit by hand: whatever their bytes, reading them and
// making a save's changes ends, and the text it makes is stable: read and written again
// untouched it stays as it is, and the same changes made to it again change nothing more (a
// key added once is found the next time, no section swallows what a save added after it).
// The store's own reader answers as QSettings does for the same file once QSettings has read
// all of it: the same keys with the same values, the same keys and groups below every group.
// QSettings keeps what it read of recent files, so libFuzzer's leak check would scan the heap
// after most inputs: run it as ./fuzz/run.sh SettingsIniFuzz 300 -detect_leaks=0 (the tests
// look for leaks of the reader under the sanitizers).
#include "FuzzSupport.h"
#include "SettingsIni.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok)
{
    if (!ok) std::abort();
}

std::string Changed(const std::string& text, const std::string& key, const std::string& value)
{
    platform::SettingsIniText ini(text);
    ini.Set("Settings/MainWin/Width", "640");
    ini.Set("Settings/Title", "写真, \"x\"; \\ @y\n\x01" "F");
    ini.Set("General/Key", "g");
    ini.Set("Top", " t ");
    ini.Erase("Settings/Search");
    ini.Set("Settings/Search/S_nKey", "2");
    ini.Erase("Other");
    ini.Set("Fuzz/" + key, value);
    ini.Set(key, value);
    return ini.Text();
}

QString Normal(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/')); }

// What the store hands its callers for a value.
QString Text(const QVariant& v)
{
    if (v.userType() == QMetaType::QStringList) return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

void CheckAgainstQSettings(const std::string& text)
{
    // A name of its own for every input: QSettings keeps what it read of a file by its name.
    static uint64_t serial = 0;
    const std::string path = kavrel_fuzz::Scratch("settings", ("judge" + std::to_string(serial++) + ".ini").c_str());
    kavrel_fuzz::WriteWhole(path, text);
    const platform::SettingsIniValues ours(text);
    {
        QSettings judge(QString::fromStdString(path), QSettings::IniFormat);
        const QStringList keys = judge.allKeys(); // reads every section
        QStringList groups{QString()};
        for (const QString& k : keys) {
            const QVariant want = k.isEmpty() ? QVariant() : judge.value(k);
            const QString n = Normal(k);
            const std::optional<QVariant> got = k.isEmpty() ? std::nullopt : ours.Value(n);
            Check(want.isValid() == (got && got->isValid()));
            if (want.isValid()) Check(Text(want) == Text(*got));
            for (qsizetype slash = n.indexOf(QLatin1Char('/')); slash > 0; slash = n.indexOf(QLatin1Char('/'), slash + 1))
                groups.append(n.left(slash));
        }
        groups.removeDuplicates();
        for (const QString& g : groups) {
            judge.beginGroup(g);
            const QString prefix = g.isEmpty() ? g : g + QLatin1Char('/');
            Check(judge.childKeys() == ours.ChildKeys(prefix));
            Check(judge.childGroups() == ours.ChildGroups(prefix));
            judge.endGroup();
        }
    }
    ::unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kavrel_fuzz::OwnFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string once = platform::SettingsIniText(text).Text();
    Check(platform::SettingsIniText(once).Text() == once);

    // A key and a value of the input's own first bytes.
    const std::string key = text.substr(0, std::min<size_t>(size, 16));
    const std::string value = size > 16 ? text.substr(16, 16) : std::string();
    const std::string changed = Changed(text, key, value);
    Check(Changed(changed, key, value) == changed);

    CheckAgainstQSettings(text);
    CheckAgainstQSettings(changed);
    return 0;
}
