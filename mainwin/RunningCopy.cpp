#include "RunningCopy.h"

#include "HostFile.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// What a later start sends.
constexpr char kRaise[] = "raise\n";
constexpr int kWaitMs = 2000;

} // namespace

std::string RunningCopy::NameFor(const std::string& programFolder)
{
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(programFolder), QCryptographicHash::Sha1);
    return "kavrel-" + std::to_string(platform::host::EffectiveUserId()) + "-" + hash.toHex().left(16).toStdString();
}

RunningCopy::RunningCopy(std::string name) : name_(std::move(name)) {}

RunningCopy::~RunningCopy() = default;

bool RunningCopy::RaiseRunning()
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name_));
    if (!socket.waitForConnected(kWaitMs)) return false;
    // A live copy accepted: it is running, busy or not. The request is left with it.
    socket.write(kRaise);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool RunningCopy::Listen(std::function<void()> onRaise)
{
    onRaise_ = std::move(onRaise);
    server_ = std::make_unique<QLocalServer>();
    // Only this user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(name_);
    if (!server_->listen(name)) {
        // A copy that died left its socket file: nobody answered on it, so it is taken over.
        if (server_->serverError() != QAbstractSocket::AddressInUseError) return false;
        QLocalServer::removeServer(name);
        if (!server_->listen(name)) return false;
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
