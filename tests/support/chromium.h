/*
 * Starts a headless Chromium with its own temporary profile, reads its DevTools WebSocket address
 * from standard error, and speaks the DevTools JSON protocol over a QWebSocket. call sends each
 * request with a new id and spins the event loop until onMessage files the reply under that id.
 * Events for the current page session set the load flag or add to the problem list, which
 * takeProblems drains. start must succeed before openPage, and navigate, evaluate, press and
 * screenshot send to the session that openPage creates. CastStandIn is an init script for openPage
 * that records what the page starts.
 */
#pragma once

// Debian's Chromium, headless, driven over the DevTools protocol for the TV page's tests: each
// page opens in a browser context of its own, keys go in as a remote's would, and every console
// error, uncaught exception or failed load the page reports is kept so a test can insist on none.

#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace testing {

/// Stands in for the cast platform's receiver library in the page: records what the page starts
/// and hands a message to the listeners of its namespace with
/// `window.__castStandIn.deliver(namespace, data)`. Give it to openPage as the init script.
inline const QString CastStandIn = QStringLiteral(R"(
window.__castStandIn = { listeners: {}, started: null,
  deliver(ns, data) { (this.listeners[ns] || []).forEach((f) => f({ type: 'message', senderId: 'sender-1', data })); } };
window.cast = { framework: {
  system: { MessageType: { JSON: 'JSON', STRING: 'STRING' } },
  CastReceiverOptions: function () {},
  CastReceiverContext: { getInstance() { return {
    addCustomMessageListener(ns, f) { (window.__castStandIn.listeners[ns] = window.__castStandIn.listeners[ns] || []).push(f); },
    start(options) { window.__castStandIn.started = options; } }; } } } };
)");

class Chromium : public QObject
{
public:
    /// The browser binary, or empty when it is not installed.
    static QString binary()
    {
        // Both names are looked up on the search path in this order, and the first found is used.
        for (const char *name : {"chromium", "chromium-browser"}) {
            const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
            if (!path.isEmpty())
                return path;
        }
        return {};
    }

    // Order: a Browser.close request first, then up to 5 s for a clean exit, then kill. Since
    // start made the browser leader of its own process group, the negative pid then ends any
    // helpers still in that group.
    ~Chromium() override
    {
        // Closed politely it takes its helper processes along; whatever is left of its process
        // group goes after it.
        if (m_socket.state() == QAbstractSocket::ConnectedState) {
            // call numbers its requests from 1, so id 0 is never awaited; no reply is expected
            // here.
            m_socket.sendTextMessage(QStringLiteral(R"({"id":0,"method":"Browser.close"})"));
            m_socket.flush();
        }
        const qint64 pid = m_process.processId();
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        m_socket.abort();
    }

    /// Starts the browser; empty on success, else why not. `hostRules` keeps every name but
    /// 127.0.0.1 from resolving, so nothing leaves the machine.
    QString start()
    {
        const QString path = binary();
        if (path.isEmpty())
            return QStringLiteral("chromium is not installed");
        if (!m_profile.isValid())
            return QStringLiteral("no temporary folder");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Keeps the test's sanitizer options and preloads from applying to the browser.
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "LD_PRELOAD"})
            env.remove(QString::fromLatin1(name));
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Its own process group, ended with the test even when the test dies.
        m_process.setChildProcessModifier([] {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        // With --remote-debugging-port=0 the browser picks a free port itself, which is why its
        // address must be read from standard error below.
        m_process.start(
            path,
            {QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"),
             QStringLiteral("--disable-gpu"), QStringLiteral("--disable-dev-shm-usage"),
             QStringLiteral("--no-first-run"), QStringLiteral("--disable-extensions"),
             QStringLiteral("--disable-background-networking"),
             QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
             QStringLiteral("--mute-audio"), QStringLiteral("--hide-scrollbars"),
             QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"),
             QStringLiteral("--remote-debugging-port=0"),
             QStringLiteral("--remote-allow-origins=*"),
             QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("about:blank")});
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("chromium did not start: ") + m_process.errorString();
        // It names its DevTools address on standard error once it listens.
        static const QRegularExpression listening(
            QStringLiteral("DevTools listening on (ws://\\S+)"));
        QByteArray err;
        QString address;
        // Up to 300 rounds of up to 100 ms each, so about 30 s. Output is gathered across rounds
        // because the address line can arrive in pieces, and a browser that exits ends the wait at
        // once.
        for (int waited = 0; address.isEmpty() && waited < 300; ++waited) {
            m_process.waitForReadyRead(100);
            err += m_process.readAllStandardError();
            const auto match = listening.match(QString::fromUtf8(err));
            if (match.hasMatch())
                address = match.captured(1);
            if (m_process.state() == QProcess::NotRunning)
                return QStringLiteral("chromium stopped: ") + QString::fromUtf8(err.right(2000));
        }
        if (address.isEmpty())
            return QStringLiteral("chromium named no DevTools address: ")
                + QString::fromUtf8(err.right(2000));
        // Its later chatter is not needed, but the pipe must not fill up.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, this,
                         [this] { m_process.readAllStandardError(); });
        // Connected before open, so no message that arrives early is lost.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, this,
                         [this](const QString &text) { onMessage(text); });
        // A local loop that ends on whichever comes first, the connection or 10 s; the state check
        // below tells the two apart.
        QEventLoop loop;
        QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        m_socket.open(QUrl(address));
        loop.exec();
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return QStringLiteral("could not reach chromium's DevTools: ") + m_socket.errorString();
        return {};
    }

    /// Opens a blank page of `width` × `height` in a fresh browser context (its own storage);
    /// `initScript` runs in every document before the page's own scripts.
    bool openPage(int width, int height, const QString &initScript = {})
    {
        // Closing the previous page also disposes of its browser context, so each page starts with
        // empty storage.
        if (!m_session.isEmpty())
            closePage();
        // These three calls go to the browser, not a page, so they pass inPage false and carry no
        // sessionId. flatten makes the page's messages come over this same socket tagged with the
        // session id, which onMessage filters on.
        const QJsonObject context = call(QStringLiteral("Target.createBrowserContext"), {}, false);
        m_context = context.value(QStringLiteral("browserContextId")).toString();
        const QJsonObject target = call(QStringLiteral("Target.createTarget"),
                                        {{QStringLiteral("url"), QStringLiteral("about:blank")},
                                         {QStringLiteral("browserContextId"), m_context}},
                                        false);
        m_target = target.value(QStringLiteral("targetId")).toString();
        const QJsonObject attached = call(
            QStringLiteral("Target.attachToTarget"),
            {{QStringLiteral("targetId"), m_target}, {QStringLiteral("flatten"), true}}, false);
        m_session = attached.value(QStringLiteral("sessionId")).toString();
        // A failed step makes call return an empty object, which leaves the session id empty.
        if (m_session.isEmpty())
            return false;
        // Enables the domains whose events onMessage handles: page load, runtime exceptions and
        // console calls, and log entries.
        call(QStringLiteral("Page.enable"));
        call(QStringLiteral("Runtime.enable"));
        call(QStringLiteral("Log.enable"));
        call(QStringLiteral("Emulation.setDeviceMetricsOverride"),
             {{QStringLiteral("width"), width},
              {QStringLiteral("height"), height},
              {QStringLiteral("deviceScaleFactor"), 1},
              {QStringLiteral("mobile"), false}});
        if (!initScript.isEmpty())
            call(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
                 {{QStringLiteral("source"), initScript}});
        return true;
    }

    // Closes the target, then its context, and clears the ids so a later openPage starts fresh.
    void closePage()
    {
        if (!m_target.isEmpty())
            call(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_target}},
                 false);
        if (!m_context.isEmpty())
            call(QStringLiteral("Target.disposeBrowserContext"),
                 {{QStringLiteral("browserContextId"), m_context}}, false);
        m_session.clear();
        m_target.clear();
        m_context.clear();
    }

    /// Loads `url` and waits for its load event.
    bool navigate(const QUrl &url)
    {
        // Cleared before navigating so that an earlier load cannot end the wait. onMessage sets it
        // when Page.loadEventFired arrives for this session.
        m_loaded = false;
        call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
        return QTest::qWaitFor([this] { return m_loaded; }, 15000);
    }

    /// The value of a JavaScript expression (awaited when it is a promise); an exception is
    /// recorded as a problem and gives an undefined value.
    QJsonValue evaluate(const QString &expression)
    {
        // returnByValue returns the value itself as JSON rather than a handle to it.
        const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                        {{QStringLiteral("expression"), expression},
                                         {QStringLiteral("returnByValue"), true},
                                         {QStringLiteral("awaitPromise"), true}});
        // On an exception, Undefined gives false through toBool and empty text through toString,
        // so waitFor keeps polling and text returns empty.
        if (result.contains(QStringLiteral("exceptionDetails"))) {
            m_problems.append(
                QStringLiteral("evaluating %1: %2")
                    .arg(expression,
                         QString::fromUtf8(
                             QJsonDocument(
                                 result.value(QStringLiteral("exceptionDetails")).toObject())
                                 .toJson(QJsonDocument::Compact))));
            return QJsonValue::Undefined;
        }
        return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
    }

    QString text(const QString &expression) { return evaluate(expression).toString(); }

    /// Waits until the expression is true.
    bool waitFor(const QString &expression, int timeoutMs = 15000)
    {
        // Evaluates repeatedly until the result is true or the time runs out; each evaluation that
        // throws adds a problem.
        return QTest::qWaitFor([&] { return evaluate(expression).toBool(); }, timeoutMs);
    }

    /// Presses and releases a key as a remote or keyboard sends it: "Enter", "ArrowLeft", …,
    /// "Backspace", "Escape", or one printable character.
    void press(const QString &key)
    {
        // Key codes the protocol's windowsVirtualKeyCode field takes for the named keys.
        static const QHash<QString, int> codes {
            {QStringLiteral("Enter"), 13},     {QStringLiteral("Backspace"), 8},
            {QStringLiteral("Escape"), 27},    {QStringLiteral("ArrowLeft"), 37},
            {QStringLiteral("ArrowUp"), 38},   {QStringLiteral("ArrowRight"), 39},
            {QStringLiteral("ArrowDown"), 40},
        };
        QJsonObject down {{QStringLiteral("type"), QStringLiteral("keyDown")},
                          {QStringLiteral("key"), key}};
        if (codes.contains(key)) {
            down.insert(QStringLiteral("code"), key);
            down.insert(QStringLiteral("windowsVirtualKeyCode"), codes.value(key));
            if (key == QStringLiteral("Enter"))
                down.insert(QStringLiteral("text"), QStringLiteral("\r"));
        } else {
            // A printable character is sent as text, and its code comes from its upper-case form,
            // so "a" is sent with code 65.
            down.insert(QStringLiteral("text"), key);
            down.insert(QStringLiteral("windowsVirtualKeyCode"),
                        int(key.at(0).toUpper().unicode()));
        }
        call(QStringLiteral("Input.dispatchKeyEvent"), down);
        // The release copies the press but carries no text, so only the press types anything.
        QJsonObject up = down;
        up.insert(QStringLiteral("type"), QStringLiteral("keyUp"));
        up.remove(QStringLiteral("text"));
        call(QStringLiteral("Input.dispatchKeyEvent"), up);
    }

    /// Writes what the page shows as a PNG file.
    bool screenshot(const QString &path)
    {
        // The image comes as base64 in data; a failed call leaves it empty and makes the method
        // return false.
        const QJsonObject shot = call(QStringLiteral("Page.captureScreenshot"),
                                      {{QStringLiteral("format"), QStringLiteral("png")}});
        const QByteArray png =
            QByteArray::fromBase64(shot.value(QStringLiteral("data")).toString().toLatin1());
        QFile file(path);
        return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
    }

    /// Console errors and warnings, uncaught exceptions and failed loads since the last call.
    QStringList takeProblems() { return std::exchange(m_problems, {}); }

private:
    // Blocks for up to 20 s by spinning the event loop until onMessage stores the reply with this
    // id. The reply is taken out of m_replies, so the hash does not grow. An error reply is
    // recorded as a problem but still returns its (usually empty) result, and a missing reply
    // returns an empty object.
    QJsonObject call(const QString &method, const QJsonObject &params = {}, bool inPage = true)
    {
        const int id = ++m_nextId;
        QJsonObject message {{QStringLiteral("id"), id},
                             {QStringLiteral("method"), method},
                             {QStringLiteral("params"), params}};
        if (inPage)
            message.insert(QStringLiteral("sessionId"), m_session);
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        if (!QTest::qWaitFor([&] { return m_replies.contains(id); }, 20000)) {
            m_problems.append(method + QStringLiteral(": no answer from chromium"));
            return {};
        }
        const QJsonObject reply = m_replies.take(id);
        if (reply.contains(QStringLiteral("error")))
            m_problems.append(
                method + QStringLiteral(": ")
                + QString::fromUtf8(QJsonDocument(reply.value(QStringLiteral("error")).toObject())
                                        .toJson(QJsonDocument::Compact)));
        return reply.value(QStringLiteral("result")).toObject();
    }

    void onMessage(const QString &text)
    {
        // Messages with an id are replies to call; all others are events.
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains(QStringLiteral("id"))) {
            m_replies.insert(message.value(QStringLiteral("id")).toInt(), message);
            return;
        }
        // Events tagged for any other session are ignored.
        if (message.value(QStringLiteral("sessionId")).toString() != m_session)
            return;
        const QString method = message.value(QStringLiteral("method")).toString();
        const QJsonObject params = message.value(QStringLiteral("params")).toObject();
        if (method == QStringLiteral("Page.loadEventFired")) {
            m_loaded = true;
        } else if (method == QStringLiteral("Runtime.exceptionThrown")) {
            m_problems.append(QStringLiteral("exception: ")
                              + params.value(QStringLiteral("exceptionDetails"))
                                    .toObject()
                                    .value(QStringLiteral("exception"))
                                    .toObject()
                                    .value(QStringLiteral("description"))
                                    .toString());
        } else if (method == QStringLiteral("Runtime.consoleAPICalled")) {
            const QString type = params.value(QStringLiteral("type")).toString();
            // Only errors and warnings count as problems; other console output is dropped.
            if (type == QStringLiteral("error") || type == QStringLiteral("warning"))
                m_problems.append(QStringLiteral("console ") + type + QStringLiteral(": ")
                                  + QString::fromUtf8(
                                      QJsonDocument(params.value(QStringLiteral("args")).toArray())
                                          .toJson(QJsonDocument::Compact)));
        } else if (method == QStringLiteral("Log.entryAdded")) {
            const QJsonObject entry = params.value(QStringLiteral("entry")).toObject();
            const QString level = entry.value(QStringLiteral("level")).toString();
            if (level == QStringLiteral("error") || level == QStringLiteral("warning"))
                m_problems.append(QStringLiteral("log ") + level + QStringLiteral(": ")
                                  + entry.value(QStringLiteral("text")).toString() + u' '
                                  + entry.value(QStringLiteral("url")).toString());
        }
    }

    QProcess m_process;
    // The browser's user data folder, removed when this object is destroyed.
    QTemporaryDir m_profile;
    QWebSocket m_socket;
    int m_nextId = 0;
    // Replies waiting to be taken by the call that sent their id.
    QHash<int, QJsonObject> m_replies;
    QString m_context;
    QString m_target;
    // Ids of the open page, its target and its context; all empty when no page is open.
    QString m_session;
    bool m_loaded = false;
    QStringList m_problems;
};

} // namespace testing
