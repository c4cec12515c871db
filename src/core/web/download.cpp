/*
 * Turns typed text into a checked http or https address, and fetches such an address into memory
 * as a coroutine. Each call makes a fresh client with manual redirects. Each hop issues a GET,
 * then waits in three timed stages through waitUntil and ReplyWaker: the request being sent, the
 * status arriving, then the pieces of the body. Redirects are followed by resolving the location
 * header against the current address, up to five of them. The body of the first 200 answer is
 * returned with the address that gave it; every failure throws UserMessage with one of the fixed
 * sentences.
 */
#include "core/web/download.h"

#include "core/common/errors.h"
#include "core/web/replywaker.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace tessarine {

namespace {

// These are the user-facing sentences that failures end in; fail throws each one as a UserMessage.
const char *const TooManyRedirects = "That link redirects too many times.";
const char *const CantFollow = "That link redirects somewhere Tessarine can't follow.";
const char *const TooLarge = "That file is too large.";
const char *const TooSlow = "The website took too long to answer.";
const char *const CouldNot =
    "Could not download that link. Check the address and your internet connection.";

[[noreturn]] void fail(const char *sentence)
{
    throw UserMessage(QString::fromLatin1(sentence));
}

struct ReplyDeleter
{
    void operator()(QNetworkReply *r) const
    {
        // Aborting first stops any transfer still running before deleteLater defers the deletion,
        // so a reply dropped mid-body does not keep downloading.
        r->abort();
        r->deleteLater();
    }
};

using Reply = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Waits until `ready` holds or the reply says anything; false when `timeout` passed first.
template<typename Ready>
QCoro::Task<bool> waitUntil(QNetworkReply *reply, Ready ready, std::chrono::milliseconds timeout)
{
    // The waker exists before the first check, so a signal after that check still starts its
    // zero-delay timer. rang only fires once control is back in the event loop, after the await
    // below is already listening.
    ReplyWaker waker(reply);
    while (!ready()) {
        // The timeout restarts on every ring, so it limits each quiet stretch of the reply rather
        // than the whole wait; an empty result means no ring came in time.
        auto woke = qCoro(&waker, &ReplyWaker::rang, timeout);
        const auto got = co_await woke;
        if (!got.has_value())
            co_return false;
    }
    co_return true;
}

// The status code attribute only becomes valid once the response head has been parsed.
bool hasStatus(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

QUrl webLink(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        throw UserMessage(
            QStringLiteral("That doesn't look like a web link. It should start with https://"));
    return url;
}

QCoro::Task<Download> download(QUrl url, qsizetype cap, DownloadTimeouts timeouts)
{
    // A client per call, dropped with its connections when the call ends.
    const std::unique_ptr<QNetworkAccessManager> client = std::make_unique<QNetworkAccessManager>();
    client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QUrl current = std::move(url);
    // hops counts requests already made: hops 0 is the first request and a sixth redirect would
    // make hops 6, so at most five redirects are followed.
    for (int hops = 0;; ++hops) {
        if (hops > 5)
            fail(TooManyRedirects);
        QNetworkRequest request(current);
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tessarine/1.0"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        // The reply is declared inside the loop, so a continue or a throw aborts and releases it
        // before the next hop.
        const Reply reply(client->get(request));
        QNetworkReply *r = reply.get();
        // Keeps the client from reading far past the cap into its own buffer.
        r->setReadBufferSize(64 * 1024);

        // Opening: until the request has gone out (or anything else happened).
        bool sent = false;
        QObject::connect(r, &QNetworkReply::requestSent, r, [&sent] { sent = true; });
        auto opening = waitUntil(
            r, [&] { return sent || hasStatus(r) || r->isFinished(); }, timeouts.connect);
        if (!co_await opening)
            fail(TooSlow);
        // A reply that finishes without ever getting a status ends this wait and is refused by the
        // CouldNot check below.
        auto head = waitUntil(
            r, [&] { return hasStatus(r) || r->isFinished(); }, timeouts.response);
        if (!co_await head)
            fail(TooSlow);
        if (!hasStatus(r))
            fail(CouldNot);

        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Only these redirect codes are followed; any other status that is not 200 becomes the
        // error message below.
        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            int locations = 0;
            QByteArray location;
            for (const auto &[name, value] : r->rawHeaderPairs()) {
                if (name.compare("location", Qt::CaseInsensitive) == 0) {
                    ++locations;
                    location = value;
                }
            }
            // Qt 6.4's client keeps only the last of repeated "location" headers, so this rarely
            // sees more than one.
            if (locations > 1)
                fail(CouldNot);
            const QUrl next =
                locations == 0 ? QUrl() : current.resolved(QUrl::fromEncoded(location.trimmed()));
            const QString scheme = next.scheme().toLower();
            if (locations == 0 || !next.isValid() || (scheme != u"https" && scheme != u"http"))
                fail(CantFollow);
            current = next; // the body of a redirect is dropped with its reply
            continue;
        }
        if (status != 200)
            throw UserMessage(
                QStringLiteral("The website answered with an error (%1).").arg(status));
        const QVariant length = r->header(QNetworkRequest::ContentLengthHeader);
        // This refuses early when the declared length is over the cap; the read loop still counts
        // bytes, since the header can be missing.
        if (length.isValid() && length.toLongLong() > cap)
            fail(TooLarge);

        QByteArray body;
        for (;;) {
            if (r->bytesAvailable() > 0) {
                // The check comes before appending, so body never exceeds cap; e.g. with cap 100
                // and 90 bytes held, 20 more bytes are refused.
                if (r->bytesAvailable() > cap - body.size())
                    fail(TooLarge);
                body.append(r->readAll());
                continue;
            }
            if (r->isFinished())
                break;
            auto piece = waitUntil(
                r, [&] { return r->bytesAvailable() > 0 || r->isFinished(); }, timeouts.body);
            if (!co_await piece)
                fail(TooSlow);
        }
        // A reply can finish with an error after its 200 head, and then its partial body is
        // refused rather than returned.
        if (r->error() != QNetworkReply::NoError)
            fail(CouldNot);
        co_return Download {.bytes = std::move(body), .finalUrl = current};
    }
}

} // namespace tessarine
