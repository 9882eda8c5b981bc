// Windows under a real window manager. The test programs draw offscreen, where a window is
// framed the moment it is shown; under an X window manager the frame comes a moment later,
// which a window that places itself must allow for. A test here starts a screen of its own
// (Xvfb) with openbox on it and runs some of its program's own tests there again, on Qt's X11
// platform. Skipped where the machine has no Xvfb or no openbox.
#pragma once

#include "TestTime.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace wmtest {

// True in the run on the window manager's screen.
inline bool OnWindowManager()
{
    const char* v = std::getenv("KAVREL_TEST_ON_WINDOW_MANAGER");
    return v && *v == '1';
}

struct Run {
    bool available = false; // Xvfb and openbox found and started
    int exitCode = -1;
    std::string output;
};

// True in the run on a screen with no window manager (RunOnBareScreen).
inline bool OnBareScreen()
{
    const char* v = std::getenv("KAVREL_TEST_ON_BARE_SCREEN");
    return v && *v == '1';
}

// Starts an X server (Xvfb) with one screen of the size in `server`: the display's number, or ""
// where none could be started (the server is then ended). Skipped ("") with no Xvfb.
inline QString StartScreen(QProcess& server, QSize screen)
{
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return {};
    // The server picks a free display and writes its number to its standard output.
    server.start(xvfb, {"-displayfd", "1", "-screen", "0", QString("%1x%2x24").arg(screen.width()).arg(screen.height()),
                        "-nolisten", "tcp"});
    if (!server.waitForStarted(testtime::EventMs())) return {};
    // A busy machine may take a while over the server's start (it compiles its keymap first).
    QString number;
    for (int waited = 0; waited < testtime::EventMs() && !number.contains('\n') &&
                         server.state() == QProcess::Running;
         waited += 50) {
        server.waitForReadyRead(50);
        number += QString::fromLatin1(server.readAllStandardOutput());
    }
    number = number.trimmed();
    if (number.isEmpty()) {
        server.kill();
        server.waitForFinished(5000);
    }
    return number;
}

inline void EndProcess(QProcess& process)
{
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Runs this program's tests the filter names with the environment on the X display.
inline void RunTestsOn(Run& r, const QString& filter, QProcessEnvironment env)
{
    env.insert("KAVREL_TEST_QPA", "xcb");
    // The leak check stays with the offscreen run: the X11 client libraries keep their own.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    child.waitForFinished(testtime::Ms(300000));
    r.output = QString::fromUtf8(child.readAll()).toStdString();
    r.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// Runs this program's tests the filter names on a screen of the size with no window manager:
// the tests play one themselves.
inline Run RunOnBareScreen(const QString& filter, QSize screen)
{
    Run r;
    QProcess server;
    const QString number = StartScreen(server, screen);
    if (number.isEmpty()) return r;
    r.available = true;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + number);
    env.insert("KAVREL_TEST_ON_BARE_SCREEN", "1");
    RunTestsOn(r, filter, env);
    EndProcess(server);
    return r;
}

// Runs this program's tests the filter names on a screen of the size with openbox.
inline Run RunOnWindowManager(const QString& filter, QSize screen)
{
    Run r;
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (openbox.isEmpty()) return r;
    QProcess server;
    const QString number = StartScreen(server, screen);
    if (number.isEmpty()) return r;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":" + number);
    QProcess manager;
    manager.setProcessEnvironment(env);
    manager.setStandardOutputFile(QProcess::nullDevice());
    manager.setStandardErrorFile(QProcess::nullDevice());
    // A window mapped while openbox is still starting may never be framed: the tests start once
    // openbox has taken the screen, which it tells by running its start-up command.
    QTemporaryDir ready;
    const QString readyFile = ready.filePath("wm-ready");
    QString quoted = readyFile;
    quoted.replace("'", "'\\''");
    manager.start(openbox, {"--startup", "touch '" + quoted + "'"});
    bool managing = manager.waitForStarted(testtime::EventMs());
    r.available = managing;
    for (int waited = 0; managing && !QFileInfo::exists(readyFile); waited += 20) {
        if (waited >= testtime::EventMs() || manager.state() != QProcess::Running) {
            managing = false;
            r.output = "openbox did not take the screen";
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (managing) {
        env.insert("KAVREL_TEST_ON_WINDOW_MANAGER", "1");
        RunTestsOn(r, filter, env);
    }
    EndProcess(manager);
    EndProcess(server);
    return r;
}

// Lets events come until the condition holds or about `ms` milliseconds have gone by.
template <typename Condition>
bool EventsUntil(Condition condition, int ms = 10000)
{
    for (int waited = 0; waited < ms; waited += 10) {
        QApplication::processEvents();
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QApplication::processEvents();
    return condition();
}

// Whether the window manager framed the window.
inline bool Framed(const QWidget* w) { return w->isVisible() && w->frameGeometry() != w->geometry(); }

} // namespace wmtest
