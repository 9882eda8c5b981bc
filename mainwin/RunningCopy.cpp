#include "RunningCopy.h"

#include "HostFile.h"
#include "SocketFolder.h"
#include "clsLogCtrl.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// What a later start sends.
constexpr char kRaise[] = "raise\n";
// The longest a start waits for each step of its question: a copy that runs accepts at once
// (the kernel queues the connection while its window is busy).
constexpr int kWaitMs = 2000;

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder.empty() ? std::string() : folder + "/" + name;
}

} // namespace

std::string RunningCopy::NameFor(const std::string& programFolder)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(programFolder), QCryptographicHash::Sha1);
    return "kavrel-" + std::to_string(platform::host::EffectiveUserId()) + "-" + hash.toHex().left(16).toStdString();
}

RunningCopy::RunningCopy(std::string name)
{
    const platform::SocketFolder place = platform::PrivateSocketFolder(name.size());
    path_ = Joined(place.folder, name);
    folderWhy_ = place.why;
    // A runtime folder passed over is worth a line even when the fallback serves.
    if (!place.folder.empty() && !place.why.empty()) RunLog().Output(1, place.why);
}

RunningCopy::RunningCopy(std::string name, const std::string& folder, std::string why)
    : path_(Joined(folder, name)), folderWhy_(std::move(why))
{
}

RunningCopy::~RunningCopy() = default;

bool RunningCopy::RaiseRunning()
{
    why_.clear();
    if (path_.empty()) {
        why_ = "起動中の Kavrel を確認できません: " + folderWhy_;
        RunLog().Output(2, why_);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path_));
    if (!socket.waitForConnected(kWaitMs)) {
        // No socket, or a socket file nobody listens on: no copy runs.
        const QLocalSocket::LocalSocketError e = socket.error();
        if (e == QLocalSocket::ServerNotFoundError || e == QLocalSocket::ConnectionRefusedError) return false;
        why_ = "起動中の Kavrel に接続できません (" + path_ + "): " + socket.errorString().toStdString();
        RunLog().Output(2, why_);
        return false;
    }
    // A live copy accepted: it is running, busy or not. The request is left with it.
    socket.write(kRaise);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool RunningCopy::Listen(std::function<void()> onRaise)
{
    why_.clear();
    onRaise_ = std::move(onRaise);
    if (path_.empty()) {
        why_ = "二重起動の受付を開始できません: " + folderWhy_;
        RunLog().Output(2, why_);
        return false;
    }
    server_ = std::make_unique<QLocalServer>();
    // The folder is this user's alone: nobody else reaches the socket in it.
    server_->setSocketOptions(QLocalServer::NoOptions);
    const QString path = QString::fromStdString(path_);
    bool listening = server_->listen(path);
    if (!listening && server_->serverError() == QAbstractSocket::AddressInUseError) {
        // A copy that died left its socket file: nobody answers on it, so it is taken over. A
        // copy that answers keeps it.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (!probe.waitForConnected(kWaitMs)) {
            QLocalServer::removeServer(path);
            listening = server_->listen(path);
        }
    }
    if (!listening) {
        why_ = "二重起動の受付を開始できません (" + path_ + "): " + server_->errorString().toStdString();
        RunLog().Output(2, why_);
        server_.reset();
        return false;
    }
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine()) return;
                if (s->readLine().startsWith("raise") && onRaise_) onRaise_();
            });
        }
    });
    return true;
}

void RunningCopy::StopListening()
{
    if (!server_) return;
    server_->close();
    server_.reset();
}
