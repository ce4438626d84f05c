#include "platform/http_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host_file.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollSlice{100};
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr int kMaxRedirects = 5;

struct Address {
  bool tls = false;
  std::string host;
  std::string port;
  std::string target;  // path and query
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

std::optional<Address> ParseAddress(std::string_view url) {
  Address a;
  if (StartsWithNoCase(url, "https://")) {
    a.tls = true;
    url.remove_prefix(8);
  } else if (StartsWithNoCase(url, "http://")) {
    url.remove_prefix(7);
  } else {
    return std::nullopt;
  }
  const std::size_t slash = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? "" : url.substr(slash);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    rest = rest.substr(0, hash);
  }
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user names
  std::string_view port;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    a.host = std::string(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.rfind(':');
    a.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (a.host.empty()) return std::nullopt;
  for (const char c : a.host) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\') return std::nullopt;
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      return std::nullopt;
    }
  }
  a.port = port.empty() ? (a.tls ? "443" : "80") : std::string(port);
  a.target = rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
  for (const char c : a.target) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  }
  return a;
}

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
  void operator()(SSL* s) const { SSL_free(s); }
};

// One transfer's clocks and stop request.
class Waiter {
 public:
  Waiter(const HttpRequest& request)
      : request_(request), deadline_(Clock::now() + request.limits.total) {
    Touch();
  }
  void Touch() { lastActivity_ = Clock::now(); }
  // Waits until `fd` is ready for `events`; kNone when it is.
  HttpError Wait(int fd, short events) {
    while (true) {
      if (request_.shouldStop && request_.shouldStop()) return HttpError::kStopped;
      const Clock::time_point now = Clock::now();
      if (now >= deadline_) return HttpError::kDeadline;
      if (now - lastActivity_ >= request_.limits.idle) return HttpError::kIdle;
      const auto left = std::min({std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now),
                                  std::chrono::duration_cast<std::chrono::milliseconds>(
                                      lastActivity_ + request_.limits.idle - now),
                                  kPollSlice});
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 1)));
      if (n > 0) return HttpError::kNone;
      if (n < 0 && errno != EINTR) return HttpError::kNoConnection;
    }
  }
  bool Late() const { return Clock::now() >= deadline_; }

 private:
  const HttpRequest& request_;
  Clock::time_point deadline_;
  Clock::time_point lastActivity_;
};

class Connection {
 public:
  Connection(Waiter& waiter) : waiter_(waiter) {}

  HttpError Open(const Address& a) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(a.host.c_str(), a.port.c_str(), &hints, &found) != 0 || !found) {
      return HttpError::kNoConnection;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
    HttpError last = HttpError::kNoConnection;
    for (const addrinfo* ai = found; ai; ai = ai->ai_next) {
      detail::Descriptor fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                     ai->ai_protocol));
      if (!fd.valid()) continue;
      if (::connect(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS) continue;
        last = waiter_.Wait(fd.get(), POLLOUT);
        if (last != HttpError::kNone) {
          if (last == HttpError::kNoConnection) continue;
          return last;
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
          last = HttpError::kNoConnection;
          continue;
        }
      }
      fd_ = std::move(fd);
      waiter_.Touch();
      return a.tls ? StartTls(a.host) : HttpError::kNone;
    }
    return last;
  }

  HttpError SendAll(std::string_view data) {
    while (!data.empty()) {
      const long n = ssl_ ? SSL_write(ssl_.get(), data.data(), static_cast<int>(data.size()))
                          : ::send(fd_.get(), data.data(), data.size(), MSG_NOSIGNAL);
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
        waiter_.Touch();
        continue;
      }
      const HttpError e = WaitAfter(static_cast<int>(n), true);
      if (e != HttpError::kNone) return e;
    }
    return HttpError::kNone;
  }

  // Reads what is there (waiting for it); 0 bytes at the end of the answer.
  HttpError Receive(std::span<char> buffer, std::size_t& got) {
    while (true) {
      const long n = ssl_ ? SSL_read(ssl_.get(), buffer.data(), static_cast<int>(buffer.size()))
                          : ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        waiter_.Touch();
        return HttpError::kNone;
      }
      if (n == 0 && !ssl_) {
        got = 0;
        return HttpError::kNone;
      }
      if (ssl_) {
        const int reason = SSL_get_error(ssl_.get(), static_cast<int>(n));
        if (reason == SSL_ERROR_ZERO_RETURN) {
          got = 0;
          return HttpError::kNone;
        }
        if (reason == SSL_ERROR_SYSCALL && n == 0) {  // closed without TLS's goodbye
          got = 0;
          return HttpError::kNone;
        }
      }
      const HttpError e = WaitAfter(static_cast<int>(n), false);
      if (e != HttpError::kNone) return e;
    }
  }

 private:
  HttpError StartTls(const std::string& host) {
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    if (!ctx_) return HttpError::kTls;
    SSL_CTX_set_min_proto_version(ctx_.get(), TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    if (SSL_CTX_set_default_verify_paths(ctx_.get()) != 1) return HttpError::kTls;
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_ || SSL_set_fd(ssl_.get(), fd_.get()) != 1 ||
        SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.c_str())) != 1 ||
        SSL_set1_host(ssl_.get(), host.c_str()) != 1) {
      return HttpError::kTls;
    }
    while (true) {
      const int n = SSL_connect(ssl_.get());
      if (n == 1) return HttpError::kNone;
      const int reason = SSL_get_error(ssl_.get(), n);
      if (reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) {
        ERR_clear_error();
        return SSL_get_verify_result(ssl_.get()) != X509_V_OK ? HttpError::kCertificate
                                                                : HttpError::kTls;
      }
      const HttpError e = waiter_.Wait(fd_.get(), reason == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
      if (e != HttpError::kNone) return e;
    }
  }

  // After a read or write that did nothing: waits when it would block, else the failure.
  HttpError WaitAfter(int n, bool writing) {
    short events = writing ? POLLOUT : POLLIN;
    if (ssl_) {
      const int reason = SSL_get_error(ssl_.get(), n);
      if (reason == SSL_ERROR_WANT_READ) {
        events = POLLIN;
      } else if (reason == SSL_ERROR_WANT_WRITE) {
        events = POLLOUT;
      } else {
        ERR_clear_error();
        return HttpError::kProtocol;
      }
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      return HttpError::kProtocol;
    }
    return waiter_.Wait(fd_.get(), events);
  }

  Waiter& waiter_;
  detail::Descriptor fd_;
  std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
  std::unique_ptr<SSL, SslFree> ssl_;  // declared last: freed before the context and socket
};

struct Head {
  int status = 0;
  std::optional<std::uint64_t> length;
  std::string location;
  bool chunked = false;
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::optional<Head> ParseHead(std::string_view text) {
  Head head;
  std::size_t at = text.find('\n');
  const std::string_view first = Trim(text.substr(0, at));
  if (!first.starts_with("HTTP/1.") || first.size() < 12 || first[8] != ' ') return std::nullopt;
  const std::string_view code = first.substr(9, 3);
  const auto [end, error] = std::from_chars(code.data(), code.data() + 3, head.status);
  if (error != std::errc() || end != code.data() + 3) return std::nullopt;
  while (at != std::string_view::npos && at + 1 < text.size()) {
    const std::size_t next = text.find('\n', at + 1);
    const std::string_view line = Trim(text.substr(at + 1, next - at - 1));
    at = next;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = Trim(line.substr(colon + 1));
    if (name.size() == 14 && StartsWithNoCase(name, "content-length")) {
      std::uint64_t n = 0;
      const auto [e, err] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (err != std::errc() || e != value.data() + value.size()) return std::nullopt;
      if (head.length && *head.length != n) return std::nullopt;
      head.length = n;
    } else if (name.size() == 8 && StartsWithNoCase(name, "location")) {
      head.location = std::string(value);
    } else if (name.size() == 17 && StartsWithNoCase(name, "transfer-encoding")) {
      head.chunked = !(value.size() == 8 && StartsWithNoCase(value, "identity"));
    }
  }
  return head;
}

std::string ResolveLocation(const Address& from, const std::string& location) {
  if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
    return location;
  }
  if (location.starts_with("//")) return (from.tls ? "https:" : "http:") + location;
  const std::string base = (from.tls ? "https://" : "http://") +
                           (from.host.find(':') != std::string::npos ? "[" + from.host + "]"
                                                                      : from.host) +
                           ":" + from.port;
  if (location.starts_with("/")) return base + location;
  const std::size_t slash = from.target.rfind('/', from.target.find('?'));
  return base + from.target.substr(0, slash + 1) + location;
}

}  // namespace

HttpResult HttpGet(const HttpRequest& request) {
  HttpResult result;
  Waiter waiter(request);
  std::string url = request.url;
  for (int redirects = 0;; ++redirects) {
    const std::optional<Address> address = ParseAddress(url);
    if (!address) {
      result.error = HttpError::kBadAddress;
      return result;
    }
    result.host = address->host;
    Connection connection(waiter);
    if ((result.error = connection.Open(*address)) != HttpError::kNone) return result;
    const std::string hostHeader =
        (address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host) +
        ((address->port == (address->tls ? "443" : "80")) ? "" : ":" + address->port);
    const std::string ask = "GET " + address->target + " HTTP/1.0\r\nHost: " + hostHeader +
                            "\r\nUser-Agent: " + request.userAgent +
                            "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    if ((result.error = connection.SendAll(ask)) != HttpError::kNone) return result;

    // The head, then whatever of the body came with it.
    std::string head;
    std::array<char, 16 * 1024> buffer{};
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
      std::size_t got = 0;
      if ((result.error = connection.Receive(buffer, got)) != HttpError::kNone) return result;
      if (got == 0) {
        result.error = HttpError::kProtocol;
        return result;
      }
      head.append(buffer.data(), got);
      headEnd = head.find("\r\n\r\n");
      std::size_t skip = 4;
      if (const std::size_t lf = head.find("\n\n"); lf < headEnd) headEnd = lf, skip = 2;
      if (headEnd != std::string::npos) {
        headEnd += skip;
        break;
      }
      if (head.size() > kMaxHeaderBytes) {
        result.error = HttpError::kProtocol;
        return result;
      }
    }
    const std::optional<Head> parsed = ParseHead(std::string_view(head).substr(0, headEnd));
    if (!parsed) {
      result.error = HttpError::kProtocol;
      return result;
    }
    result.status = parsed->status;
    const bool redirect = parsed->status == 301 || parsed->status == 302 ||
                          parsed->status == 303 || parsed->status == 307 ||
                          parsed->status == 308;
    if (redirect && !parsed->location.empty()) {
      const std::string next = ResolveLocation(*address, parsed->location);
      const std::optional<Address> target = ParseAddress(next);
      if (redirects + 1 > kMaxRedirects || !target || (address->tls && !target->tls)) {
        result.error = HttpError::kStatus;
        return result;
      }
      url = next;
      continue;
    }
    if (parsed->status != 200) {
      result.error = HttpError::kStatus;
      return result;
    }
    if (parsed->chunked) {
      result.error = HttpError::kProtocol;
      return result;
    }
    if (parsed->length && *parsed->length > request.limits.maxBytes) {
      result.error = HttpError::kTooLarge;
      return result;
    }
    if (request.progress) request.progress(0, parsed->length);

    const auto deliver = [&](std::span<const char> piece) -> HttpError {
      const std::uint64_t room = request.limits.maxBytes - result.received;
      const bool over = piece.size() > room;
      if (over) piece = piece.first(static_cast<std::size_t>(room));
      if (parsed->length && result.received + piece.size() > *parsed->length) {
        return HttpError::kProtocol;  // more than announced
      }
      if (!piece.empty() && request.body && !request.body(std::as_bytes(piece))) {
        return HttpError::kSink;
      }
      result.received += piece.size();
      if (request.progress) request.progress(result.received, parsed->length);
      return over ? HttpError::kTooLarge : HttpError::kNone;
    };
    if ((result.error = deliver(std::span<const char>(head).subspan(headEnd))) != HttpError::kNone) {
      return result;
    }
    while (true) {
      std::size_t got = 0;
      if ((result.error = connection.Receive(buffer, got)) != HttpError::kNone) return result;
      if (got == 0) break;
      if ((result.error = deliver(std::span<const char>(buffer.data(), got))) != HttpError::kNone) {
        return result;
      }
    }
    if (parsed->length && result.received != *parsed->length) result.error = HttpError::kProtocol;
    return result;
  }
}

}  // namespace platform
