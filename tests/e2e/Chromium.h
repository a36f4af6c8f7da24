#pragma once
// Headless Chromium driven like a user through its DevTools protocol: it loads a page,
// runs script in it (fill a box, press a button) and hands back what the page shows.
// Everything waits with the event loop running, so a server in this process keeps serving.
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

class HeadlessChromium {
public:
    // The browser in PATH ("chromium" or "chromium-browser"), or empty.
    static QString executable();

    // Starts the browser on url in a window of the given size. Empty on success, else why
    // the browser cannot be run here.
    QString start(const QString& url, int width, int height);
    ~HeadlessChromium();

    // The value of a script expression in the page (promises awaited); throws on failure.
    QJsonValue evaluate(const QString& expression, int timeoutMs = 10000);
    // Waits until the expression is true in the page.
    bool waitFor(const QString& expression, int timeoutMs = 10000);
    // Types the text into the element that has the focus, as the keyboard does.
    void type(const QString& text);
    // A PNG of the page as shown.
    QByteArray screenshot();

private:
    QJsonObject call(const QString& method, const QJsonObject& params, int timeoutMs, bool inPage = true);

    QProcess process_;
    QTemporaryDir profile_;
    QWebSocket socket_;
    QString sessionId_;
    int nextId_ = 1;
    QList<QJsonObject> replies_;
};
