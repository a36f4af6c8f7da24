/*
 * Runs a headless Chromium and drives it over the DevTools WebSocket. start launches it with a
 * fresh temporary profile and remote debugging on port 0, reads the ws address Chromium prints on
 * stderr, connects, and attaches to the page target to get sessionId_. call sends each JSON
 * request with the next id and polls replies_ until the answer with that id arrives. evaluate,
 * waitFor, type and screenshot send their calls in the page session, so they need a start that
 * returned empty.
 */
#include "Chromium.h"

#include "RealTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <stdexcept>

QString HeadlessChromium::executable()
{
    // The first name found in PATH wins.
    for (const char* name : {"chromium", "chromium-browser"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QString HeadlessChromium::start(const QString& url, int width, int height)
{
    const QString exe = executable();
    if (exe.isEmpty())
        return QStringLiteral("no chromium in PATH (Debian package chromium)");
    process_.setProgram(exe);
    // As root Chromium needs --no-sandbox; the rest keeps it off the network and quiet.
    process_.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                           "--disable-background-networking", "--disable-component-update", "--disable-sync",
                           "--disable-extensions", "--user-data-dir=" + profile_.path(),
                           QStringLiteral("--window-size=%1,%2").arg(width).arg(height),
                           "--remote-debugging-port=0", url});
    // With port 0 Chromium picks a free port itself, which is why its address has to be read from
    // stderr.
    process_.start();
    if (!process_.waitForStarted(10000))
        return QStringLiteral("chromium does not start: ") + process_.errorString();
    QString err;
    QString ws;
    static const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
    // stderr is accumulated across polls because the DevTools line may arrive in pieces. Polling
    // stops early if the browser exits.
    waitUntil([&] {
        err += QString::fromLocal8Bit(process_.readAllStandardError());
        const auto m = listening.match(err);
        if (m.hasMatch())
            ws = m.captured(1);
        return !ws.isEmpty() || process_.state() == QProcess::NotRunning;
    }, 30000);
    // Only the first 600 characters of stderr go into the error text.
    if (ws.isEmpty())
        return QStringLiteral("chromium gave no DevTools address: ") + err.left(600);

    // Every incoming message is stored, answers and events alike, and call picks answers out by
    // id. The handler is connected before open so no early message is missed.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        replies_.append(QJsonDocument::fromJson(text.toUtf8()).object());
    });
    socket_.open(QUrl(ws));
    if (!waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000))
        return QStringLiteral("cannot reach chromium's DevTools at ") + ws;
    // Attach to the page that shows the url.
    QString target;
    waitUntil([&] {
        // This call is sent at browser level, since no session exists yet. It is repeated until a
        // page target appears; when several pages are listed, the last one is used.
        const QJsonObject r = call("Target.getTargets", {}, 5000, false);
        for (const QJsonValue& t : r.value("result").toObject().value("targetInfos").toArray())
            if (t.toObject().value("type").toString() == "page")
                target = t.toObject().value("targetId").toString();
        return !target.isEmpty();
    }, 10000);
    if (target.isEmpty())
        return QStringLiteral("chromium shows no page");
    // flatten makes later messages carry sessionId directly on this same socket, which is what
    // call's inPage insertion relies on.
    const QJsonObject attached =
        call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, 10000, false);
    sessionId_ = attached.value("result").toObject().value("sessionId").toString();
    if (sessionId_.isEmpty())
        return QStringLiteral("cannot attach to chromium's page");
    return {};
}

HeadlessChromium::~HeadlessChromium()
{
    socket_.close();
    // A graceful terminate gets 5 seconds before kill.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QJsonObject HeadlessChromium::call(const QString& method, const QJsonObject& params, int timeoutMs, bool inPage)
{
    // Ids grow by one per instance, so each answer matches exactly one call.
    const int id = nextId_++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (inPage)
        message.insert("sessionId", sessionId_);
    socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    QJsonObject reply;
    const bool answered = waitUntil([&] {
        // Answers to other ids stay in the list; messages without an id are events and are
        // discarded, which keeps replies_ from growing.
        for (qsizetype i = 0; i < replies_.size(); ++i)
            if (replies_[i].value("id").toInt() == id) {
                reply = replies_.takeAt(i);
                return true;
            }
        replies_.erase(std::remove_if(replies_.begin(), replies_.end(),
                                      [](const QJsonObject& o) { return !o.contains("id"); }),
                       replies_.end());
        return false;
    }, timeoutMs);
    // A timeout throws rather than returning an empty object.
    if (!answered)
        throw std::runtime_error(("no DevTools answer to " + method).toStdString());
    return reply;
}

QJsonValue HeadlessChromium::evaluate(const QString& expression, int timeoutMs)
{
    const QJsonObject r = call("Runtime.evaluate",
                               {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                               timeoutMs);
    // The value sits at result.result.value; returnByValue makes it plain JSON, and a missing key
    // gives an undefined QJsonValue.
    return r.value("result").toObject().value("result").toObject().value("value");
}

bool HeadlessChromium::waitFor(const QString& expression, int timeoutMs)
{
    return waitUntil([&] {
        try {
            // Each attempt waits at most 2 seconds, and any failure counts as not yet true, so the
            // overall timeout still bounds the wait.
            return evaluate(expression, 2000).toBool();
        } catch (const std::exception&) {
            return false; // the page is being replaced
        }
    }, timeoutMs);
}

void HeadlessChromium::type(const QString& text) { call("Input.insertText", {{"text", text}}, 10000); }

QByteArray HeadlessChromium::screenshot()
{
    const QJsonObject r = call("Page.captureScreenshot", {{"format", "png"}}, 10000);
    // The PNG arrives base64-encoded in result.data.
    return QByteArray::fromBase64(r.value("result").toObject().value("data").toString().toLatin1());
}
