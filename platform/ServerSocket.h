#pragma once
// A non-blocking TCP server whose events run on the GUI thread: a connection is accepted,
// data has arrived, the socket layer failed, the connection ended. Each event is a handler
// the window sets; a connection carries one user-data slot. A connection that ends on its
// own (peer closed, failed receive or send) reports its end from the event loop, never
// inside another handler, so a handler may go on using the connection's record.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTcpServer;

namespace platform {

enum class SocketErrorKind { General, Send, Receive, Connect, Disconnect, Accept, Lookup };
// "General", "Send", ... as the traffic log and the error report name them.
QString socketErrorKindName(SocketErrorKind kind);

class ServerSocket;

class ClientSocket : public QObject {
    Q_OBJECT
public:
    // At most this much is taken by one receive; the rest waits for the next read event.
    static constexpr int kReceiveChunk = 16 * 1024;

    ~ClientSocket() override;

    // Everything that has arrived and not yet been received, up to kReceiveChunk bytes.
    // A failed receive raises the error event and ends the connection.
    QByteArray receiveText();
    // Hands the whole text to the connection; what the system cannot take at once is sent
    // as it drains. A failed send raises the error event and ends the connection.
    void sendText(const QByteArray& text);
    qint64 unsent() const { return out_.size() - outSent_; }

    bool connected() const { return fd_ >= 0; }
    // Between requests: nothing unsent, nothing waiting to be received, reading on.
    bool idle() const;
    // Ends the connection; its disconnect event follows from the event loop.
    void close();
    // While paused, arrivals wait in the system (the peer is slowed down by TCP).
    void setReading(bool on);

    // Called once everything handed over has been sent.
    std::function<void()> onDrained;

    void* Data = nullptr; // the window's record for this connection

private:
    friend class ServerSocket;
    ClientSocket(ServerSocket* server, int fd);
    void readable();
    void writable();
    void fail(SocketErrorKind kind, int code);
    void flush();
    void shutDown(bool notifyLater);

    ServerSocket* server_;
    int fd_;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    QByteArray out_;
    qint64 outSent_ = 0;
    bool reading_ = true;
    bool received_ = false;
    bool disconnectReported_ = false;
    quint64 lastActive_ = 0; // the server's activity count at its last receive or completed send
};

class ServerSocket : public QObject {
    Q_OBJECT
public:
    // Connections open at once, so that many clients cannot grow memory or use up the
    // descriptors (after which nothing is accepted). At the bound a new connection takes the
    // place of the one idle longest; with none idle it is closed as soon as it is accepted.
    static constexpr int kMaxConnections = 256;

    explicit ServerSocket(quint16 port = 1321, QObject* parent = nullptr);
    ~ServerSocket() override; // closes, raising the disconnect events

    // Starts listening on every address of the computer; throws Failure naming the call.
    void open();
    // Stops listening and ends every connection, each raising its disconnect event at once.
    void close();
    bool active() const;
    // The port bound while active; the configured one otherwise.
    quint16 port() const;
    QList<ClientSocket*> connections() const { return clients_; }

    std::function<void(ClientSocket*)> onClientConnect;
    std::function<void(ClientSocket*)> onClientDisconnect;
    std::function<void(ClientSocket*)> onClientRead;
    // The handler may set the code to 0; otherwise the failure goes to the default error report.
    std::function<void(ClientSocket*, SocketErrorKind, int& code)> onClientError;
    // The window's part of idle: true while the connection holds part of a request.
    std::function<bool(ClientSocket*)> holdsPartialRequest;
    // An idle connection is about to be closed to make room for a new one.
    std::function<void(ClientSocket*)> onClientDropped;

private:
    friend class ClientSocket;
    void accepted(qintptr fd);
    void ended(ClientSocket* client);
    bool dropIdlest();

    quint16 port_;
    QTcpServer* listener_;
    QList<ClientSocket*> clients_;
    quint64 activity_ = 0;
};

} // namespace platform
