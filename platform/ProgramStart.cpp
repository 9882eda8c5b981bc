#include "ProgramStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

} // namespace

bool IsExecutableFile(const std::string& hostPath)
{
    if (hostPath.empty()) return false;
    const QFileInfo info(Q(hostPath));
    return info.isFile() && info.isExecutable();
}

std::string FindProgram(const std::string& command)
{
    if (command.empty()) return {};
    if (command.find('/') != std::string::npos) {
        // A relative path would depend on whatever the current folder happens to be.
        if (command.front() != '/') return {};
        return IsExecutableFile(command) ? QDir::cleanPath(Q(command)).toStdString() : std::string();
    }
    // The programs that ship with Kavrel sit beside it and are found first.
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + Q(command);
    if (IsExecutableFile(beside.toStdString())) return beside.toStdString();
    const QString onPath = QStandardPaths::findExecutable(Q(command));
    return onPath.isEmpty() || !IsExecutableFile(onPath.toStdString()) ? std::string() : onPath.toStdString();
}

int64_t StartProgram(const std::string& command, const std::vector<std::string>& args)
{
    const std::string program = FindProgram(command);
    if (program.empty()) return 0;
    QStringList list;
    for (const std::string& a : args) list << Q(a);
    qint64 pid = 0;
    if (!QProcess::startDetached(Q(program), list, QString(), &pid) || pid <= 0) return 0;
    return pid;
}

} // namespace platform
