/*
 * Performs one GET against an http or https address and blocks until it ends, turning the reply
 * into an HttpResult. A nested event loop that skips user input waits for the reply's finished
 * signal. Meanwhile a progress handler and an optional single-shot timer may abort the reply and
 * set a flag. Those flags, checked after the loop, decide which message the result carries.
 */
#include "app/http_get.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace kwui {

HttpResult HttpGet(const QString& url, const QByteArray& userAgent, const HttpLimits& limits) {
  HttpResult result;
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme().toLower();
  if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
      address.host().isEmpty()) {
    result.error = QStringLiteral("Nieprawidłowy adres: %1").arg(url);
    return result;
  }

  QNetworkAccessManager manager;
  manager.setProxy(QNetworkProxy::NoProxy);
  QNetworkRequest request(address);
  request.setRawHeader("Accept", "text/html, */*");
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent);
  // With the default idle of 20000 ms, twenty seconds without data ends the reply with
  // TimeoutError.
  request.setTransferTimeout(static_cast<int>(limits.idle.count()));
  // Declared after the manager, so the reply is deleted before the manager it came from.
  const std::unique_ptr<QNetworkReply> reply(manager.get(request));

  bool tooLong = false;
  bool late = false;
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [&](qint64 received, qint64 announced) {
                     // Both the bytes so far and the announced length count: with maxBytes 1000, a
                     // Content-Length of 5000 aborts at the first progress report; with maxBytes
                     // 0, the first byte fails.
                     if (received > limits.maxBytes || announced > limits.maxBytes) {
                       tooLong = true;
                       reply->abort();
                     }
                   });
  QTimer deadline;
  deadline.setSingleShot(true);
  if (limits.total) {
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&] {
      late = true;
      reply->abort();
    });
    deadline.start(*limits.total);
  }
  // A reply that has already finished will not emit finished again, so the loop would never quit.
  if (!reply->isFinished()) {
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  if (!reply->isFinished()) {
    // The application is ending and left every event loop: the body is incomplete.
    reply->abort();
    result.error = QStringLiteral("Przerwano pobieranie z serwera %1.").arg(address.host());
  } else if (tooLong) {
    result.error = QStringLiteral("Odpowiedź serwera %1 jest zbyt duża.").arg(address.host());
  } else if (late || reply->error() == QNetworkReply::OperationCanceledError ||
             reply->error() == QNetworkReply::TimeoutError) {
    result.error = QStringLiteral("Serwer %1 nie odpowiada.").arg(address.host());
  } else if (reply->error() != QNetworkReply::NoError) {
    // Other failures, HTTP error statuses included, carry Qt's own text.
    result.error = reply->errorString();
  } else {
    result.ok = true;
    result.body = reply->readAll();
  }
  return result;
}

}  // namespace kwui
