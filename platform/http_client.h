#pragma once
// One HTTP GET (http and https, TLS with the system's certificates and the host name checked)
// whose body is handed over piece by piece as it arrives, never held whole. Bounded in every
// way a hostile or broken server could stretch it: an overall deadline, an idle time, a
// largest body (refused at once when the announced length is larger), a stop request polled
// at least every tenth of a second, and at most five redirects (never from https to http).
// No proxy is asked. libcurl does the protocol and TLS.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace platform {

struct HttpLimits {
  std::chrono::milliseconds idle{20000};   // nothing received (or connected) for this long
  std::chrono::milliseconds total{60000};  // the whole request, redirects included
  std::uint64_t maxBytes = 64 * 1024;      // the body's largest size
};

enum class HttpError {
  kNone,
  kBadAddress,    // not an http or https address with a host
  kNoConnection,  // the host is unknown or refuses
  kTls,           // no secure connection: the handshake failed
  kCertificate,   // the server's certificate does not verify for its name
  kIdle,          // silent for longer than the idle time
  kDeadline,      // not done within the overall time
  kTooLarge,      // the body (or its announced length) is larger than allowed
  kStatus,        // an answer other than 200 (after redirects)
  kRedirects,     // more redirects than allowed (a loop)
  kProtocol,      // not an HTTP answer this client reads, or cut short
  kStopped,       // the caller asked to stop
  kSink,          // the receiver of the body refused it (it could not be written)
};

struct HttpRequest {
  std::string url;
  std::string userAgent;
  HttpLimits limits;
  // A PEM file of the certificates https trusts instead of the system's store (a self-hosted
  // service with its own authority; the tests' local TLS server); empty: the system's.
  std::string caBundle;
  // Receives the body in pieces; false stops the transfer (kSink).
  std::function<bool(std::span<const std::byte>)> body;
  // Polled while waiting; true stops the transfer (kStopped).
  std::function<bool()> shouldStop;
  // Bytes received so far and the announced length when there is one.
  std::function<void(std::uint64_t received, std::optional<std::uint64_t> length)> progress;
};

struct HttpResult {
  HttpError error = HttpError::kNone;
  int status = 0;              // the last answer's status, when one came
  std::uint64_t received = 0;  // body bytes handed over
  std::string host;            // the host last asked, for messages
};

HttpResult HttpGet(const HttpRequest& request);

}  // namespace platform
