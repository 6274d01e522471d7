// The transport: one libcurl easy handle, and so one connection, per hop.
//
// libcurl's own redirect following cannot drop credentials for another host
// or turn a 303 into a bodiless GET the way we need, and it has no time-out
// for the TLS handshake alone nor one for awaiting the answer's headers. So
// each hop is driven through a private multi handle, and the loop that drives
// it watches the phases of the exchange itself:
//   - TLS handshake: from the end of the TCP connect until the handshake is
//     done (CURLINFO_APPCONNECT_TIME_T non-zero). libcurl reports the connect
//     time only once TLS is done too, so the hop opens its sockets itself and
//     sees the connect end when a socket has a peer;
//   - response headers: from the request being fully sent (transfer started
//     and every body byte uploaded) until the blank line that ends the final
//     answer's headers;
//   - the answer: once its first byte has arrived, every next
//     min_progress_bytes of it must come within progress_window (the
//     progress rule of Transport);
// and between the phases it polls the cancel check. The TCP connect is left
// to the operating system; libcurl's connect time-out (which would cover
// connect and TLS together) is set far beyond it. The header and body
// callbacks hold the answer to its limits, and end the exchange the moment
// one is passed.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "apihelper/ascii.h"
#include "apihelper/mask.h"
#include "unirest/body_pages.h"
#include "unirest/curl_library.h"
#include "unirest/trust_store.h"
#include "unirest/unirest.h"

namespace unirest {
namespace {

using apihelper::Fail;
using apihelper::Result;
using Clock = std::chrono::steady_clock;
using Headers = std::vector<std::pair<std::string, std::string>>;

constexpr char kOutOfMemory[] = "the answer is too large to hold in memory";
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::atomic<CancelCheck> cancel_check{nullptr};

bool Cancelled() {
  const CancelCheck check = cancel_check.load(std::memory_order_acquire);
  return check != nullptr && check();
}

// "8 MiB", "64 KiB", "1000 bytes": sizes in the unit they are whole in.
std::string SizeText(uint64_t bytes) {
  if (bytes >= (uint64_t{1} << 20) && bytes % (uint64_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// libcurl once it has been initialised; the handles below exist only then.
const CurlLibrary& Lib() { return *Curl(); }

struct EasyDeleter {
  void operator()(CURL* h) const { Lib().easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { Lib().multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { Lib().slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { Lib().url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { Lib().free(p); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;
using CurlString = std::unique_ptr<char, CurlFree>;

using apihelper::EqualsIgnoreCase;

std::string Lower(std::string s) {
  absl::AsciiStrToLower(&s);
  return s;
}

const std::string* FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoreCase(n, name)) return &v;
  }
  return nullptr;
}

void RemoveHeader(Headers* headers, std::string_view name) {
  std::erase_if(*headers, [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

// Hands the shared roots (the callback data) to the connection's new TLS
// context in place of the empty store libcurl made for it.
CURLcode UseSharedRoots(CURL*, void* ssl_ctx, void* store) {
  Lib().SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
  return CURLE_OK;
}

// Why a callback ended the hop before libcurl did.
enum class Refusal {
  kNone,
  kHeaders,    // the header section passed max_header_bytes
  kAnnounced,  // the final answer announced a body over max_answer_bytes
  kBody,       // the body (unpacked) passed max_answer_bytes
};

// What one hop collects while it runs.
struct Hop {
  explicit Hop(const Transport& t) : transport(&t) {}
  const Transport* transport;
  HttpAnswer answer;
  int status_in_progress = 0;
  bool headers_done = false;
  bool oom = false;
  bool hinted = false;
  Refusal refusal = Refusal::kNone;
  uint64_t announced = 0;  // the Content-Length refused (kAnnounced)
  CURL* easy = nullptr;
  size_t header_bytes = 0;  // every header line of the hop, as received
  size_t received = 0;
  std::vector<curl_socket_t> sockets;  // open sockets of this hop
  // Maps the pages of a large announced body ahead of its bytes; stopped
  // before the buffer grows or the hop ends (declared after `answer`, so it
  // also stops before the buffer goes).
  std::optional<BodyPages> pages;
};

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  auto* hop = static_cast<Hop*>(user);
  const curl_socket_t fd =
      socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
  if (fd == CURL_SOCKET_BAD) return fd;
  try {
    hop->sockets.push_back(fd);
  } catch (const std::bad_alloc&) {
    close(fd);
    return CURL_SOCKET_BAD;
  }
  return fd;
}

int CloseSocket(void* user, curl_socket_t fd) {
  auto* hop = static_cast<Hop*>(user);
  std::erase(hop->sockets, fd);
  return close(fd);
}

// True once one of the hop's sockets has finished its TCP connect.
bool AnySocketConnected(const Hop& hop) {
  for (curl_socket_t fd : hop.sockets) {
    sockaddr_storage peer{};
    socklen_t len = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) return true;
  }
  return false;
}

std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// True when the final answer's headers announce a body larger than the
// hop's limit (a chunked answer announces nothing).
bool AnnouncesTooMuch(Hop& hop) {
  if (FindHeader(hop.answer.headers, "Transfer-Encoding") != nullptr) return false;
  const std::string* length = FindHeader(hop.answer.headers, "Content-Length");
  uint64_t n = 0;
  if (length == nullptr) return false;
  const std::string_view digits = TrimBlanks(*length);
  if (!absl::SimpleAtoi(absl::string_view(digits.data(), digits.size()), &n)) return false;
  if (n <= hop.transport->max_answer_bytes) return false;
  hop.announced = n;
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t len = size * count;
  hop->header_bytes += len;
  if (hop->header_bytes > hop->transport->max_header_bytes) {
    hop->refusal = Refusal::kHeaders;
    return 0;
  }
  const std::string_view line = TrimLine(std::string_view(data, len));
  try {
    if (line.starts_with("HTTP/")) {
      // A new status line: an interim (1xx) answer's headers are dropped.
      hop->answer.headers.clear();
      hop->headers_done = false;
      hop->status_in_progress = 0;
      const size_t space = line.find(' ');
      if (space != std::string_view::npos && line.size() >= space + 4) {
        hop->status_in_progress = std::atoi(std::string(line.substr(space + 1, 3)).c_str());
      }
    } else if (line.empty()) {
      if (hop->status_in_progress >= 200 || hop->status_in_progress < 100) {
        hop->headers_done = true;
        if (AnnouncesTooMuch(*hop)) {
          hop->refusal = Refusal::kAnnounced;
          return 0;
        }
      }
    } else if ((line.front() == ' ' || line.front() == '\t') && !hop->answer.headers.empty()) {
      std::string& value = hop->answer.headers.back().second;
      value.push_back(' ');
      value.append(TrimBlanks(line));
    } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
      hop->answer.headers.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                                       std::string(TrimBlanks(line.substr(colon + 1))));
    }
  } catch (const std::bad_alloc&) {
    hop->oom = true;
    return 0;
  }
  return len;
}

// Appends body bytes straight into the answer buffer, keeping kBodyPadding
// spare bytes after them at all times. Bytes past the hop's limit end the
// exchange instead; the buffer never grows beyond the limit.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  const size_t len = size * count;
  std::string& body = hop->answer.body;
  const size_t limit = hop->transport->max_answer_bytes;
  if (len > limit || body.size() > limit - len) {
    hop->refusal = Refusal::kBody;
    return 0;
  }
  try {
    if (!hop->hinted) {
      hop->hinted = true;
      curl_off_t length = -1;
      // The announced length sizes the buffer once, unless the bytes are
      // packed (then it is the packed size). A false length only costs the
      // reservation (at most the limit, which OnHeader checked), which is
      // given up when it cannot be had.
      if (Lib().easy_getinfo(hop->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length > 0 && FindHeader(hop->answer.headers, "Content-Encoding") == nullptr) {
        try {
          ReserveBody(body, static_cast<size_t>(length) + kBodyPadding);
          hop->pages.emplace(body);
        } catch (const std::bad_alloc&) {
        } catch (const std::length_error&) {
        }
      }
    }
    const size_t needed = body.size() + len + kBodyPadding;
    if (body.capacity() < needed) {
      hop->pages.reset();  // more than announced: the buffer moves
      // Powers of two, and the limit (with the padding) as the last step:
      // the last move copies at most half of the limit, so an answer read to
      // its limit holds about the limit, not the limit and most of it again.
      const size_t want = std::bit_ceil(std::max(needed, body.capacity() * 2));
      try {
        ReserveBody(body, want >= limit ? limit + kBodyPadding : want);
      } catch (const std::bad_alloc&) {
        ReserveBody(body, needed);
      }
    }
    body.append(data, len);
    if (hop->pages) hop->pages->Written(body.size());
  } catch (const std::exception&) {
    hop->oom = true;
    return 0;
  }
  hop->received += len;
  return len;
}

std::chrono::milliseconds Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d);
}

std::string Seconds(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

struct HopRequest {
  const Transport* transport;
  std::string method;
  std::string url;
  Headers headers;
  const std::optional<std::string>* body;
  bool skip_ssl;
  X509_STORE* roots;  // the trusted roots; null when certificates are not checked
};

// Appends `line` to a libcurl string list.
void AppendLine(SlistPtr& list, const std::string& line) {
  curl_slist* next = Lib().slist_append(list.get(), line.c_str());
  if (next == nullptr) throw std::bad_alloc();
  (void)list.release();
  list.reset(next);
}

// The lists a handle set up by SetUpHandle points into: they must outlive
// its transfer.
struct HandleLists {
  SlistPtr headers;
  SlistPtr resolve;
};

// Sets `h` up for one hop of `req`: URL, method, headers and body; the
// connection and TLS settings with the shared roots; the callbacks that fill
// `hop`; and libcurl's error text into `errbuf`.
HandleLists SetUpHandle(CURL* h, const HopRequest& req, Hop& hop, char* errbuf, bool ask_gzip) {
  const CurlLibrary& curl = Lib();
  HandleLists lists;
  for (const auto& [name, value] : req.headers) AppendLine(lists.headers, name + ": " + value);
  // Headers libcurl would add on its own that a plain client does not send.
  if (FindHeader(req.headers, "Accept") == nullptr) AppendLine(lists.headers, "Accept:");
  if (FindHeader(req.headers, "Content-Type") == nullptr)
    AppendLine(lists.headers, "Content-Type:");
  AppendLine(lists.headers, "Expect:");
  for (const auto& [host, address] : req.transport->host_addresses) {
    for (const char* port : {"443", "80"}) {
      AppendLine(lists.resolve, host + ":" + port + ":" + address);
    }
  }

  curl.easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl.easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl.easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl.easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
  curl.easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl.easy_setopt(h, CURLOPT_PROXY, "");
  curl.easy_setopt(h, CURLOPT_NOPROXY, "*");
  // Connecting is bounded by the operating system; this only keeps libcurl's
  // default (which would also cover the TLS handshake) out of the way.
  curl.easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 24L * 3600 * 1000);
  curl.easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl.easy_setopt(h, CURLOPT_TCP_KEEPIDLE, 15L);
  curl.easy_setopt(h, CURLOPT_TCP_KEEPINTVL, 15L);
  curl.easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYPEER, req.skip_ssl ? 0L : 1L);
  curl.easy_setopt(h, CURLOPT_SSL_VERIFYHOST, req.skip_ssl ? 0L : 2L);
  // libcurl reads no roots of its own (it would parse its CA bundle for
  // every connection); a checked connection gets the shared store instead.
  curl.easy_setopt(h, CURLOPT_CAINFO, nullptr);
  curl.easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl.easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  if (req.roots != nullptr) {
    curl.easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &UseSharedRoots);
    curl.easy_setopt(h, CURLOPT_SSL_CTX_DATA, req.roots);
  }
  if (ask_gzip) curl.easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  curl.easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl.easy_setopt(h, CURLOPT_OPENSOCKETDATA, &hop);
  curl.easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &CloseSocket);
  curl.easy_setopt(h, CURLOPT_CLOSESOCKETDATA, &hop);
  curl.easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl.easy_setopt(h, CURLOPT_HEADERDATA, &hop);
  curl.easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl.easy_setopt(h, CURLOPT_WRITEDATA, &hop);
  curl.easy_setopt(h, CURLOPT_HTTPHEADER, lists.headers.get());
  if (lists.resolve) curl.easy_setopt(h, CURLOPT_RESOLVE, lists.resolve.get());

  const std::optional<std::string>& body = *req.body;
  if (body) {
    curl.easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl.easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    if (req.method != "POST") curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "GET") {
    curl.easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    curl.easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  return lists;
}

// Drives the hop's transfer on `multi` until it ends, or until a phase
// passes its deadline (see the top of this file): the TLS handshake, the
// wait for the answer's headers once the request is sent, and the progress
// rule once the answer has begun; or until the cancel check says so. Returns
// the text of what ended it, empty when the transfer ended on its own; a
// failure of libcurl's multi interface is an error.
Result<std::string> RunToDeadlines(CURLM* multi, const HopRequest& req, const Hop& hop) {
  const CurlLibrary& curl = Lib();
  const Transport& t = *req.transport;
  const std::optional<std::string>& body = *req.body;
  const bool https =
      req.url.size() >= 8 && EqualsIgnoreCase(std::string_view(req.url).substr(0, 8), "https://");
  std::optional<Clock::time_point> connected_at;
  std::optional<Clock::time_point> sent_at;
  std::optional<Clock::time_point> progress_at;  // when the last step of progress was seen
  uint64_t progress_bytes = 0;                   // the answer's bytes at that time
  int running = 1;
  while (true) {
    const CURLMcode mc = curl.multi_perform(multi, &running);
    if (mc != CURLM_OK) return Fail(curl.multi_strerror(mc));
    if (running == 0) return std::string();
    if (Cancelled()) return std::string("the request was cancelled before its answer was complete");

    const Clock::time_point now = Clock::now();
    Clock::duration wait = kPollInterval;
    std::string timeout;
    auto watch = [&](Clock::time_point deadline, const std::string& what) {
      if (now >= deadline) {
        timeout = what;
        return true;
      }
      wait = std::min(wait, deadline - now);
      return false;
    };

    if (https) {
      if (!connected_at && AnySocketConnected(hop)) connected_at = now;
      curl_off_t handshaken = 0;
      curl.easy_getinfo(hop.easy, CURLINFO_APPCONNECT_TIME_T, &handshaken);
      if (connected_at && handshaken == 0 &&
          watch(*connected_at + t.tls_handshake_timeout,
                "TLS handshake timed out after " + Seconds(t.tls_handshake_timeout))) {
        return timeout;
      }
    }
    if (!sent_at) {
      curl_off_t pretransfer = 0, uploaded = 0;
      curl.easy_getinfo(hop.easy, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
      curl.easy_getinfo(hop.easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
      if (pretransfer > 0 && (!body || static_cast<size_t>(uploaded) >= body->size()))
        sent_at = now;
    }
    if (sent_at && !hop.headers_done &&
        watch(*sent_at + t.response_header_timeout,
              "timed out awaiting the answer's headers after " +
                  Seconds(t.response_header_timeout))) {
      return timeout;
    }
    if (hop.header_bytes > 0) {
      // Body bytes as they came over the wire, before any unpacking.
      curl_off_t body_bytes = 0;
      curl.easy_getinfo(hop.easy, CURLINFO_SIZE_DOWNLOAD_T, &body_bytes);
      const uint64_t bytes =
          hop.header_bytes + static_cast<uint64_t>(std::max<curl_off_t>(0, body_bytes));
      if (!progress_at || bytes - progress_bytes >= t.min_progress_bytes) {
        progress_at = now;
        progress_bytes = bytes;
      }
      if (watch(*progress_at + t.progress_window,
                "the answer stalled: less than " + SizeText(t.min_progress_bytes) +
                    " of it arrived in " + Seconds(t.progress_window) + " (" +
                    std::to_string(bytes) + " bytes in all)")) {
        return timeout;
      }
    }
    const int wait_ms = static_cast<int>(std::max<int64_t>(1, Ms(wait).count()));
    const CURLMcode pc = curl.multi_poll(multi, nullptr, 0, wait_ms, nullptr);
    if (pc != CURLM_OK) return Fail(curl.multi_strerror(pc));
  }
}

// The error text of a hop that a callback ended on a limit.
std::string RefusalText(const Hop& hop) {
  const Transport& t = *hop.transport;
  switch (hop.refusal) {
    case Refusal::kHeaders:
      // libcurl holds each header line to CURL_MAX_HTTP_HEADER on its own.
      return "the answer's headers are larger than " +
             SizeText(std::min<size_t>(t.max_header_bytes, CURL_MAX_HTTP_HEADER)) +
             ", the limit for them; the rest was not read";
    case Refusal::kAnnounced:
      return "the answer announces a body of " + std::to_string(hop.announced) +
             " bytes, more than " + SizeText(t.max_answer_bytes) + ", " +
             std::string(t.answer_limit_note) + "; it was not read";
    case Refusal::kBody:
      return "the answer is larger than " + SizeText(t.max_answer_bytes) + ", " +
             std::string(t.answer_limit_note) + "; the rest was not read";
    case Refusal::kNone:
      break;
  }
  return "";
}

// "https://********@h/x" for "https://user:password@h/x": a URL as an error
// shows it, its credentials replaced by the mask of every other secret.
std::string MaskedUrl(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const size_t start = scheme + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  const size_t at = url.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, start)) + apihelper::kMask + std::string(url.substr(start + at));
}

// "METHOD \"url\": " before every error text of a hop.
std::string HopPrefix(std::string_view method, std::string_view url) {
  return std::string(method) + " \"" + MaskedUrl(url) + "\": ";
}

// One exchange with one server, without following redirects.
Result<HttpAnswer> Exchange(const HopRequest& req) {
  const std::string prefix = HopPrefix(req.method, req.url);
  if (Cancelled()) return Fail(prefix + "the request was cancelled before it was sent");
  const CurlLibrary& curl = Lib();
  EasyPtr easy(curl.easy_init());
  MultiPtr multi(curl.multi_init());
  if (!easy || !multi) return Fail(prefix + "cannot create an HTTP client");
  CURL* h = easy.get();

  char errbuf[CURL_ERROR_SIZE] = {0};
  Hop hop(*req.transport);
  hop.easy = h;
  const bool ask_gzip = FindHeader(req.headers, "Accept-Encoding") == nullptr;
  const HandleLists lists = SetUpHandle(h, req, hop, errbuf, ask_gzip);

  if (curl.multi_add_handle(multi.get(), h) != CURLM_OK)
    return Fail(prefix + "cannot start the request");
  struct Detach {
    CURLM* m;
    CURL* e;
    ~Detach() { Lib().multi_remove_handle(m, e); }
  } detach{multi.get(), h};

  Result<std::string> timeout = RunToDeadlines(multi.get(), req, hop);
  hop.pages.reset();
  // A failure once the final status line accepted the request (cut off,
  // stalled, over a limit, cancelled): the cluster may have carried it out,
  // which the error says beside its text.
  auto failed = [&hop, &prefix](std::string_view text, int os_error = 0) {
    apihelper::Error error(prefix + std::string(text));
    if (apihelper::IsAcceptedStatus(hop.status_in_progress)) {
      return std::unexpected(std::move(error).WithOsError(os_error).MarkAccepted());
    }
    return std::unexpected(std::move(error).WithOsError(os_error));
  };
  if (!timeout) return failed(timeout.error().text());
  if (!timeout->empty()) return failed(*timeout);

  CURLcode result = CURLE_OK;
  int pending = 0;
  while (CURLMsg* msg = curl.multi_info_read(multi.get(), &pending)) {
    if (msg->msg == CURLMSG_DONE) result = msg->data.result;
  }
  if (hop.refusal != Refusal::kNone) return failed(RefusalText(hop));
  if (hop.oom) return failed(kOutOfMemory);
  // libcurl holds one header line in a buffer of its own, which it refuses
  // to grow past CURL_MAX_HTTP_HEADER, and then says only "Out of memory".
  if (result == CURLE_OUT_OF_MEMORY && !hop.headers_done) {
    hop.refusal = Refusal::kHeaders;
    return failed(RefusalText(hop));
  }
  if (result != CURLE_OK) {
    // libcurl's text says only "Couldn't connect to server"; the reason (a
    // refusal, no route) travels beside it.
    long os_error = 0;
    if (result == CURLE_COULDNT_CONNECT &&
        curl.easy_getinfo(h, CURLINFO_OS_ERRNO, &os_error) != CURLE_OK) {
      os_error = 0;
    }
    return failed(errbuf[0] != '\0' ? errbuf : curl.easy_strerror(result),
                  static_cast<int>(os_error));
  }

  long status = 0;
  curl.easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  hop.answer.status = status;
  const std::string* encoding = FindHeader(hop.answer.headers, "Content-Encoding");
  hop.answer.unpacked =
      ask_gzip && encoding != nullptr && EqualsIgnoreCase(TrimBlanks(*encoding), "gzip");
  std::string& raw = hop.answer.body;
  ReserveBody(raw, raw.size() + kBodyPadding);
  return std::move(hop.answer);
}

// Parses `url`, resolving it against `base` when given.
Result<UrlPtr> ParseUrl(const std::string& url, const std::string* base) {
  UrlPtr u(Lib().url());
  if (!u) throw std::bad_alloc();
  if (base != nullptr && Lib().url_set(u.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK) {
    return Fail("invalid URL");
  }
  if (const CURLUcode rc = Lib().url_set(u.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return Fail(Lib().url_strerror(rc));
  }
  return u;
}

std::string UrlPart(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  if (Lib().url_get(u, part, &out, 0) != CURLUE_OK || out == nullptr) return "";
  CurlString owned(out);
  return std::string(owned.get());
}

// The port of a parsed URL, the scheme's default when it names none.
std::string PortOf(CURLU* u) {
  char* out = nullptr;
  if (Lib().url_get(u, CURLUPART_PORT, &out, CURLU_DEFAULT_PORT) != CURLUE_OK || out == nullptr)
    return "";
  CurlString owned(out);
  return std::string(owned.get());
}

// True when `sub` is `parent` or a subdomain of it. Addresses in brackets
// (IPv6) only match themselves.
bool IsDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  if (sub == parent) return true;
  if (sub.find(':') != std::string::npos || parent.empty()) return false;
  return sub.size() > parent.size() && sub.ends_with(parent) &&
         sub[sub.size() - parent.size() - 1] == '.';
}

bool IsSensitiveHeader(std::string_view name) {
  return EqualsIgnoreCase(name, "Authorization") || EqualsIgnoreCase(name, "Www-Authenticate") ||
         EqualsIgnoreCase(name, "Cookie") || EqualsIgnoreCase(name, "Cookie2");
}

// A failure of `request` before any exchange: "METHOD \"url\": <text>".
std::unexpected<apihelper::Error> FailRequest(const Request& request, const std::string& text) {
  return Fail(HopPrefix(ToString(request.httpMethod), request.url) + text);
}

// Where a hop went, as the redirect rules compare it.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  bool operator==(const Origin&) const = default;
};

Origin OriginOf(CURLU* u) {
  return {Lower(UrlPart(u, CURLUPART_SCHEME)), Lower(UrlPart(u, CURLUPART_HOST)), PortOf(u)};
}

Result<HttpAnswer> Perform(const Request& request, bool skip_ssl) {
  if (const Result<CurlLibrary>& curl = Curl(); !curl)
    return FailRequest(request, curl.error().text());
  Result<WireRequest> wire = EncodeRequest(request);
  if (!wire) return std::unexpected(std::move(wire.error()));
  TrustStorePtr roots;
  if (!skip_ssl) {
    Result<TrustStorePtr> shared = SharedTrustStore();
    if (!shared) return FailRequest(request, shared.error().text());
    roots = *std::move(shared);
  }

  HopRequest hop{&request.transport,
                 std::move(wire->method),
                 request.url,
                 std::move(wire->headers),
                 nullptr,
                 skip_ssl,
                 roots ? roots->get() : nullptr};
  std::optional<std::string> body = std::move(wire->body);
  hop.body = &body;
  std::string initial_host;
  if (Result<UrlPtr> u = ParseUrl(request.url, nullptr)) initial_host = OriginOf(u->get()).host;
  for (int redirects = 0;; ++redirects) {
    Result<HttpAnswer> answer = Exchange(hop);
    if (!answer) return answer;
    const int64_t status = answer->status;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
      return answer;
    const std::string* location = FindHeader(answer->headers, "Location");
    // A redirect status without a target is an ordinary answer.
    if (location == nullptr || location->empty()) return answer;
    const std::string prefix = HopPrefix(hop.method, hop.url);
    if (redirects >= request.transport.max_redirects) {
      return Fail(prefix + "stopped after " + std::to_string(request.transport.max_redirects) +
                  " redirects");
    }
    Result<UrlPtr> here = ParseUrl(hop.url, nullptr);
    Result<UrlPtr> next = ParseUrl(*location, &hop.url);
    if (!here || !next)
      return Fail(prefix + "failed to follow the redirect: " +
                  (next ? here.error().text() : next.error().text()));
    const Origin from = OriginOf(here->get());
    const Origin to = OriginOf(next->get());
    const std::string target = UrlPart(next->get(), CURLUPART_URL);
    if (to.scheme != "http" && to.scheme != "https") {
      return Fail(prefix + "redirect to unsupported protocol scheme \"" + to.scheme + "\"");
    }
    // Nothing that went over TLS goes on in the clear: not the headers (the
    // token), not the body (a password).
    if (from.scheme == "https" && to.scheme != "https") {
      return Fail(prefix + "refused to follow a redirect (" + std::to_string(status) +
                  ") from https to \"" + MaskedUrl(target) +
                  "\": it would send the request without encryption");
    }
    // 307 and 308 resend the body, which holds what the request was trusted
    // with (a password), so only to where it was sent.
    if ((status == 307 || status == 308) && to != from) {
      return Fail(prefix + "refused to follow a redirect (" + std::to_string(status) + ") to \"" +
                  MaskedUrl(target) +
                  "\": it would resend the request to another scheme, host or port");
    }
    if (status == 301 || status == 302 || status == 303) {
      if (hop.method != "GET" && hop.method != "HEAD") hop.method = "GET";
      // The body is dropped, and with it the headers that described it.
      body.reset();
      RemoveHeader(&hop.headers, "Content-Length");
      RemoveHeader(&hop.headers, "Content-Type");
    }
    hop.url = target;
    // Credentials go only to the first host and its subdomains, over https;
    // once sent elsewhere's way they stay dropped for the rest of the chain.
    if (to.scheme != "https" || !IsDomainOrSubdomain(to.host, initial_host)) {
      std::erase_if(hop.headers, [](const auto& h) { return IsSensitiveHeader(h.first); });
    }
  }
}

}  // namespace

void SetCancelCheck(CancelCheck check) { cancel_check.store(check, std::memory_order_release); }

Result<HttpAnswer> PerformRequest(const Request& request, bool skip_ssl) {
  try {
    return Perform(request, skip_ssl);
  } catch (const std::bad_alloc&) {
    return FailRequest(request, kOutOfMemory);
  } catch (const std::length_error&) {
    return FailRequest(request, kOutOfMemory);
  }
}

}  // namespace unirest
