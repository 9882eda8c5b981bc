// One running image manager per user and program folder. The first copy listens on a local
// socket named after both; a later start finds it there, asks it to bring its window to the
// front, and ends at once.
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

    explicit RunningCopy(std::string name);
    ~RunningCopy() override;

    // True when another copy answers on the name; it has been asked to come to the front.
    bool RaiseRunning();
    // Listens on the name (taking over a socket a crashed copy left behind); each later start
    // calls onRaise. False when the name cannot be had.
    bool Listen(std::function<void()> onRaise);

    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> onRaise_;
};
