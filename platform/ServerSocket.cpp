/*
 * Accepts TCP connections on the GUI thread and drives each one as a ClientSocket over its raw,
 * non-blocking descriptor, watched by a read and a write QSocketNotifier. A read event peeks one
 * byte to tell arriving data, the peer's close and a failure apart. Sends collect in out_ and
 * drain as the write notifier fires. Every end goes through shutDown, which closes the descriptor
 * once and reports the end to ServerSocket::ended once, either at once or from the event loop;
 * ended removes the client and deletes it later. A shared activity count stamps each connection,
 * and the oldest idle stamp is the one dropped at kMaxConnections.
 */
#include "platform/ServerSocket.h"

#include "platform/Failure.h"
#include "platform/Guard.h"

#include <QHostAddress>
#include <QPointer>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

// Hands accepted descriptors over as they are: QTcpSocket folds a connection reset into
// an ordinary close, and the traffic log must tell the two apart.
class Listener : public QTcpServer {
public:
    // Set by the ServerSocket constructor before any listen; incomingConnection calls it without a
    // check.
    std::function<void(qintptr)> accepted;

protected:
    void incomingConnection(qintptr fd) override { accepted(fd); }
};

} // namespace

QString socketErrorKindName(SocketErrorKind kind)
{
    switch (kind) {
    case SocketErrorKind::General:
        return QStringLiteral("General");
    case SocketErrorKind::Send:
        return QStringLiteral("Send");
    case SocketErrorKind::Receive:
        return QStringLiteral("Receive");
    case SocketErrorKind::Connect:
        return QStringLiteral("Connect");
    case SocketErrorKind::Disconnect:
        return QStringLiteral("Disconnect");
    case SocketErrorKind::Accept:
        return QStringLiteral("Accept");
    case SocketErrorKind::Lookup:
        return QStringLiteral("Lookup");
    }
    // Reached only for a value outside the enumerators, since each enumerator returns in the
    // switch.
    return QStringLiteral("Empty");
}

ClientSocket::ClientSocket(ServerSocket* server, int fd) : QObject(server), server_(server), fd_(fd)
{
    // A fresh stamp ranks the new connection as the most recently active, so older idle ones are
    // dropped before it.
    lastActive_ = ++server_->activity_;
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    readNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    writeNotifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    // Enabled only while flush holds bytes the system refused; left on, it would fire continually
    // on a writable socket.
    writeNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] { readable(); });
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { writable(); });
}

ClientSocket::~ClientSocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void ClientSocket::readable()
{
    // What woke us: data, the peer's end (0), or a failure such as a reset.
    char probe;
    // MSG_PEEK leaves the byte in place, so the handler's receiveText still gets all of it.
    const ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK);
    if (n > 0) {
        // receiveText sets this; clearing it here shows whether the handler actually received.
        received_ = false;
        guarded([this] {
            if (server_->onClientRead)
                server_->onClientRead(this);
        });
        // A handler that failed before receiving would be woken again at once, for ever.
        if (!received_ && fd_ >= 0)
            setReading(false);
    } else if (n == 0) {
        shutDown(true);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        fail(SocketErrorKind::Receive, errno);
    }
}

QByteArray ClientSocket::receiveText()
{
    if (fd_ < 0)
        return {};
    received_ = true;
    // recv fills the buffer and it is then truncated to the count: 300 bytes waiting give a
    // 16384-byte buffer cut to 300.
    QByteArray data(kReceiveChunk, Qt::Uninitialized);
    ssize_t n;
    do
        n = ::recv(fd_, data.data(), data.size(), 0);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        lastActive_ = ++server_->activity_;
        data.truncate(n);
        return data;
    }
    // Zero means the peer closed; the caller gets an empty result and the end is reported from the
    // event loop.
    if (n == 0)
        shutDown(true);
    else if (errno != EAGAIN && errno != EWOULDBLOCK)
        fail(SocketErrorKind::Receive, errno);
    return {};
}

void ClientSocket::sendText(const QByteArray& text)
{
    if (fd_ < 0 || text.isEmpty())
        return;
    // Once everything earlier has gone, the buffer starts afresh instead of growing behind the
    // sent part.
    if (outSent_ == out_.size()) {
        out_.clear();
        outSent_ = 0;
    }
    out_ += text;
    flush();
}

void ClientSocket::flush()
{
    while (fd_ >= 0 && outSent_ < out_.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE rather than a SIGPIPE that would
        // end the process.
        const ssize_t n = ::send(fd_, out_.constData() + outSent_, out_.size() - outSent_, MSG_NOSIGNAL);
        if (n > 0) {
            outSent_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeNotifier_->setEnabled(true);
            return;
        }
        // A send that returns 0 has no errno of its own, so it is reported as EPIPE.
        fail(SocketErrorKind::Send, n < 0 ? errno : EPIPE);
        return;
    }
    // fail has already closed the descriptor and cleared the buffer.
    if (fd_ < 0)
        return;
    writeNotifier_->setEnabled(false);
    out_.clear();
    outSent_ = 0;
    lastActive_ = ++server_->activity_;
}

bool ClientSocket::idle() const
{
    int waiting = 0;
    // A failing FIONREAD counts as not idle, so the connection is kept.
    return fd_ >= 0 && reading_ && unsent() == 0 && ::ioctl(fd_, FIONREAD, &waiting) == 0 && waiting == 0;
}

void ClientSocket::writable()
{
    flush();
    // onDrained runs only when flush emptied the buffer and did not end the connection.
    if (fd_ >= 0 && unsent() == 0 && onDrained)
        guarded(onDrained);
}

void ClientSocket::fail(SocketErrorKind kind, int code)
{
    // The handler may zero code to suppress the report; the report still names the original
    // number.
    const int original = code;
    guarded([&] {
        if (server_->onClientError)
            server_->onClientError(this, kind, code);
    });
    if (code != 0)
        errorReport::report(QStringLiteral("Socket error %1 (%2), on %3")
                                .arg(original)
                                .arg(QString::fromLocal8Bit(std::strerror(original)), socketErrorKindName(kind).toLower()));
    shutDown(true);
}

void ClientSocket::setReading(bool on)
{
    reading_ = on;
    if (fd_ >= 0)
        readNotifier_->setEnabled(on);
}

void ClientSocket::close() { shutDown(true); }

// disconnectReported_ makes ended run once however often this is called; a queued end goes through
// a QPointer, so a client deleted meanwhile is skipped.
void ClientSocket::shutDown(bool notifyLater)
{
    if (fd_ >= 0) {
        readNotifier_->setEnabled(false);
        writeNotifier_->setEnabled(false);
        ::close(fd_);
        fd_ = -1;
        out_.clear();
        outSent_ = 0;
    }
    if (disconnectReported_)
        return;
    disconnectReported_ = true;
    if (notifyLater) {
        QPointer<ClientSocket> self(this);
        QTimer::singleShot(0, server_, [self] {
            if (self)
                self->server_->ended(self);
        });
    } else {
        server_->ended(this);
    }
}

ServerSocket::ServerSocket(quint16 port, QObject* parent) : QObject(parent), port_(port)
{
    auto* l = new Listener;
    l->setParent(this);
    l->accepted = [this](qintptr fd) { accepted(fd); };
    // Qt stops accepting for good after a failed accept (descriptors used up): try again later.
    connect(l, &QTcpServer::acceptError, this, [l] {
        // Retried after one second, and only while the server is still listening.
        QTimer::singleShot(1000, l, [l] {
            if (l->isListening())
                l->resumeAccepting();
        });
    });
    listener_ = l;
}

ServerSocket::~ServerSocket() { close(); }

void ServerSocket::open()
{
    if (listener_->isListening())
        return;
    if (!listener_->listen(QHostAddress::Any, port_))
        throw Failure(QStringLiteral("Socket error on listen, port %1: %2").arg(port_).arg(listener_->errorString()));
}

void ServerSocket::close()
{
    listener_->close();
    // A copy, because shutDown(false) reaches ended, which removes the client from clients_ during
    // the loop.
    const QList<ClientSocket*> open = clients_;
    for (ClientSocket* c : open) {
        // A client whose end is still queued reports now; its queued call then finds it gone from
        // clients_ or already deleted.
        c->disconnectReported_ = false; // a stop reports every end now, queued or not
        c->shutDown(false);
    }
}

bool ServerSocket::active() const { return listener_->isListening(); }

quint16 ServerSocket::port() const { return listener_->isListening() ? listener_->serverPort() : port_; }

void ServerSocket::accepted(qintptr fd)
{
    // At the bound, a slot is freed by dropping an idle connection; failing that, the new
    // descriptor is closed without any connect event.
    if (clients_.size() >= kMaxConnections && !dropIdlest()) {
        ::close(int(fd));
        return;
    }
    auto* c = new ClientSocket(this, int(fd));
    clients_.append(c);
    guarded([&] {
        if (onClientConnect)
            onClientConnect(c);
    });
}

// Closes the connection idle longest, so that idle ones never lock a new client out.
bool ServerSocket::dropIdlest()
{
    ClientSocket* idlest = nullptr;
    for (ClientSocket* c : std::as_const(clients_)) {
        // The cheap test first: idle() asks the system.
        if ((idlest && c->lastActive_ > idlest->lastActive_) || !c->idle())
            continue;
        bool partial = true; // a failing check keeps the connection
        guarded([&] { partial = holdsPartialRequest && holdsPartialRequest(c); });
        if (!partial)
            idlest = c;
    }
    if (!idlest)
        return false;
    guarded([&] {
        if (onClientDropped)
            onClientDropped(idlest);
    });
    // Removed from clients_ at once, so the count is below the bound before the new client is
    // appended.
    idlest->shutDown(false);
    return true;
}

void ServerSocket::ended(ClientSocket* client)
{
    // A client already removed returns here, so onClientDisconnect runs once per connection.
    if (!clients_.removeOne(client))
        return;
    guarded([&] {
        if (onClientDisconnect)
            onClientDisconnect(client);
    });
    // Deferred, since ended can run from inside the client's own notifier or handler.
    client->deleteLater();
}

} // namespace platform
