#pragma once
// The remote-access window: starts and stops the web server through which a phone watches
// and moves focuser 1, shows where to reach it (address text and QR code) and logs the
// server's traffic. Requests and answers are protocol::web; this module wires sockets,
// the focuser dialog and the log to them.
#include "platform/Form.h"
#include "platform/ServerSocket.h"
#include "protocol/WebRequest.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <deque>

class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;
namespace platform {
class PaintBox;
}

// One accepted connection: its number since the last start, its socket and the text
// received and not yet consumed.
class TClientData : public QObject {
    Q_OBJECT
public:
    qint32 ClientNumber = 0;
    platform::ClientSocket* Socket = nullptr; // not owned
    protocol::web::RequestBuffer Lines;
};

class TFormMRVWS : public platform::Form {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 1321;
    // Entries the traffic log keeps; older ones are dropped first.
    static constexpr int kTrafficLogEntries = 1000;
    // Lines the traffic log holds at most: one client's flood of line ends must not fill
    // the memory. The oldest lines go first.
    static constexpr int kTrafficLogLines = 20000;
    // Answers waiting for a slow reader past which its further requests wait too.
    static constexpr qint64 kSendBacklog = 256 * 1024;

    explicit TFormMRVWS(quint16 port = kDefaultPort, QWidget* parent = nullptr);
    ~TFormMRVWS() override;

    void FormCreate();
    void FormDestroy();
    void BtnStartClick();
    void ServerCreate();
    void BtnStopClick();
    void BuildQRCode();
    void PaintBox1Paint(QPainter& canvas);

    void ServerClientConnect(platform::ClientSocket* socket);
    void ServerClientDisconnect(platform::ClientSocket* socket);
    void ServerClientRead(platform::ClientSocket* socket);
    void ServerClientError(platform::ClientSocket* socket, platform::SocketErrorKind kind, int& errorCode);

    void ProcessClientData(TClientData& client, const QByteArray& text);
    void HandleCommand(TClientData& client, const std::string& path);

    // One traffic-log entry (several lines when it holds line breaks).
    void LogTraffic(const QString& entry);

    QPlainTextEdit* MemoHttpTraffic;
    QLabel* LabelHelp1;
    QLabel* LabelIP;
    QLabel* LabelHelp2;
    QLabel* Label2;
    QLabel* LabelHelp3;
    QLabel* ImageWiFi;
    platform::PaintBox* PaintBox1;
    QPushButton* BtnStart;
    QPushButton* BtnStop;

    platform::ServerSocket* Server = nullptr;
    qint32 ClientCount = 0;
    QImage QRCodeBitmap;

private:
    // Handles the complete requests waiting on a connection, as far as its reader keeps up.
    void answerPending(TClientData& client);
    void refuseValue(TClientData& client, const protocol::web::CommandRequest& command);

    std::deque<int> trafficEntryLines_; // lines of each entry in the traffic log
};

extern TFormMRVWS* FormMRVWS;

// The computer's address as text, or "No. IP Address".
QString GetLocalIPAddress();

// The two answers, sent on the record's connection.
void SendPage(TClientData& client, const QString& message);
void SendNotImplemented(TClientData& client);
