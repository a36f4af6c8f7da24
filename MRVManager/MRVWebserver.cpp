/*
 * Runs the remote-access window. Start checks that the computer has an address a phone can reach,
 * opens the server socket, shows that address and draws it as a QR code; Stop closes the socket.
 * Each accepted connection gets a TClientData record, owned by the window and hung on the socket's
 * Data, which gathers the received text into complete requests. answerPending handles those
 * requests in order and pauses reading while too many answer bytes are unsent; the socket's
 * drained callback resumes it. Commands call the focuser dialog's move methods directly, so the
 * page is answered only after the move ends. Every event and request goes to a traffic log that is
 * bounded both in entries and in lines.
 */
#include "MRVManager/MRVWebserver.h"

#include "MRVManager/MRVForm.h"
#include "MRVManager/MainForm.h"
#include "platform/Wire.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/LocalAddress.h"
#include "platform/PaintBox.h"
#include "platform/QrCode.h"
#include "platform/Text.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

TFormMRVWS* FormMRVWS = nullptr;

namespace {

using protocol::web::Command;
using protocol::web::CommandRequest;
using protocol::web::Request;
using protocol::web::ValueKind;

// Logged when Start finds no usable address; the server stays closed in that case.
const QString kUnavailable = QStringLiteral("Connexion unavailable, please connect to your WiFi router");
const QString kAddressLabel = QStringLiteral("This computer IP address : ");

// The Wi-Fi sign: a dot under three arcs, drawn here so the program carries no picture file.
QPixmap wifiLogo()
{
    QPixmap pm(80, 80);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 94, 184);
    const QPointF centre(40, 62);
    p.setPen(QPen(blue, 7, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree, so each arc starts at 45° and sweeps 90°, the
    // upper quarter of a circle. The radii are 14, 28 and 42 around (40, 62), a point near the
    // bottom edge, so the arcs fan upward over the dot.
    for (int r : {14, 28, 42}) {
        const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        p.drawArc(box, 45 * 16, 90 * 16);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawEllipse(centre, 5.5, 5.5);
    return pm;
}

QLabel* wrappedLabel(QWidget* parent, const QString& text, int left, int top, int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, height);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Every socket callback that needs the record goes through here. A socket whose Data was never
// set, or was cleared by ServerClientDisconnect, raises a Failure instead of being dereferenced.
TClientData& recordOf(platform::ClientSocket* socket)
{
    auto* client = static_cast<TClientData*>(socket->Data);
    if (!client)
        throw platform::Failure(QStringLiteral("Assertion failed: the connection carries no client record"));
    return *client;
}

} // namespace

QString GetLocalIPAddress() { return platform::localaddress::lookup(); }

// The page always shows focuser 1's position and temperature from DeviceValues, followed by the
// message.
void SendPage(TClientData& client, const QString& message)
{
    const std::string page = protocol::web::pageResponse(DeviceValues.MRVPosition,
                                                         toWire(platform::text::general(DeviceValues.MRVTemp)),
                                                         toWire(message));
    client.Socket->sendText(QByteArray::fromStdString(page));
}

void SendNotImplemented(TClientData& client)
{
    client.Socket->sendText(QByteArray::fromStdString(protocol::web::notImplementedResponse()));
}

TFormMRVWS::TFormMRVWS(quint16 port, QWidget* parent)
    : platform::Form(QStringLiteral("Mirovan remote controler"), QSize(352, 317), 8, parent)
{
    // The window's background is the button face, as the QR code's light modules are.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);
    MemoHttpTraffic = new QPlainTextEdit(this);
    MemoHttpTraffic->setGeometry(1, 2, 328, 79);
    MemoHttpTraffic->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MemoHttpTraffic->setPlainText(QString());
    // Entries are trimmed by hand (they span lines); an undo history would keep them all.
    MemoHttpTraffic->setUndoRedoEnabled(false);
    // Past this many lines the text box drops its oldest lines by itself; LogTraffic reconciles
    // its per-entry counts with that.
    MemoHttpTraffic->setMaximumBlockCount(kTrafficLogLines);
    LabelHelp1 = platform::makeLabel(this, QStringLiteral("1. Connect this computer to a WiFi router"), 0, 87);
    LabelIP = platform::makeLabel(this, kAddressLabel, 13, 104, QColor(), 0, false, 250);
    LabelHelp2 = platform::makeLabel(this, QStringLiteral("2. Connect the remote equipment to the same WiFi router"), 0, 124);
    Label2 = platform::makeLabel(this, QStringLiteral("3. Click Start button"), 0, 142);
    LabelHelp3 = wrappedLabel(this,
                              QStringLiteral("4. Open remote equipment browser and access this computer IP address. Or "
                                             "flash this QR Code from your smartphone :"),
                              0, 161, 198, 39 + 14);
    ImageWiFi = new QLabel(this);
    ImageWiFi->setGeometry(272, 80, 72, 73);
    ImageWiFi->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ImageWiFi->setPixmap(wifiLogo());
    PaintBox1 = new platform::PaintBox(this);
    PaintBox1->setGeometry(200, 152, 144, 138);
    PaintBox1->anchorAllSides();
    BtnStart = platform::makeButton(this, QStringLiteral("Start"), 8, 224, 145, 24);
    BtnStop = platform::makeButton(this, QStringLiteral("Stop"), 8, 256, 145, 24);
    // The code grows with the window.
    setSizeable();
    setTabOrder(MemoHttpTraffic, BtnStart);
    setTabOrder(BtnStart, BtnStop);

    // The socket is only created here. It is opened by ServerCreate on Start, and FormCreate
    // attaches its callbacks.
    Server = new platform::ServerSocket(port, this);
    FormCreate();
}

TFormMRVWS::~TFormMRVWS() { FormDestroy(); }

void TFormMRVWS::FormCreate()
{
    Server->onClientConnect = [this](platform::ClientSocket* s) { ServerClientConnect(s); };
    Server->onClientDisconnect = [this](platform::ClientSocket* s) { ServerClientDisconnect(s); };
    Server->onClientRead = [this](platform::ClientSocket* s) { ServerClientRead(s); };
    Server->onClientError = [this](platform::ClientSocket* s, platform::SocketErrorKind k, int& code) {
        ServerClientError(s, k, code);
    };
    // Reports whether the connection holds bytes of a request that is not yet complete.
    Server->holdsPartialRequest = [](platform::ClientSocket* s) { return recordOf(s).Lines.pendingBytes() > 0; };
    Server->onClientDropped = [this](platform::ClientSocket* s) {
        LogTraffic(QStringLiteral("%1: Idle connection closed to make room for a new one").arg(recordOf(s).ClientNumber));
    };
    QRCodeBitmap = QImage();
    PaintBox1->onPaint = [this](QPainter& p) { PaintBox1Paint(p); };
    platform::wire(BtnStart, &QPushButton::clicked, this, [this] { BtnStartClick(); });
    platform::wire(BtnStop, &QPushButton::clicked, this, [this] { BtnStopClick(); });
    BtnStart->setEnabled(true);
    BtnStop->setEnabled(false);
}

void TFormMRVWS::FormDestroy()
{
    // Every record goes with its connection before the window's members do.
    Server->close();
    // Clearing the callbacks after the close keeps any later socket event from reaching a window
    // that is being destroyed.
    Server->onClientConnect = nullptr;
    Server->onClientDisconnect = nullptr;
    Server->onClientRead = nullptr;
    Server->onClientError = nullptr;
    Server->holdsPartialRequest = nullptr;
    Server->onClientDropped = nullptr;
    QRCodeBitmap = QImage();
}

void TFormMRVWS::BtnStartClick()
{
    const QString address = GetLocalIPAddress();
    LabelIP->setText(kAddressLabel);
    // Only the failure text holds "IP"; a loopback address cannot be reached from a phone.
    if (address.contains(QLatin1String("IP")) || platform::localaddress::isLoopback(address)) {
        LogTraffic(kUnavailable);
        return;
    }
    ServerCreate();
    LabelIP->setText(kAddressLabel + address + QLatin1Char(':') + QString::number(Server->port()));
    BtnStart->setEnabled(false);
    BtnStop->setEnabled(true);
    BuildQRCode();
}

void TFormMRVWS::ServerCreate()
{
    Server->open();
    // Client numbers restart at 1 after each Start. The log text and trafficEntryLines_ are
    // cleared together because the counts must describe exactly the lines in the box.
    ClientCount = 0;
    MemoHttpTraffic->clear();
    trafficEntryLines_.clear();
    LogTraffic(QStringLiteral("Server started.."));
}

void TFormMRVWS::BtnStopClick()
{
    // Stop on a server that is not running changes neither the log nor the buttons.
    if (!Server->active())
        return;
    Server->close();
    LogTraffic(QStringLiteral("Server stoped !"));
    BtnStart->setEnabled(true);
    BtnStop->setEnabled(false);
}

void TFormMRVWS::BuildQRCode()
{
    // The symbol holds the URL, and the bitmap gets one pixel per module. Dark modules are black
    // and light ones take the button colour, which is also the window background.
    const QString text = QStringLiteral("http://") + GetLocalIPAddress() + QLatin1Char(':') + QString::number(Server->port());
    const platform::qr::Symbol symbol = platform::qr::encode(text.toUtf8(), 4);
    QImage bitmap(symbol.size, symbol.size, QImage::Format_RGB32);
    const QRgb face = palette().color(QPalette::Button).rgb();
    for (int r = 0; r < symbol.size; ++r)
        for (int c = 0; c < symbol.size; ++c)
            bitmap.setPixel(c, r, symbol.isDark(r, c) ? qRgb(0, 0, 0) : face);
    QRCodeBitmap = bitmap;
    PaintBox1->update();
}

void TFormMRVWS::PaintBox1Paint(QPainter& canvas)
{
    canvas.fillRect(PaintBox1->rect(), Qt::white);
    // Before the first Start there is no bitmap, so the box stays white.
    if (QRCodeBitmap.width() == 0 || QRCodeBitmap.height() == 0)
        return;
    // The scale comes from the smaller side so the square symbol fits. For a 144×138 box the
    // height is not greater, so scale = 138/size; a 29-module symbol gives about 4.76 and a
    // 137×137 target. Smoothing is off so the module edges stay sharp.
    const double scale = PaintBox1->height() > PaintBox1->width()
                             ? double(PaintBox1->width()) / QRCodeBitmap.width()
                             : double(PaintBox1->height()) / QRCodeBitmap.height();
    const QRect target(0, 0, int(QRCodeBitmap.width() * scale), int(QRCodeBitmap.height() * scale));
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(target, QRCodeBitmap);
}

void TFormMRVWS::LogTraffic(const QString& entry)
{
    // The lines the entry makes: its text is one character a byte, so only CR LF, CR and LF
    // end lines.
    int lines = 1;
    // Example: "a\r\nb\rc". The CR at index 1 is followed by LF, so i skips the LF and one line is
    // counted; the lone CR at index 4 counts another, giving 3 lines.
    for (qsizetype i = 0; i < entry.size(); ++i) {
        const QChar c = entry.at(i);
        if (c == QLatin1Char('\r') && i + 1 < entry.size() && entry.at(i + 1) == QLatin1Char('\n'))
            ++i;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            ++lines;
    }
    QTextDocument* doc = MemoHttpTraffic->document();
    // An empty document still has one block, so it counts as 0 lines here.
    const int before = doc->isEmpty() ? 0 : doc->blockCount();
    // Past kTrafficLogLines the text box itself drops the oldest lines as it appends.
    MemoHttpTraffic->appendPlainText(entry);
    trafficEntryLines_.push_back(lines);
    // dropped is the number of lines the text box trimmed from the front during the append. They
    // are taken from the oldest entries, and entries that vanish entirely are popped. Example:
    // before 20000, a 3-line entry, 20000 afterwards: dropped is 3, a 2-line front entry goes, and
    // the next loses 1. The size check keeps the new entry's count.
    for (int dropped = before + lines - doc->blockCount(); dropped > 0 && trafficEntryLines_.size() > 1;) {
        const int front = std::min(dropped, trafficEntryLines_.front());
        trafficEntryLines_.front() -= front;
        dropped -= front;
        if (trafficEntryLines_.front() == 0)
            trafficEntryLines_.pop_front();
    }
    while (int(trafficEntryLines_.size()) > kTrafficLogEntries) {
        // Moving count blocks from the start selects exactly the oldest entry's lines. Capping at
        // blockCount − 1 keeps the cursor inside the document.
        const int count = std::min(trafficEntryLines_.front(), doc->blockCount() - 1);
        trafficEntryLines_.pop_front();
        QTextCursor cursor(doc);
        cursor.movePosition(QTextCursor::Start);
        cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, count);
        cursor.removeSelectedText();
    }
}

void TFormMRVWS::ServerClientConnect(platform::ClientSocket* socket)
{
    // The record is parented to the window, so any record still alive is destroyed with it.
    auto* client = new TClientData;
    client->setParent(this);
    client->ClientNumber = ++ClientCount;
    client->Socket = socket;
    socket->Data = client;
    // Resumes answering after a backlog pause. The captured pointer stays valid because
    // ServerClientDisconnect clears this callback before the record is deleted.
    socket->onDrained = [this, client] { answerPending(*client); };
}

void TFormMRVWS::ServerClientDisconnect(platform::ClientSocket* socket)
{
    // This is a plain cast, not recordOf, so a socket without a record is simply skipped instead
    // of raising.
    auto* client = static_cast<TClientData*>(socket->Data);
    socket->Data = nullptr;
    socket->onDrained = nullptr;
    // Deferred: a handler further up the stack may still hold the record.
    if (client)
        client->deleteLater();
}

void TFormMRVWS::ServerClientRead(platform::ClientSocket* socket)
{
    TClientData& client = recordOf(socket);
    const QByteArray text = socket->receiveText();
    if (text.isEmpty())
        return;
    // Latin-1 gives one character per byte, which the line count in LogTraffic relies on.
    LogTraffic(QStringLiteral("%1 Read: %2").arg(client.ClientNumber).arg(QString::fromLatin1(text)));
    ProcessClientData(client, text);
}

void TFormMRVWS::ServerClientError(platform::ClientSocket* socket, platform::SocketErrorKind kind, int& errorCode)
{
    TClientData& client = recordOf(socket);
    LogTraffic(QStringLiteral("%1: Error on %2").arg(client.ClientNumber).arg(platform::socketErrorKindName(kind)));
    // The error is only logged here, and the code is set to 0 before it goes back to the server.
    errorCode = 0;
}

void TFormMRVWS::ProcessClientData(TClientData& client, const QByteArray& text)
{
    // Requests may arrive split across reads or several in one read; the buffer keeps the
    // unfinished remainder.
    client.Lines.append(std::string_view(text.constData(), std::size_t(text.size())));
    answerPending(client);
}

void TFormMRVWS::answerPending(TClientData& client)
{
    platform::ClientSocket* socket = client.Socket;
    // The loop ends when the connection closes (a command may take long), when the backlog is too
    // large, or when no complete request is left.
    while (socket->connected()) {
        // A reader that does not take its answers holds back its further requests (and,
        // through TCP, its sending) instead of growing the answers without bound.
        if (socket->unsent() > kSendBacklog) {
            // Reading stays off until onDrained runs answerPending again, which turns it back on
            // at its end.
            socket->setReading(false);
            return;
        }
        const std::optional<Request> request = client.Lines.next();
        if (!request)
            break;
        switch (request->kind) {
        case Request::Kind::NotImplemented:
            SendNotImplemented(client);
            break;
        case Request::Kind::Page:
            SendPage(client, fromWire(request->path));
            break;
        case Request::Kind::Command:
            HandleCommand(client, request->path);
            break;
        }
    }
    if (!socket->connected())
        return;
    // After every complete request is handled, an unfinished remainder past the buffer's limit
    // closes the connection.
    if (client.Lines.overLimit()) {
        LogTraffic(QStringLiteral("%1: Request too long, connection closed").arg(client.ClientNumber));
        socket->close();
        return;
    }
    socket->setReading(true);
}

void TFormMRVWS::HandleCommand(TClientData& client, const std::string& path)
{
    const CommandRequest command = protocol::web::parseCommand(path);
    const bool number = command.kind == ValueKind::Number;
    // A value that is not a number is logged as refused, but the command still goes through the
    // switch, makes no move and is answered with a page.
    if (command.kind == ValueKind::NotNumber)
        refuseValue(client, command);
    switch (command.command) {
    case Command::MoveIn:
    case Command::MoveOut:
        if (number && protocol::web::stepsInRange(command.number)) {
            // The dialog's move reads its step count from ComboMove, so the value is written there
            // first.
            FormMRV->ComboMove->setEditText(QString::number(command.number));
            if (command.command == Command::MoveIn)
                FormMRV->ButtonMoveInClick();
            else
                FormMRV->ButtonMoveOutClick();
        } else if (number) {
            // A number outside the allowed step range is refused and no move is made.
            refuseValue(client, command);
        }
        break;
    case Command::MoveGoto:
        if (number)
            FormMRV->moveto(command.number);
        break;
    case Command::Refresh:
    case Command::Unknown:
        break;
    }
    // The move has ended (or none was made) when the page is built.
    if (client.Socket->connected())
        SendPage(client, fromWire(protocol::web::commandMessage(command)));
}

void TFormMRVWS::refuseValue(TClientData& client, const CommandRequest& command)
{
    LogTraffic(QStringLiteral("%1: Value refused: %2").arg(client.ClientNumber).arg(fromWire(command.valueText)));
}
