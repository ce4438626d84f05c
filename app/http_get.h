#pragma once
// A blocking HTTP GET for the update check and its download. While it waits the windows
// keep painting (user input waits until it ends, so no command starts meanwhile). A server
// that sends nothing for `idle`, or has not finished by `total` (when given), is given up.
#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace kwui {

struct HttpResult {
  bool ok = false;
  QByteArray body;
  QString error;  // why it failed, for the user
};

struct HttpLimits {
  std::chrono::milliseconds idle{20000};
  std::optional<std::chrono::milliseconds> total;
  qint64 maxBytes = 0;  // a longer body fails
};

// Only http and https addresses are fetched; an HTTP error status is a failure.
HttpResult HttpGet(const QString& url, const QByteArray& userAgent, const HttpLimits& limits);

}  // namespace kwui
