#include "platform/http_client.h"

#include <curl/curl.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>

// libcurl does the protocol, TLS, redirects and the announced-length refusal; this file only
// maps the request's bounds onto it and its outcome onto HttpError. The multi interface lets
// the stop request be polled every tenth of a second however quiet the server is.

namespace platform {
namespace {

constexpr long kMaxRedirects = 5;
constexpr int kPollMilliseconds = 100;

// Where distributions keep their certificate bundle: libcurl knows only its build's path, and
// the portable program runs on systems other than the one it was built on.
constexpr const char* kCaBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // newer Fedora
    "/etc/ssl/cert.pem",                                  // Alpine, Void
};

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

struct Transfer {
  const HttpRequest& request;
  HttpResult& result;
  CURL* easy = nullptr;
  HttpError stoppedBy = HttpError::kNone;  // set by our callbacks when they end the transfer
};

std::size_t OnBody(char* data, std::size_t, std::size_t size, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  long status = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {  // an error page is never handed over as the body
    t.stoppedBy = HttpError::kStatus;
    return CURL_WRITEFUNC_ERROR;
  }
  if (size > t.request.limits.maxBytes - t.result.received) {  // a body without a length
    t.stoppedBy = HttpError::kTooLarge;
    return CURL_WRITEFUNC_ERROR;
  }
  if (t.request.body &&
      !t.request.body(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size))) {
    t.stoppedBy = HttpError::kSink;
    return CURL_WRITEFUNC_ERROR;
  }
  t.result.received += size;
  if (t.request.progress) {
    curl_off_t length = -1;
    curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    t.request.progress(t.result.received, length >= 0 ? std::optional<std::uint64_t>(
                                                            static_cast<std::uint64_t>(length))
                                                      : std::nullopt);
  }
  return size;
}

const char* CaBundle() {
  for (const char* path : kCaBundles) {
    if (::access(path, R_OK) == 0) return path;
  }
  return nullptr;
}

HttpError FromCurl(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::kBadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
      return HttpError::kNoConnection;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return HttpError::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
      return HttpError::kTls;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kDeadline;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::kTooLarge;
    case CURLE_HTTP_RETURNED_ERROR:
      return HttpError::kStatus;
    case CURLE_TOO_MANY_REDIRECTS:
      return HttpError::kRedirects;
    default:
      return HttpError::kProtocol;
  }
}

std::string HostOf(const char* url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  char* host = nullptr;
  if (!url || !parsed || curl_url_set(parsed.get(), CURLUPART_URL, url, 0) != CURLUE_OK ||
      curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    return {};
  }
  std::string out(host);
  curl_free(host);
  return out;
}

}  // namespace

HttpResult HttpGet(const HttpRequest& request) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  HttpResult result;
  result.host = HostOf(request.url.c_str());
  const bool https = request.url.rfind("https://", 0) == 0;
  if (result.host.empty() || (!https && request.url.rfind("http://", 0) != 0)) {
    result.error = HttpError::kBadAddress;
    return result;
  }
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    result.error = HttpError::kProtocol;
    return result;
  }
  Transfer transfer{request, result, easy.get()};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROXY, "");  // the system's proxy settings are not asked
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Once secure, always secure: a redirect never leaves https for http.
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caBundle.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, request.caBundle.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  } else if (const char* bundle = CaBundle()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, bundle);
  }
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.limits.total.count()));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.limits.idle.count()));
  // Refused as soon as the announced length says more.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(request.limits.maxBytes));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, nullptr);  // the body arrives as it is stored

  curl_multi_add_handle(multi.get(), e);
  auto lastActivity = std::chrono::steady_clock::now();
  curl_off_t lastBytes = 0;
  CURLcode outcome = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      transfer.stoppedBy = HttpError::kProtocol;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE) outcome = message->data.result;
      }
      break;
    }
    if (curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr) != CURLM_OK) {
      transfer.stoppedBy = HttpError::kProtocol;
      break;
    }
    if (request.shouldStop && request.shouldStop()) {
      transfer.stoppedBy = HttpError::kStopped;
      break;
    }
    // Silence is measured on the bytes that arrive, headers and body alike.
    curl_off_t bytes = 0;
    curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &bytes);
    curl_off_t headerBytes = 0;
    curl_easy_getinfo(e, CURLINFO_HEADER_SIZE, &headerBytes);
    bytes += headerBytes;
    const auto now = std::chrono::steady_clock::now();
    if (bytes != lastBytes) {
      lastBytes = bytes;
      lastActivity = now;
    } else if (now - lastActivity >= request.limits.idle) {
      transfer.stoppedBy = HttpError::kIdle;
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  result.status = static_cast<int>(status);
  char* effective = nullptr;
  if (curl_easy_getinfo(e, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    if (std::string host = HostOf(effective); !host.empty()) result.host = std::move(host);
  }
  if (transfer.stoppedBy != HttpError::kNone) {
    result.error = transfer.stoppedBy;
  } else if (outcome != CURLE_OK) {
    result.error = FromCurl(outcome);
  } else if (status != 200) {
    result.error = HttpError::kStatus;  // an answer without a body, e.g. 204 or 304
  }
  return result;
}

}  // namespace platform
