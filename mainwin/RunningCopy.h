// One running image manager per user and program folder. The first copy listens on a local
// socket named after both, in a folder of this user's own (platform::PrivateSocketFolder: the
// runtime folder, else a short folder of the program's under /tmp, whatever TMPDIR is); a later
// start finds it there, asks it to bring its window to the front, and ends at once. Nothing here
// waits longer than a few seconds: a start that cannot ask the running copy says why (run log)
// and goes on.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QLocalServer;

class RunningCopy : public QObject {
public:
    // The socket name for this user and the program folder (a host path).
    static std::string NameFor(const std::string& programFolder);

    // The socket of that name in this user's socket folder.
    explicit RunningCopy(std::string name);
    // The socket of that name in the given folder; an empty folder is a folder that could not
    // be had, for the reason given.
    RunningCopy(std::string name, const std::string& folder, std::string why);
    ~RunningCopy() override;

    // True when another copy answers on the socket; it has been asked to come to the front.
    // False when none does: Why() is empty when nobody listens there (no copy runs), else it
    // says why the running copy could not be asked (also written to the run log).
    bool RaiseRunning();
    // Listens on the socket (taking over a socket file a crashed copy left behind); each later
    // start calls onRaise. False, with the reason in Why() and the run log, when the socket
    // cannot be had.
    bool Listen(std::function<void()> onRaise);
    // Takes no more starts: the socket closes (a later start finds no copy running).
    void StopListening();

    // The socket's host path; empty when no folder could be had.
    const std::string& Path() const { return path_; }
    const std::string& Why() const { return why_; }

private:
    std::string path_;
    std::string folderWhy_;
    std::string why_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRaise_;
};
