#include "SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <string>

using namespace platform;

namespace {

const QString kHelper = QStringLiteral(KAVREL_BIN_DIR "/kavrel_settings_helper");

QProcess* StartHelper(const QStringList& args)
{
    auto* p = new QProcess;
    p->start(kHelper, args);
    return p;
}

std::string RunHelper(const QStringList& args)
{
    QProcess p;
    p.start(kHelper, args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString();
    return p.readAllStandardOutput().toStdString();
}

} // namespace

TEST(SettingsStore, GetSetDeleteAndEnumerate)
{
    const std::string app = "StoreBasics";
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "-1");
    EXPECT_TRUE(SaveSetting(app, "Settings\\MainWin", "Width", "640"));
    EXPECT_TRUE(SaveSetting(app, "Settings\\MainWin", "Height", "480"));
    EXPECT_TRUE(SaveSetting(app, "Settings", "Title", "写真, カメラ; =\"x\" @y"));
    EXPECT_TRUE(SaveSetting(app, "Settings", "Empty", ""));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "640");
    EXPECT_EQ(GetSetting(app, "Settings", "Title"), "写真, カメラ; =\"x\" @y");
    EXPECT_EQ(GetSetting(app, "Settings", "Empty", "default"), "");
    EXPECT_EQ(GetSetting("OtherApp", "Settings\\MainWin", "Width", "-1"), "-1");

    // The section's own keys in key order; the sub-section's keys are not among them.
    const auto all = GetAllSettings(app, "Settings");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].first, "Empty");
    EXPECT_EQ(all[1], std::make_pair(std::string("Title"), std::string("写真, カメラ; =\"x\" @y")));

    EXPECT_TRUE(DeleteSetting(app, "Settings\\MainWin", "Width"));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Width", "-1"), "-1");
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Height"), "480");
    EXPECT_TRUE(DeleteSetting(app, "Settings"));
    EXPECT_EQ(GetSetting(app, "Settings\\MainWin", "Height", "none"), "none");
    EXPECT_TRUE(GetAllSettings(app, "Settings").empty());
}

TEST(SettingsStore, FileIsUtf8IniUnderConfigHome)
{
    ASSERT_TRUE(SaveSetting("Kavrel", "Settings\\MainWin", "Caption", "写真"));
    const std::string path = SettingsFilePath("Kavrel");
    EXPECT_EQ(path, std::string(getenv("XDG_CONFIG_HOME")) + "/kavrel/Kavrel.ini");
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[Settings]")) << text.toStdString();
    EXPECT_TRUE(text.contains("MainWin\\Caption=写真") || text.contains("[Settings/MainWin]")) << text.toStdString();
}

TEST(SettingsStore, UnwritableStoreReportsFailure)
{
    // A folder where the file should be makes every write fail, whoever runs the test.
    const std::string path = SettingsFilePath("Blocked");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(path)));
    EXPECT_FALSE(SaveSetting("Blocked", "Settings", "Width", "1"));
}

TEST(SettingsStore, ValueWrittenByOneProcessIsReadByAnother)
{
    EXPECT_TRUE(SaveSetting("Kavrel", "Settings", "FromParent", "親"));
    EXPECT_EQ(RunHelper({"get", "Kavrel", "Settings", "FromParent", "none"}), "親");
    RunHelper({"set", "Kavrel", "Settings\\MainWin", "Left", "120"});
    EXPECT_EQ(GetSetting("Kavrel", "Settings\\MainWin", "Left", "-1"), "120");
}

TEST(SettingsStore, TwoProcessesWritingDifferentKeysKeepBoth)
{
    const int n = 40;
    QProcess* a = StartHelper({"setmany", "Kavrel", "Settings\\Both", "A", QString::number(n)});
    QProcess* b = StartHelper({"setmany", "Kavrel", "Settings\\Both", "B", QString::number(n)});
    for (int i = 0; i < n; ++i) EXPECT_TRUE(SaveSetting("Kavrel", "Settings\\Both", "C" + std::to_string(i), "x"));
    for (QProcess* p : {a, b}) {
        EXPECT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 0);
        delete p;
    }
    const auto all = GetAllSettings("Kavrel", "Settings\\Both");
    EXPECT_EQ(all.size(), 3u * n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "A" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "B" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(GetSetting("Kavrel", "Settings\\Both", "C" + std::to_string(i)), "x");
    }
}
