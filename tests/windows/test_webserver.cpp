// The remote-access window and its server, over loopback with real clients. Would break if:
// Start put a loopback or missing address into the label and the code, or a failed listen
// left the window looking started; the connection numbers did not restart at 1; the page
// lost the stored position or the locale's decimal mark; a request split across arrivals
// (anywhere, or between CR and LF) got a different answer; two requests in one arrival were
// answered out of order or once; a web move did not reach the focuser, or a refused value
// reached it or opened a dialog; a reset went unlogged or left its record behind; a
// flooding or non-reading client grew the server's memory; idle connections at the bound locked a
// new client out, or the one closed for it held half a request, an answer not all sent or a
// request not yet read, or was chosen by its last receive or its last answer alone; or the
// traffic log grew for ever.
// Texts and numbers are the window's and the page's own; the bounds are this program's.
#include "OrbastelFixture.h"
#include "LocaleScope.h"
#include "Loopback.h"
#include "RealTime.h"

#include "platform/Guard.h"
#include "platform/LocalAddress.h"
#include "protocol/WebRequest.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <linux/sockios.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::fake::FakeDevice;
using platform::fake::Reply;
namespace addr = platform::localaddress;

namespace {

const QString kAddress = QStringLiteral("192.168.1.20");

// A browser's side of one connection.
class Client {
public:
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket.waitForConnected(3000));
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Waits for n complete answers (501s and pages) and returns them.
    QList<QByteArray> answers(int n, int timeoutMs = 3000)
    {
        waitUntil([&] {
            received += socket.readAll();
            return split().size() >= n;
        }, timeoutMs);
        return split();
    }
    // The answers in what has arrived so far: pages by their Content-Length.
    QList<QByteArray> split() const
    {
        QList<QByteArray> out;
        qsizetype at = 0;
        while (at < received.size()) {
            const qsizetype end = received.indexOf("\r\n\r\n", at);
            if (end < 0)
                break;
            const QByteArray head = received.mid(at, end + 4 - at);
            qsizetype length = 0;
            const qsizetype cl = head.indexOf("Content-Length: ");
            if (cl >= 0)
                length = head.mid(cl + 16, head.indexOf("\r\n", cl) - cl - 16).toLongLong();
            if (end + 4 + length > received.size())
                break;
            out << received.mid(at, end + 4 + length - at);
            at = end + 4 + length;
        }
        return out;
    }
    // Closes with a reset instead of an orderly end.
    void reset()
    {
        linger l{1, 0};
        ::setsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &l, sizeof l);
        socket.abort();
    }
    QTcpSocket socket;
    QByteArray received;
};

QString messageOf(const QByteArray& page)
{
    const QByteArray marker = "Mirovan message :<br>";
    const qsizetype at = page.indexOf(marker);
    if (at < 0)
        return QStringLiteral("<no page: %1>").arg(QString::fromLatin1(page));
    const qsizetype from = at + marker.size();
    return QString::fromLatin1(page.mid(from, page.indexOf("</body></html>", from) - from));
}

const QByteArray kHeaders = "Host: 192.168.1.20:1321\r\nUser-Agent: phone\r\nAccept: */*\r\n\r\n";

class WebServer : public OrbastelFixture {
protected:
    void SetUp() override
    {
        addr::setSources({[] { return std::optional<QStringList>(QStringList{"127.0.1.1"}); },
                          [] {
                              return QList<addr::NetInterface>{{true, true, true, {"127.0.0.1"}},
                                                               {true, true, false, {kAddress}}};
                          }});
        OrbastelFixture::SetUp();
    }
    void TearDown() override
    {
        OrbastelFixture::TearDown();
        addr::setSources({});
    }
    void start()
    {
        QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
        ASSERT_TRUE(FormMRVWS->Server->active());
    }
    quint16 port() const { return FormMRVWS->Server->port(); }
    QStringList traffic() const { return FormMRVWS->MemoHttpTraffic->toPlainText().split(QLatin1Char('\n')); }
    // A focuser 1 that ends every move a little later, selected in the focuser dialog.
    FakeDevice& movingFocuser()
    {
        FakeDevice& d = quietFocuser("ttyUSB0");
        d.respond = [](const QByteArray& w) -> std::vector<Reply> {
            if (w == "SWHOIS")
                return {{10, "MRV\r\n"}};
            if (w.startsWith('I') || w.startsWith('O'))
                return {{300, "*"}};
            return {};
        };
        connectUntracked();
        FormMRV->RadioButtonFocuser1->setChecked(true);
        // Choosing the focuser reads its settings, which this device does not answer.
        platform::errorReport::clear();
        d.takeReceived();
        return d;
    }
};

} // namespace

TEST(LocalAddress, ChoiceTable)
{
    using Ifaces = QList<addr::NetInterface>;
    const addr::NetInterface lo{true, true, true, {"127.0.0.1"}};
    const addr::NetInterface wifi{true, true, false, {"192.168.1.20"}};
    const addr::NetInterface down{false, false, false, {"10.0.0.5"}};
    const addr::NetInterface upNotRunning{true, false, false, {"10.0.0.6"}};
    const addr::NetInterface noIpv4{true, true, false, {}};
    struct Case {
        const char* name;
        std::optional<QStringList> host;
        Ifaces ifaces;
        QString address;
        bool refused;
    };
    const std::vector<Case> cases = {
        {"host name resolves to the network", QStringList{"192.168.1.7", "10.1.1.1"}, {lo, wifi}, "192.168.1.7", false},
        {"Debian's 127.0.1.1, Wi-Fi up", QStringList{"127.0.1.1"}, {lo, wifi}, "192.168.1.20", false},
        {"127.0.0.1, Wi-Fi up", QStringList{"127.0.0.1"}, {lo, down, wifi}, "192.168.1.20", false},
        {"lookup failed, Wi-Fi up", std::nullopt, {lo, noIpv4, wifi}, "192.168.1.20", false},
        {"lookup empty, Wi-Fi up", QStringList{}, {wifi}, "192.168.1.20", false},
        {"no network: loopback answered and refused", QStringList{"127.0.1.1"}, {lo, down, upNotRunning},
         "127.0.1.1", true},
        {"no network, lookup failed", std::nullopt, {lo, down}, addr::kNoAddress, true},
        {"nothing at all", std::nullopt, {}, addr::kNoAddress, true},
    };
    for (const Case& c : cases) {
        const QString a = addr::choose(c.host, c.ifaces);
        EXPECT_EQ(a, c.address) << c.name;
        EXPECT_EQ(a.contains("IP") || addr::isLoopback(a), c.refused) << c.name;
    }
}

TEST_F(WebServer, StartStopStart)
{
    EXPECT_TRUE(FormMRVWS->BtnStart->isEnabled());
    EXPECT_FALSE(FormMRVWS->BtnStop->isEnabled());
    EXPECT_TRUE(FormMRVWS->QRCodeBitmap.isNull());
    start();
    EXPECT_EQ(traffic(), QStringList{"Server started.."});
    EXPECT_NE(port(), 0);
    EXPECT_EQ(FormMRVWS->LabelIP->text(), QStringLiteral("This computer IP address : 192.168.1.20:%1").arg(port()));
    EXPECT_FALSE(FormMRVWS->BtnStart->isEnabled());
    EXPECT_TRUE(FormMRVWS->BtnStop->isEnabled());
    EXPECT_EQ(FormMRVWS->QRCodeBitmap.size(), QSize(33, 33));

    {
        Client c(port());
        c.send("GET / HTTP/1.1\r\n\r\n");
        ASSERT_EQ(c.answers(1).size(), 1);
        EXPECT_TRUE(traffic().contains("1 Read: GET / HTTP/1.1"));
    }
    const QString label = FormMRVWS->LabelIP->text();
    const QImage code = FormMRVWS->QRCodeBitmap;
    QTest::mouseClick(FormMRVWS->BtnStop, Qt::LeftButton);
    EXPECT_FALSE(FormMRVWS->Server->active());
    EXPECT_EQ(traffic().last(), "Server stoped !");
    EXPECT_TRUE(FormMRVWS->BtnStart->isEnabled());
    EXPECT_FALSE(FormMRVWS->BtnStop->isEnabled());
    EXPECT_EQ(FormMRVWS->LabelIP->text(), label);
    EXPECT_EQ(FormMRVWS->QRCodeBitmap, code);
    FormMRVWS->BtnStopClick(); // stopped already: nothing
    EXPECT_EQ(traffic().last(), "Server stoped !");

    start();
    EXPECT_EQ(traffic(), QStringList{"Server started.."});
    Client again(port());
    again.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(again.answers(1).size(), 1);
    EXPECT_TRUE(traffic().contains("1 Read: GET / HTTP/1.1"));
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

TEST_F(WebServer, StartIsRefusedWithoutANetworkAddress)
{
    for (const std::optional<QStringList>& host : {std::optional<QStringList>(QStringList{"127.0.1.1"}),
                                                   std::optional<QStringList>()}) {
        addr::setSources({[host] { return host; }, [] { return QList<addr::NetInterface>{}; }});
        FormMRVWS->LabelIP->setText("stale");
        QTest::mouseClick(FormMRVWS->BtnStart, Qt::LeftButton);
        EXPECT_FALSE(FormMRVWS->Server->active());
        EXPECT_EQ(traffic().last(), "Connexion unavailable, please connect to your WiFi router");
        EXPECT_EQ(FormMRVWS->LabelIP->text(), "This computer IP address : ");
        EXPECT_TRUE(FormMRVWS->BtnStart->isEnabled());
        EXPECT_FALSE(FormMRVWS->BtnStop->isEnabled());
        EXPECT_TRUE(FormMRVWS->QRCodeBitmap.isNull());
    }
}

TEST_F(WebServer, AFailedListenIsReportedAndStaysStopped)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    TFormMRVWS form(taken.serverPort());
    form.LogTraffic("before");
    QTest::mouseClick(form.BtnStart, Qt::LeftButton);
    EXPECT_FALSE(form.Server->active());
    ASSERT_EQ(platform::errorReport::messages().size(), 1);
    EXPECT_TRUE(platform::errorReport::messages().first().contains("listen"));
    EXPECT_EQ(form.LabelIP->text(), "This computer IP address : ");
    EXPECT_EQ(form.MemoHttpTraffic->toPlainText(), "before");
    EXPECT_TRUE(form.BtnStart->isEnabled());
    EXPECT_FALSE(form.BtnStop->isEnabled());
    EXPECT_TRUE(form.QRCodeBitmap.isNull());
}

TEST_F(WebServer, ThePageShowsFocuserOnesStoredValues)
{
    start();
    struct Case {
        QLocale locale;
        qint32 position;
        double temp;
        QByteArray request;
        QByteArray shown, message;
    };
    const std::vector<Case> cases = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, 0, "GET / HTTP/1.1", "=</b>0<br><br><b>current temperature = </b>0 Celsius", "/"},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234, -3.5, "GET /refresh? HTTP/1.1",
         "=</b>1234<br><br><b>current temperature = </b>-3.5 Celsius", "received cmd: refresh value:0"},
        {QLocale(QLocale::German, QLocale::Germany), -20, -3.5, "GET HTTP/1.1",
         "=</b>-20<br><br><b>current temperature = </b>-3,5 Celsius", ""},
        {QLocale(QLocale::German, QLocale::Germany), 60000, 21, "GET /x.png HTTP/1.1",
         "=</b>60000<br><br><b>current temperature = </b>21 Celsius", "received cmd: unknown value:0"},
    };
    DeviceValues.MRV2Position = 777;
    DeviceValues.MRV2Temp = 9.25;
    Client c(port());
    int n = 0;
    for (const Case& k : cases) {
        LocaleScope locale(k.locale);
        DeviceValues.MRVPosition = k.position;
        DeviceValues.MRVTemp = k.temp;
        c.send(k.request + "\r\n" + kHeaders);
        const QList<QByteArray> pages = c.answers(++n);
        ASSERT_EQ(pages.size(), n);
        const QByteArray& page = pages.last();
        EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n")) << k.request.constData();
        EXPECT_TRUE(page.contains(k.shown)) << page.constData();
        EXPECT_EQ(messageOf(page), QString::fromLatin1(k.message));
        EXPECT_FALSE(page.contains("777"));
    }
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(WebServer, RequestsAnswersAndMoves)
{
    FakeDevice& focuser = movingFocuser();
    DeviceValues.MRVPosition = 1250;
    start();
    struct Case {
        QByteArray line;
        QString answer; // "501" or the page's message
        QList<QByteArray> written;
        QString combo; // ComboMove's text afterwards, when a move was made
    };
    const std::vector<Case> cases = {
        {"GET / HTTP/1.1", "/", {}, {}},
        {"GET /move_in?value=100 HTTP/1.1", "received cmd: move_in value:100", {"I00100"}, "100"},
        {"GET /move_in?value=007 HTTP/1.1", "received cmd: move_in value:7", {"I00007"}, "7"},
        {"GET /move_out?value=10 HTTP/1.1", "received cmd: move_out value:10", {"O00010"}, "10"},
        {"GET /move_goto?value=1000 HTTP/1.1", "received cmd: move_goto value:1000", {"I00250"}, "250"},
        {"GET /move_goto?value= HTTP/1.1", "received cmd: move_goto value:0", {}, {}},
        {"GET /move_in?value=-5 HTTP/1.1", "received cmd: move_in value:-5", {}, {}},
        {"GET /move_out?value=65536 HTTP/1.1", "received cmd: move_out value:65536", {}, {}},
        {"GET /move_in HTTP/1.1", "received cmd: move_in value:/move_in", {}, {}},
        {"GET /move_in?value=10&x=1 HTTP/1.1", "received cmd: move_in value:10&amp;x=1", {}, {}},
        {"GET /move_out?value=<script>alert(1)</script> HTTP/1.1",
         "received cmd: move_out value:&lt;script&gt;alert(1)&lt;/script&gt;", {}, {}},
        {"GET /refresh? HTTP/1.1", "received cmd: refresh value:0", {}, {}},
        {"GET /favicon.ico HTTP/1.1", "received cmd: unknown value:0", {}, {}},
        {"GET HTTP/1.1", "", {}, {}},
        {"GET /", "501", {}, {}},
        {"POST / HTTP/1.1", "501", {}, {}},
        {"HEAD / HTTP/1.1", "501", {}, {}},
    };
    Client c(port());
    int n = 0;
    for (const Case& k : cases) {
        focuser.takeReceived();
        FormMRV->ComboMove->setEditText("untouched");
        c.send(k.line + "\r\n" + kHeaders);
        const QList<QByteArray> got = c.answers(++n);
        ASSERT_EQ(got.size(), n) << k.line.constData();
        if (k.answer == "501")
            EXPECT_EQ(got.last(), "HTTP/1.1 501 Not Implemented\r\n\r\n");
        else
            EXPECT_EQ(messageOf(got.last()), k.answer) << k.line.constData();
        EXPECT_EQ(focuser.takeReceived(), k.written) << k.line.constData();
        EXPECT_EQ(FormMRV->ComboMove->currentText(), k.combo.isEmpty() ? QStringLiteral("untouched") : k.combo)
            << k.line.constData();
    }
    // Refused values are logged, and no dialog opens for them.
    EXPECT_TRUE(traffic().contains("1: Value refused: /move_in"));
    EXPECT_TRUE(traffic().contains("1: Value refused: -5"));
    EXPECT_TRUE(platform::errorReport::messages().isEmpty()) << platform::errorReport::messages().join('|').toStdString();
    EXPECT_EQ(c.socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(WebServer, SplitRequestsAreAnsweredAsWhole)
{
    start();
    const QByteArray request = "GET /refresh? HTTP/1.1\r\n" + kHeaders;
    Client c(port());
    int answered = 0;
    for (int cut = 1; cut < request.size(); ++cut) {
        const int reads = traffic().size();
        c.send(request.left(cut));
        // The first piece is read on its own before the rest is sent.
        ASSERT_TRUE(waitUntil([&] { return traffic().size() > reads; })) << cut;
        c.send(request.mid(cut));
        const QList<QByteArray> got = c.answers(++answered);
        ASSERT_EQ(got.size(), answered) << "cut at " << cut;
        ASSERT_EQ(messageOf(got.last()), "received cmd: refresh value:0") << "cut at " << cut;
    }
    // A CR ending one arrival and its LF starting the next.
    const int reads = traffic().size();
    c.send("GET /move_goto?value= HTTP/1.1\r");
    ASSERT_TRUE(waitUntil([&] { return traffic().size() > reads; }));
    c.send("\nHost: x\r\n\r\n");
    const QList<QByteArray> got = c.answers(answered + 1);
    ASSERT_EQ(got.size(), answered + 1);
    EXPECT_EQ(messageOf(got.last()), "received cmd: move_goto value:0");
    runFor(100);
    EXPECT_EQ(c.split().size(), answered + 1); // no second answer for a phantom empty line
}

TEST_F(WebServer, TwoRequestsInOneArrivalAreAnsweredInOrder)
{
    start();
    Client c(port());
    c.send("\r\nGET /favicon.ico HTTP/1.1\r\n" + kHeaders + "POST / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n" + kHeaders);
    const QList<QByteArray> got = c.answers(3);
    ASSERT_EQ(got.size(), 3);
    EXPECT_EQ(messageOf(got[0]), "received cmd: unknown value:0");
    EXPECT_EQ(got[1], "HTTP/1.1 501 Not Implemented\r\n\r\n");
    EXPECT_EQ(messageOf(got[2]), "/");
    runFor(100);
    EXPECT_EQ(c.split().size(), 3);
    // Each connection has its own number and its own lines.
    Client second(port());
    second.send("GET / HTTP/1.1\r\n");
    c.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(c.answers(4).size(), 4);
    EXPECT_TRUE(second.answers(1, 200).isEmpty());
    second.send("\r\n");
    EXPECT_EQ(second.answers(1).size(), 1);
    EXPECT_TRUE(traffic().contains("2 Read: GET / HTTP/1.1"));
}

TEST_F(WebServer, AResetIsLoggedAndItsRecordReleased)
{
    start();
    {
        Client c(port());
        c.send("GET / HTTP/1.1\r\n");
        ASSERT_TRUE(waitUntil([&] { return traffic().contains("1 Read: GET / HTTP/1.1"); }));
        c.reset();
    }
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().isEmpty(); }));
    EXPECT_TRUE(traffic().contains("1: Error on Receive"));
    runFor(50);
    EXPECT_TRUE(FormMRVWS->findChildren<TClientData*>().isEmpty());
    // An orderly close is no error.
    {
        Client c(port());
        c.send("GET / HTTP/1.1\r\n\r\n");
        ASSERT_EQ(c.answers(1).size(), 1);
    }
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().isEmpty(); }));
    EXPECT_FALSE(traffic().contains("2: Error on Receive"));
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

namespace {

// Lowers this process's descriptor limit to the lowest free descriptor, so that the next
// descriptor asked for (an accept) fails with EMFILE; the old limit comes back with restore().
class DescriptorsUsedUp {
public:
    DescriptorsUsedUp()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        // Descriptors are handed out lowest first: the first free one is where the limit bites.
        const int lowestFree = ::open("/dev/null", O_RDONLY);
        ::close(lowestFree);
        rlimit low = saved_;
        low.rlim_cur = rlim_t(lowestFree);
        lowered_ = lowestFree > 0 && ::setrlimit(RLIMIT_NOFILE, &low) == 0;
    }
    ~DescriptorsUsedUp() { restore(); }
    bool lowered() const { return lowered_; }
    void restore()
    {
        if (lowered_)
            ::setrlimit(RLIMIT_NOFILE, &saved_);
        lowered_ = false;
    }

private:
    rlimit saved_{};
    bool lowered_ = false;
};

// The listener's read notifier: the one that tells of a new connection.
QSocketNotifier* listeningNotifier(QTcpServer* listener)
{
    if (!listener)
        return nullptr;
    for (QSocketNotifier* n : listener->findChildren<QSocketNotifier*>())
        if (n->type() == QSocketNotifier::Read && n->isEnabled())
            return n;
    return nullptr;
}

} // namespace

// Qt stops accepting after a failed accept; the server must take up accepting again by itself
// once descriptors are free, or it stays deaf until restarted.
TEST_F(WebServer, AcceptingResumesAfterAFailedAccept)
{
    start();
    auto* listener = FormMRVWS->Server->findChild<QTcpServer*>();
    ASSERT_NE(listener, nullptr);
    QSocketNotifier* listening = listeningNotifier(listener);
    ASSERT_NE(listening, nullptr);
    int acceptErrors = 0;
    QObject counting; // ends the counting with this test
    QObject::connect(listener, &QTcpServer::acceptError, &counting, [&] { ++acceptErrors; });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(connectToLoopback(fd, port()), 0);
    pollfd waiting{int(listening->socket()), POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 3000), 1);
    {
        // Painting starts threads, which need descriptors too: the event loop does not run
        // while they are used up, the listener's readiness is handed over as the loop would.
        DescriptorsUsedUp limit;
        ASSERT_TRUE(limit.lowered());
        QEvent ready(QEvent::SockAct);
        QCoreApplication::sendEvent(listening, &ready);
    }
    ASSERT_EQ(acceptErrors, 1);
    EXPECT_FALSE(listening->isEnabled()); // Qt has stopped accepting
    EXPECT_TRUE(FormMRVWS->Server->connections().isEmpty());
    // Descriptors are free again: the waiting client is accepted and answered about 1 s later.
    const QByteArray request = "GET / HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.constData(), request.size(), MSG_NOSIGNAL), request.size());
    QByteArray answer;
    char buf[4096];
    waitUntil([&] {
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0)
            answer += QByteArray(buf, n);
        return answer.contains("</body></html>");
    }, 2500);
    ::close(fd);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK")) << answer.toStdString();
    EXPECT_TRUE(answer.contains("</body></html>"));
    EXPECT_TRUE(traffic().contains("1 Read: GET / HTTP/1.1"));
}

// A connection the peer ended reports its end from the event loop; a Stop coming first must
// still hand back its record, once, and leave nothing to run after it.
TEST_F(WebServer, AStopWithAPeersCloseStillQueuedReleasesEveryRecordOnce)
{
    start();
    Client closing(port());
    Client open(port());
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().size() == 2; }));
    const QList<platform::ClientSocket*> sockets = FormMRVWS->Server->connections();
    std::map<platform::ClientSocket*, int> disconnects;
    bool stopped = false;
    int afterStop = 0;
    const auto handler = FormMRVWS->Server->onClientDisconnect;
    FormMRVWS->Server->onClientDisconnect = [&](platform::ClientSocket* s) {
        ++disconnects[s];
        afterStop += stopped;
        handler(s);
    };
    int released = 0;
    for (platform::ClientSocket* s : sockets)
        QObject::connect(static_cast<TClientData*>(s->Data), &QObject::destroyed, [&] { ++released; });

    // The server's side of the closing client, and its read notifier.
    platform::ClientSocket* first = nullptr;
    QSocketNotifier* reading = nullptr;
    for (platform::ClientSocket* s : sockets)
        for (QSocketNotifier* n : s->findChildren<QSocketNotifier*>()) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            if (n->type() == QSocketNotifier::Read &&
                ::getpeername(int(n->socket()), reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
                ntohs(peer.sin_port) == closing.socket.localPort()) {
                first = s;
                reading = n;
            }
        }
    ASSERT_NE(reading, nullptr);
    // All within one turn of the event loop, as the program meets it: the notifier sees the
    // peer's end, then Stop comes before the loop gets back to the queued report.
    bool endQueued = false, ran = false;
    qsizetype leftOpen = -1;
    std::map<platform::ClientSocket*, int> atStop;
    QTimer::singleShot(0, FormMRVWS, [&] {
        closing.socket.disconnectFromHost();
        pollfd ended{int(reading->socket()), POLLIN, 0};
        if (::poll(&ended, 1, 3000) == 1) {
            QEvent ready(QEvent::SockAct);
            QCoreApplication::sendEvent(reading, &ready);
            endQueued = !first->connected() && disconnects.empty();
        }
        FormMRVWS->BtnStop->click();
        stopped = ran = true;
        leftOpen = FormMRVWS->Server->connections().size();
        atStop = disconnects;
    });
    ASSERT_TRUE(waitUntil([&] { return ran; }));
    ASSERT_TRUE(endQueued);
    // Stop itself reports every end, the queued one included.
    EXPECT_EQ(leftOpen, 0);
    for (platform::ClientSocket* s : sockets)
        EXPECT_EQ(atStop[s], 1) << (s == first ? "closed by its peer" : "still open");
    runFor(100);
    EXPECT_EQ(afterStop, 0);
    EXPECT_EQ(released, 2);
    EXPECT_TRUE(FormMRVWS->findChildren<TClientData*>().isEmpty());
    EXPECT_TRUE(FormMRVWS->Server->findChildren<platform::ClientSocket*>().isEmpty());
    EXPECT_EQ(traffic().last(), "Server stoped !");
    EXPECT_TRUE(platform::errorReport::messages().isEmpty());
}

TEST_F(WebServer, ErrorEntriesNameTheirKindAndSilenceTheSocketLayer)
{
    start();
    Client c(port());
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().size() == 1; }));
    platform::ClientSocket* s = FormMRVWS->Server->connections().first();
    using K = platform::SocketErrorKind;
    const std::vector<std::pair<K, QString>> kinds = {
        {K::General, "1: Error on General"}, {K::Send, "1: Error on Send"},       {K::Receive, "1: Error on Receive"},
        {K::Connect, "1: Error on Connect"}, {K::Disconnect, "1: Error on Disconnect"}, {K::Accept, "1: Error on Accept"},
        {K::Lookup, "1: Error on Lookup"},
    };
    for (const auto& [kind, entry] : kinds) {
        int code = 10054;
        FormMRVWS->ServerClientError(s, kind, code);
        EXPECT_EQ(traffic().last(), entry);
        EXPECT_EQ(code, 0) << entry.toStdString();
    }
    // The connection stays as it was: the handler neither closes it nor drops its record.
    c.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(c.answers(1).size(), 1);

    // A connection without its record is an internal fault: reported, nothing logged.
    void* record = s->Data;
    s->Data = nullptr;
    const int entries = traffic().size();
    int code = 1;
    platform::guarded([&] { FormMRVWS->ServerClientError(s, K::Receive, code); });
    s->Data = record;
    EXPECT_EQ(traffic().size(), entries);
    ASSERT_EQ(platform::errorReport::messages().size(), 1);
    EXPECT_TRUE(platform::errorReport::messages().first().contains("Assertion"));
}

TEST_F(WebServer, ASendFailingMidwayStopsThatConnectionsProcessing)
{
    start();
    Client c(port());
    // Accepted first: otherwise "no connection" below holds before the server has seen it.
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().size() == 1; }));
    // Two requests, then a reset before the server has read them: the first answer meets
    // the reset, and the second request is not processed on a dead connection.
    c.send("GET / HTTP/1.1\r\n\r\nGET / HTTP/1.1\r\n\r\n");
    c.reset();
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->Server->connections().isEmpty(); }));
    runFor(50);
    const QStringList log = traffic();
    EXPECT_EQ(log.count("1: Error on Send"), 1) << log.join('|').toStdString();
    EXPECT_EQ(log.last(), "1: Error on Send");
    EXPECT_TRUE(FormMRVWS->findChildren<TClientData*>().isEmpty());
    // The server goes on.
    Client next(port());
    next.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(next.answers(1).size(), 1);
}

TEST_F(WebServer, FloodsAndSlowReadersAreBounded)
{
    start();
    // No complete request within 16 KiB: closed and logged.
    Client flood(port());
    const QByteArray junk(4096, 'A');
    for (int i = 0; i < 8 && flood.socket.state() == QAbstractSocket::ConnectedState; ++i) {
        flood.send(junk);
        runFor(20);
    }
    ASSERT_TRUE(waitUntil([&] { return flood.socket.state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(traffic().contains("1: Request too long, connection closed"));

    // Many requests, answers never read: the server holds back instead of buffering them all.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(connectToLoopback(fd, port()), 0);
    const QByteArray request = "GET / HTTP/1.1\r\n\r\n";
    const QByteArray burst = request.repeated(200);
    qint64 sent = 0;
    for (int i = 0; i < 100; ++i) {
        const ssize_t n = ::send(fd, burst.constData(), burst.size(), MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        runFor(5);
    }
    runFor(200);
    ASSERT_EQ(FormMRVWS->Server->connections().size(), 1);
    const platform::ClientSocket* s = FormMRVWS->Server->connections().first();
    EXPECT_GT(s->unsent(), 0);
    EXPECT_LE(s->unsent(), TFormMRVWS::kSendBacklog + 8 * 1024);
    // Reading again drains every answer, none lost.
    const qint64 requests = sent / request.size();
    qint64 pages = 0;
    QByteArray tail;
    std::vector<char> buf(1 << 16);
    waitUntil([&] {
        ssize_t n;
        while ((n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT)) > 0) {
            tail += QByteArray(buf.data(), n);
            qsizetype at;
            while ((at = tail.indexOf("HTTP/1.1 200 OK")) >= 0) {
                ++pages;
                tail.remove(0, at + 15);
            }
        }
        return pages >= requests;
    }, 20000);
    EXPECT_EQ(pages, requests);
    ::close(fd);
}

// Raw loopback connections to the server, each accepted before the next is opened.
class Connections {
public:
    explicit Connections(quint16 port) : port_(port) {}
    ~Connections()
    {
        for (int fd : fds)
            ::close(fd);
    }
    // receiveBuffer: this side's receive buffer in bytes; 0 leaves the system's.
    int open(int receiveBuffer = 0)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        EXPECT_EQ(connectToLoopback(fd, port_), 0);
        fds.push_back(fd);
        QCoreApplication::processEvents(); // accepted, so the listen queue never fills
        return fd;
    }
    static void send(int fd, const QByteArray& text)
    {
        // No SIGPIPE: a connection the server closed by mistake fails the test, not the run.
        ASSERT_EQ(::send(fd, text.constData(), text.size(), MSG_NOSIGNAL), text.size());
    }
    // The server has ended the connection (nothing more to read, then the end).
    static bool ended(int fd)
    {
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        return n == 0;
    }
    static bool answered(int fd)
    {
        char byte;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 1;
    }
    std::vector<int> fds;

private:
    quint16 port_;
};

bool atTheBound()
{
    return waitUntil([] {
        return FormMRVWS->Server->connections().size() == platform::ServerSocket::kMaxConnections;
    }, 10000);
}

// Idle connections never lock a phone out: at the bound the one idle longest makes room.
// One that holds half a request, or has just been answered, is not the one chosen.
TEST_F(WebServer, AtTheBoundTheConnectionIdleLongestMakesRoom)
{
    start();
    Connections open(port());
    const int half = open.open(); // the oldest, but in the middle of a request
    Connections::send(half, "GET / HTTP/1.1\r\nHost: 192.168.1.20");
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->MemoHttpTraffic->toPlainText().contains("1 Read: GET"); }));
    const int answered = open.open(); // the second oldest, but answered since
    for (int i = 2; i < platform::ServerSocket::kMaxConnections; ++i)
        open.open();
    ASSERT_TRUE(atTheBound());
    Connections::send(answered, "GET / HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return Connections::answered(answered); }));

    Client phone(port());
    phone.send("GET / HTTP/1.1\r\n" + kHeaders);
    ASSERT_EQ(phone.answers(1).size(), 1);
    // Connection 3 is the one idle longest.
    EXPECT_TRUE(waitUntil([&] { return Connections::ended(open.fds[2]); }));
    EXPECT_TRUE(traffic().contains("3: Idle connection closed to make room for a new one"));
    for (int fd : {half, answered, open.fds[3]})
        EXPECT_FALSE(Connections::ended(fd));
    EXPECT_EQ(FormMRVWS->Server->connections().size(), platform::ServerSocket::kMaxConnections);
    // The half request is still whole once its end comes.
    Connections::send(half, "\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return Connections::answered(half); }));
    const QStringList dropped = traffic().filter("Idle connection closed");
    EXPECT_EQ(dropped, QStringList{"3: Idle connection closed to make room for a new one"});
}

const QByteArray kPageRequest = "GET / HTTP/1.1\r\n\r\n";
const std::string kSecondDropped = "2: Idle connection closed to make room for a new one";

// The connections closed to make room, as the traffic log names them.
std::string droppedForRoom()
{
    const QStringList log = FormMRVWS->MemoHttpTraffic->toPlainText().split(QLatin1Char('\n'));
    return log.filter("Idle connection closed").join('|').toStdString();
}

constexpr int kSmallReceiveBuffer = 4096;

// The read notifier of the server's side of a raw connection, found by the peer's port;
// none until accepted.
QSocketNotifier* serverReader(int fd)
{
    sockaddr_in own{};
    socklen_t ownSize = sizeof own;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) != 0)
        return nullptr;
    for (platform::ClientSocket* s : FormMRVWS->Server->connections()) {
        if (!s->connected())
            continue; // its descriptor number may be another's by now
        for (QSocketNotifier* n : s->findChildren<QSocketNotifier*>()) {
            sockaddr_in peer{};
            socklen_t size = sizeof peer;
            if (n->type() == QSocketNotifier::Read &&
                ::getpeername(int(n->socket()), reinterpret_cast<sockaddr*>(&peer), &size) == 0 &&
                peer.sin_port == own.sin_port)
                return n;
        }
    }
    return nullptr;
}

platform::ClientSocket* serverSide(int fd)
{
    QSocketNotifier* n = serverReader(fd);
    return n ? static_cast<platform::ClientSocket*>(n->parent()) : nullptr;
}

// Everything sent on fd has reached the server (acknowledged) and been received by it.
bool receivedByServer(int fd)
{
    QSocketNotifier* n = serverReader(fd);
    int unacknowledged = 0, waiting = 0;
    return n && ::ioctl(fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0 &&
           ::ioctl(int(n->socket()), FIONREAD, &waiting) == 0 && waiting == 0;
}

// Sends page requests on fd a few at a time, reading none of the answers, until part of
// them stays with the server; returns how many were sent. The backlog is far off, so the
// server goes on reading the connection.
int sendUntilAnswersWait(int fd)
{
    const platform::ClientSocket* s = serverSide(fd);
    int sent = 0;
    while (s && s->unsent() == 0 && sent < 40000) {
        Connections::send(fd, kPageRequest.repeated(16));
        sent += 16;
        if (!waitUntil([&] { return receivedByServer(fd); }, 10000))
            break;
    }
    return sent;
}

// Reads from fd until `count` whole pages have come or the connection has ended; returns
// the whole pages read.
int readPages(int fd, int count, int timeoutMs = 20000)
{
    const QByteArray pageEnd = "</body></html>";
    QByteArray tail;
    int pages = 0;
    char buffer[16384];
    waitUntil([&] {
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            tail.append(buffer, n);
        const bool over = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        qsizetype at;
        while ((at = tail.indexOf(pageEnd)) >= 0) {
            ++pages;
            tail.remove(0, at + pageEnd.size());
        }
        return pages >= count || over;
    }, timeoutMs);
    return pages;
}

// An answer its slow reader has not yet taken is work in hand, not idleness: at the bound
// that reader, though idle longest otherwise, is not cut off in the middle of its pages.
TEST_F(WebServer, AtTheBoundASlowReadersAnswerIsNotCutOff)
{
    start();
    Connections open(port());
    const int slow = open.open(kSmallReceiveBuffer); // the oldest
    ASSERT_TRUE(waitUntil([&] { return serverSide(slow) != nullptr; }));
    const int requests = sendUntilAnswersWait(slow);
    for (int i = 1; i < platform::ServerSocket::kMaxConnections; ++i)
        open.open();
    ASSERT_TRUE(atTheBound());
    const platform::ClientSocket* s = serverSide(slow);
    ASSERT_NE(s, nullptr);
    // Reading on and nothing waiting: only the part unsent tells it from an idle connection.
    ASSERT_GT(s->unsent(), 0);
    ASSERT_LE(s->unsent(), TFormMRVWS::kSendBacklog);
    ASSERT_TRUE(receivedByServer(slow));

    Client phone(port());
    phone.send("GET / HTTP/1.1\r\n" + kHeaders);
    ASSERT_EQ(phone.answers(1, 10000).size(), 1);
    EXPECT_EQ(droppedForRoom(), kSecondDropped);
    EXPECT_EQ(readPages(slow, requests), requests);
    EXPECT_FALSE(Connections::ended(slow));
}

// A request that has arrived and not yet been read is work in hand too: when the new
// connection is taken first, the one the request came on is not closed for it.
TEST_F(WebServer, AtTheBoundARequestNotYetReadIsAnswered)
{
    start();
    Connections open(port());
    for (int i = 0; i < platform::ServerSocket::kMaxConnections; ++i)
        open.open();
    ASSERT_TRUE(atTheBound());
    const int first = open.fds.front(); // idle longest
    QSocketNotifier* firstReader = serverReader(first);
    ASSERT_NE(firstReader, nullptr);
    QSocketNotifier* listening = listeningNotifier(FormMRVWS->Server->findChild<QTcpServer*>());
    ASSERT_NE(listening, nullptr);
    // The event loop does not run from here until the new connection is taken, as when
    // both arrive within one turn of it and the accept is handled first.
    Connections::send(first, kPageRequest);
    const int phone = ::socket(AF_INET, SOCK_STREAM, 0);
    open.fds.push_back(phone);
    ASSERT_EQ(connectToLoopback(phone, port()), 0);
    pollfd request{int(firstReader->socket()), POLLIN, 0};
    pollfd incoming{int(listening->socket()), POLLIN, 0};
    ASSERT_EQ(::poll(&request, 1, 10000), 1);
    ASSERT_EQ(::poll(&incoming, 1, 10000), 1);
    QEvent ready(QEvent::SockAct);
    QCoreApplication::sendEvent(listening, &ready);

    EXPECT_EQ(droppedForRoom(), kSecondDropped);
    const auto* firstSide = static_cast<platform::ClientSocket*>(firstReader->parent());
    ASSERT_TRUE(FormMRVWS->Server->connections().contains(firstSide));
    EXPECT_EQ(readPages(first, 1), 1);
    EXPECT_FALSE(Connections::ended(first));
    Connections::send(phone, kPageRequest);
    EXPECT_EQ(readPages(phone, 1), 1);
}

// A receive and a completed answer both make a connection recent. In each case the first
// connection is the more recent by one of the two only, so the second is idle longest.
TEST_F(WebServer, AtTheBoundReceivingAndAnsweringBothCountAsActivity)
{
    enum class Step { Answered, AnswerWaits, AnswerTaken, BlankLine };
    struct Case {
        const char* name;
        std::vector<std::pair<int, Step>> steps; // on the first (0) or the second (1)
    };
    const std::vector<Case> cases = {
        {"answered last: the first's waiting answer is taken after the second is answered",
         {{0, Step::AnswerWaits}, {1, Step::Answered}, {0, Step::AnswerTaken}}},
        {"received last: the first gets a blank line after the second is answered",
         {{0, Step::Answered}, {1, Step::Answered}, {0, Step::BlankLine}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        Connections open(port());
        const int pair[2] = {open.open(kSmallReceiveBuffer), open.open(kSmallReceiveBuffer)};
        ASSERT_TRUE(waitUntil([&] { return serverSide(pair[0]) && serverSide(pair[1]); }));
        int waiting = 0; // requests whose answers wait for the first
        for (const auto& [who, step] : c.steps) {
            const int fd = pair[who];
            switch (step) {
            case Step::Answered:
                Connections::send(fd, kPageRequest);
                ASSERT_EQ(readPages(fd, 1), 1);
                break;
            case Step::AnswerWaits:
                waiting = sendUntilAnswersWait(fd);
                ASSERT_GT(serverSide(fd) ? serverSide(fd)->unsent() : 0, 0);
                break;
            case Step::AnswerTaken:
                ASSERT_EQ(readPages(fd, waiting), waiting);
                ASSERT_TRUE(waitUntil([&] { return serverSide(fd) && serverSide(fd)->idle(); }));
                break;
            case Step::BlankLine: // received, nothing to answer
                Connections::send(fd, "\r\n");
                ASSERT_TRUE(waitUntil([&] { return receivedByServer(fd); }));
                break;
            }
        }
        for (int i = 2; i < platform::ServerSocket::kMaxConnections; ++i)
            open.open();
        ASSERT_TRUE(atTheBound());
        Client phone(port());
        phone.send("GET / HTTP/1.1\r\n" + kHeaders);
        ASSERT_EQ(phone.answers(1, 10000).size(), 1);
        EXPECT_EQ(droppedForRoom(), kSecondDropped);
        EXPECT_FALSE(Connections::ended(pair[0]));
        FormMRVWS->BtnStopClick();
    }
}

// With none idle, a connection beyond the bound is closed at once and the others are served.
TEST_F(WebServer, ConnectionsBeyondTheBoundAreClosedWhenNoneIsIdle)
{
    start();
    Connections open(port());
    for (int i = 0; i < platform::ServerSocket::kMaxConnections; ++i)
        Connections::send(open.open(), "GET / HT");
    ASSERT_TRUE(atTheBound());
    ASSERT_TRUE(waitUntil([] { return FormMRVWS->MemoHttpTraffic->toPlainText().contains("256 Read: GET / HT"); }));
    const int extra = open.open();
    ASSERT_TRUE(waitUntil([&] { return Connections::ended(extra); }));
    EXPECT_EQ(FormMRVWS->Server->connections().size(), platform::ServerSocket::kMaxConnections);
    EXPECT_TRUE(traffic().filter("Idle connection closed").isEmpty());
    // The last one within the bound is served; once one ends, a new one is accepted again.
    const int last = open.fds[open.fds.size() - 2];
    Connections::send(last, "TP/1.1\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return Connections::answered(last); }));
    ::close(open.fds.front());
    open.fds.erase(open.fds.begin());
    ASSERT_TRUE(waitUntil([] {
        return FormMRVWS->Server->connections().size() < platform::ServerSocket::kMaxConnections;
    }));
    Client c(port());
    c.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(c.answers(1).size(), 1);
}

TEST_F(WebServer, TheTrafficLogKeepsItsLastThousandEntries)
{
    start();
    for (int i = 1; i <= 1200; ++i)
        FormMRVWS->LogTraffic(i % 2 ? QStringLiteral("entry %1").arg(i) : QStringLiteral("entry %1\r\nline 2").arg(i));
    const QStringList lines = traffic();
    EXPECT_EQ(lines.first(), "entry 201");
    EXPECT_EQ(lines.last(), "line 2");
    EXPECT_EQ(lines.size(), 1500);
    EXPECT_FALSE(FormMRVWS->MemoHttpTraffic->document()->isUndoAvailable()); // no hidden history of entries
}

namespace {

qint64 residentKiB()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : 0;
}

} // namespace

TEST_F(WebServer, ALineEndFloodKeepsTheTrafficLogBounded)
{
    start();
    // A client sending nothing but line ends: every read is an entry of thousands of
    // lines, and the traffic log must neither keep them all nor lose the later entries.
    Client c(port());
    const QByteArray lineEnds(16 * 1024, '\n');
    c.send(lineEnds);
    ASSERT_TRUE(waitUntil([&] { return traffic().size() > 1000; }));
    const qint64 settled = residentKiB();
    for (int i = 0; i < 64; ++i) { // a million lines
        c.send(lineEnds);
        runFor(5);
    }
    c.send("GET / HTTP/1.1\r\n\r\n");
    ASSERT_EQ(c.answers(1, 30000).size(), 1);
    EXPECT_LT(residentKiB() - settled, 24 * 1024);
    EXPECT_LE(FormMRVWS->MemoHttpTraffic->document()->blockCount(), TFormMRVWS::kTrafficLogLines);
    EXPECT_TRUE(FormMRVWS->MemoHttpTraffic->toPlainText().contains("GET / HTTP/1.1"));
    // The entry count still holds with the lines trimmed under it.
    for (int i = 0; i < 1500; ++i)
        FormMRVWS->LogTraffic(QStringLiteral("entry %1\r\nline 2").arg(i));
    EXPECT_EQ(traffic().size(), 2 * TFormMRVWS::kTrafficLogEntries);
    EXPECT_EQ(traffic().first(), "entry 500");
}

TEST_F(WebServer, ClosingTheWindowLeavesTheServerRunning)
{
    FormMain->ButtonMRVWS->setEnabled(true);
    QTest::mouseClick(FormMain->ButtonMRVWS, Qt::LeftButton);
    EXPECT_TRUE(FormMRVWS->isVisible());
    start();
    QTest::mouseClick(FormMain->ButtonMRVWS, Qt::LeftButton); // already open: unchanged
    EXPECT_TRUE(FormMRVWS->isVisible());
    FormMRVWS->close();
    EXPECT_FALSE(FormMRVWS->isVisible());
    Client c(port());
    c.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(c.answers(1).size(), 1);
    QTest::mouseClick(FormMain->ButtonMRVWS, Qt::LeftButton);
    EXPECT_TRUE(FormMRVWS->isVisible());
    EXPECT_FALSE(FormMRVWS->BtnStart->isEnabled());
    EXPECT_EQ(traffic().first(), "Server started..");
}
