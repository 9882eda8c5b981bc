// Running the current test again in a child process of the test program, at another device
// pixel ratio: a process's screens and their ratios are fixed before its application starts,
// so a test of drawing for a high-resolution screen runs where the ratio was set first (Qt's
// scale factor in the environment, or screens of the offscreen platform given as arguments).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace testsupport {

constexpr const char* kRatioChildMark = "KAVREL_TEST_RATIO_CHILD";

// True in the child; in the parent runs the current test in a child started with the extra
// environment ("NAME=value") and arguments, expects it to pass, and returns false.
inline bool InRatioChild(const QStringList& env, const QStringList& args = {})
{
    if (qEnvironmentVariableIsSet(kRatioChildMark)) return true;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kRatioChildMark), QStringLiteral("1"));
    for (const QString& kv : env) e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    child.setProcessEnvironment(e);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all = {QStringLiteral("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())};
    all += args;
    child.start(QCoreApplication::applicationFilePath(), all);
    EXPECT_TRUE(child.waitForFinished(120000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << out;
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return false;
}

inline bool IsRatioChild() { return qEnvironmentVariableIsSet(kRatioChildMark); }

} // namespace testsupport
