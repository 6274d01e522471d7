#include "tests/support/bad_answers.h"

#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "absl/strings/ascii.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "gtest/gtest.h"
#include "tests/support/loopback.h"
#include "tests/support/test_ca.h"

namespace tests::support {
namespace {

using std::string_literals::operator""s;

constexpr size_t kMaxRequestHead = size_t{1} << 20;

// Writes `n` copies of `c`, in pieces.
bool WriteRepeated(AnswerWriter& out, char c, size_t n) {
  const std::string piece(std::min(n, size_t{64} << 10), c);
  while (n > 0) {
    const size_t len = std::min(n, piece.size());
    if (!out.Write(std::string_view(piece).substr(0, len))) return false;
    n -= len;
  }
  return true;
}

// A status line and headers, ending the header section.
std::string Head(const std::string& status, const std::string& headers) {
  return absl::StrCat("HTTP/1.1 ", status, "\r\n", headers, "Connection: close\r\n\r\n");
}

std::string JsonHead(size_t length) {
  return Head("200 OK",
              absl::StrCat("Content-Type: application/json\r\nContent-Length: ", length, "\r\n"));
}

void Redirect(AnswerWriter& out, const std::string& status, const std::string& location) {
  out.Write(Head(status, absl::StrCat("Location: ", location, "\r\nContent-Length: 0\r\n")));
}

// The modes, in the order of BadAnswerModes().

// big_bytes of blanks, with their true length.
void Oversized(AnswerWriter& out) {
  if (!out.Write(JsonHead(out.options().big_bytes))) return;
  WriteRepeated(out, ' ', out.options().big_bytes);
}

// Announces a terabyte, sends a few bytes and holds the connection.
void LengthBeyondAnyLimit(AnswerWriter& out) {
  if (out.Write(JsonHead(size_t{1} << 40)) && out.Write("[1,2,3")) out.Pause(std::chrono::hours(1));
}

// Announces 1000 bytes, sends 10 and closes.
void LengthLongerThanBody(AnswerWriter& out) {
  if (out.Write(JsonHead(1000))) out.Write(R"({"id": 1, )");
}

// `body` as the bytes of a gzip-compressed answer.
void GzipAnswer(AnswerWriter& out, const std::string& body) {
  out.Write(Head("200 OK", absl::StrCat("Content-Type: application/json\r\n"
                                        "Content-Encoding: gzip\r\nContent-Length: ",
                                        body.size(), "\r\n")) +
            body);
}

void GzipBombAnswer(AnswerWriter& out) { GzipAnswer(out, GzipBomb(out.options().big_bytes)); }

void BadGzip(AnswerWriter& out) { GzipAnswer(out, "this is not gzip at all, only text"); }

// Announces a megabyte and sends one blank per drip_interval.
void Drip(AnswerWriter& out) {
  if (!out.Write(JsonHead(1000000))) return;
  while (out.Write(" ") && out.Pause(out.options().drip_interval)) {
  }
}

// The status line, then header bytes one per drip_interval.
void DrippingHeaders(AnswerWriter& out) {
  if (!out.Write("HTTP/1.1 200 OK\r\nX-Slow: ")) return;
  while (out.Write("a") && out.Pause(out.options().drip_interval)) {
  }
}

// A chunked body of blanks that never ends, as fast as the client reads.
void EndlessChunks(AnswerWriter& out) {
  if (!out.Write(
          Head("200 OK", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n")))
    return;
  const std::string chunk = absl::StrCat("1000\r\n", std::string(0x1000, ' '), "\r\n");
  while (out.Write(chunk)) {
  }
}

void NeverAnswers(AnswerWriter& out) { out.Pause(std::chrono::hours(1)); }

// To the same address over plain http, with credentials in the target.
void RedirectToHttp(AnswerWriter& out) {
  Redirect(out, "307 Temporary Redirect",
           absl::StrCat("http://admin:hunter2@", out.host(), out.request().target));
}

void RedirectToOtherHost(AnswerWriter& out) {
  Redirect(out, "307 Temporary Redirect",
           absl::StrCat("https://", out.options().other_host, out.request().target));
}

void RedirectLoop(AnswerWriter& out) { Redirect(out, "302 Found", out.request().target); }

// One header line of big_bytes.
void HugeHeader(AnswerWriter& out) {
  if (!out.Write("HTTP/1.1 200 OK\r\nX-Filler: ")) return;
  if (WriteRepeated(out, 'a', out.options().big_bytes)) out.Write("\r\n\r\n");
}

// 2000 short header lines, 150 KB in all.
void ManyHeaders(AnswerWriter& out) {
  if (!out.Write("HTTP/1.1 200 OK\r\n")) return;
  const std::string value(64, 'v');
  for (int i = 0; i < 2000; ++i) {
    if (!out.Write(absl::StrCat("X-Line-", i, ": ", value, "\r\n"))) return;
  }
  out.Write("Content-Length: 2\r\n\r\n{}");
}

// A text answer of `status` with `body`, its length true.
void Page(AnswerWriter& out, const std::string& status, const std::string& type,
          const std::string& body) {
  out.Write(Head(status, absl::StrCat("Content-Type: ", type, "\r\nContent-Length: ", body.size(),
                                      "\r\n")) +
            body);
}

// A JSON body whose strings are not UTF-8: ISO-8859-1 text and stray bytes.
void InvalidUtf8Body(AnswerWriter& out) {
  Page(out, "200 OK", "application/json",
       "{\"id\": 4242, \"name\": \"caf\xe9 \x9b\xff\", \"message\": \"r\xe9"
       "essayez\"}");
}

// An ISO-8859-1 error page with stray bytes.
void InvalidUtf8ErrorPage(AnswerWriter& out) {
  Page(out, "503 Service Unavailable", "text/plain; charset=iso-8859-1",
       "cluster busy \x9b\xff, r\xe9"
       "essayez");
}

// The text of a forged log line after a line break, terminal escapes (ESC,
// CSI as a C1 control), a bell, DEL, the C1 line break and a NUL.
void ControlCharacters(AnswerWriter& out) {
  Page(out, "500 Internal Server Error", "text/plain",
       "busy\r\n[ERROR] injected by the cluster\x1b[31m red\x07\x7f \xc2\x9b"
       "2J\xc2\x85next\0end"s);
}

// The same characters as JSON escapes in an error record's message.
void EscapedControlCharacters(AnswerWriter& out) {
  Page(out, "500 Internal Server Error", "application/json",
       R"({"message": "busy\r\n[ERROR] injected by the cluster\u001b[31m red\u0007\u007f )"
       R"(\u009b2J\u0085next\u0000end"})");
}

// `s` as a JSON string's contents by a writer that escapes all it may: "\/",
// and every control and non-ASCII character as \u escapes (a surrogate pair
// beyond the first plane, U+FFFD for a byte that is not UTF-8).
std::string JsonEscaped(std::string_view s) {
  std::string out;
  auto escape = [&out](uint32_t unit) { absl::StrAppend(&out, absl::StrFormat("\\u%04x", unit)); };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\' || c == '/') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    uint32_t cp = len == 4 ? c & 0x07 : len == 3 ? c & 0x0F : len == 2 ? c & 0x1F : c;
    bool ok = len > 0 && i + len <= s.size();
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = cp << 6 | (cc & 0x3F);
    }
    if (!ok) {
      escape(0xFFFD);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      escape(0xD800 + ((cp - 0x10000) >> 10));
      escape(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      escape(cp);
    }
    i += len;
  }
  return out;
}

// `s` percent-encoded: every byte but letters, digits and "-._~".
std::string UrlEncoded(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (absl::ascii_isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      absl::StrAppend(&out, absl::StrFormat("%%%02X", c));
    }
  }
  return out;
}

// The request as it arrived, head and body.
std::string AsReceived(const RecordedRequest& r) {
  std::string out = absl::StrCat(r.method, " ", r.target, " HTTP/1.1\r\n");
  for (const auto& [name, value] : r.headers) absl::StrAppend(&out, name, ": ", value, "\r\n");
  absl::StrAppend(&out, "\r\n", r.body);
  return out;
}

// A refusal as a text page: each echoed string as written, JSON-escaped once
// and twice and URL-encoded, then the request as received.
void EchoedSecrets(AnswerWriter& out) {
  std::string page = "refused:";
  for (const std::string& s : out.options().echoed) {
    absl::StrAppend(&page, " [", s, "] [", JsonEscaped(s), "] [", JsonEscaped(JsonEscaped(s)),
                    "] [", UrlEncoded(s), "]");
  }
  absl::StrAppend(&page, " request: ", AsReceived(out.request()));
  Page(out, "400 Bad Request", "text/plain", page);
}

// A refusal as an error record whose message quotes each echoed string as
// written, JSON-escaped and URL-encoded, and the request as received: in the
// body they stand one JSON layer deeper (the request's own JSON body twice
// escaped).
void EchoedSecretsInJson(AnswerWriter& out) {
  std::string message = "refused:";
  for (const std::string& s : out.options().echoed) {
    absl::StrAppend(&message, " [", s, "] [", JsonEscaped(s), "] [", UrlEncoded(s), "]");
  }
  absl::StrAppend(&message, " request: ", AsReceived(out.request()));
  Page(out, "400 Bad Request", "application/json",
       absl::StrCat(R"({"message": ")", JsonEscaped(message), R"("})"));
}

constexpr BadAnswerMode kModes[] = {
    {"oversized", Oversized},
    {"length beyond any limit", LengthBeyondAnyLimit},
    {"length longer than the body", LengthLongerThanBody},
    {"gzip bomb", GzipBombAnswer},
    {"bad gzip", BadGzip},
    {"drip", Drip},
    {"dripping headers", DrippingHeaders},
    {"endless chunks", EndlessChunks},
    {"never answers", NeverAnswers},
    {"redirect to http", RedirectToHttp},
    {"307 to another host", RedirectToOtherHost},
    {"redirect loop", RedirectLoop},
    {"huge header", HugeHeader},
    {"many headers", ManyHeaders},
    {"invalid UTF-8 in a body", InvalidUtf8Body},
    {"invalid UTF-8 in an error page", InvalidUtf8ErrorPage},
    {"control characters", ControlCharacters},
    {"escaped control characters", EscapedControlCharacters},
    {"echoed secrets", EchoedSecrets},
    {"echoed secrets in JSON", EchoedSecretsInJson},
};

// Parses the head of a request ("GET /x HTTP/1.1\r\nName: value\r\n...").
RecordedRequest ParseHead(std::string_view head) {
  RecordedRequest r;
  size_t eol = head.find("\r\n");
  const std::string_view line = head.substr(0, eol);
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 != std::string_view::npos && sp2 > sp1) {
    r.method = std::string(line.substr(0, sp1));
    r.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
  }
  const size_t q = r.target.find('?');
  r.path = r.target.substr(0, q);
  if (q != std::string::npos) r.query = r.target.substr(q + 1);
  while (eol != std::string_view::npos) {
    const size_t start = eol + 2;
    eol = head.find("\r\n", start);
    const std::string_view h = head.substr(start, eol - start);
    const size_t colon = h.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = h.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    r.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
  }
  return r;
}

}  // namespace

std::span<const BadAnswerMode> BadAnswerModes() { return kModes; }

std::string GzipBomb(size_t unpacked) {
  constexpr size_t kBlock = size_t{1} << 20;
  // Each block of zeros is compressed on its own and ends on a byte
  // boundary with an empty dictionary (a full flush), so copies of it may
  // follow one another in one deflate stream.
  auto compressed = [](size_t n, std::string* final_block) {
    z_stream zs{};
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string zeros(n, '\0');
    std::string out(deflateBound(&zs, n) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(zeros.data());
    zs.avail_in = static_cast<uInt>(n);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FULL_FLUSH);
    out.resize(zs.total_out);
    if (final_block != nullptr) {
      char end[16];
      zs.next_out = reinterpret_cast<Bytef*>(end);
      zs.avail_out = sizeof(end);
      deflate(&zs, Z_FINISH);
      final_block->assign(end, sizeof(end) - zs.avail_out);
    }
    deflateEnd(&zs);
    return out;
  };
  std::string final_block;
  const std::string block = compressed(kBlock, &final_block);
  const size_t blocks = unpacked / kBlock;
  const size_t rest = unpacked % kBlock;
  const std::string zeros(kBlock, '\0');
  const uLong block_crc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
  uLong crc = crc32(0, nullptr, 0);
  std::string out("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
  out.reserve(10 + blocks * block.size() + 64);
  for (size_t i = 0; i < blocks; ++i) {
    out.append(block);
    crc = crc32_combine(crc, block_crc, kBlock);
  }
  if (rest > 0) {
    out.append(compressed(rest, nullptr));
    crc = crc32_combine(
        crc, crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(rest)),
        static_cast<z_off_t>(rest));
  }
  out.append(final_block);
  const uint32_t size32 = static_cast<uint32_t>(unpacked);
  for (uint32_t v : {static_cast<uint32_t>(crc), size32}) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  return out;
}

struct BadAnswerServer::Impl {
  std::string ip;
  BadAnswerOptions options;
  std::unique_ptr<IssuedCert> cert;
  SSL_CTX* ctx = nullptr;
  int listen_fd = -1;
  int wake_fd = -1;
  std::thread acceptor;

  mutable std::mutex mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  const BadAnswerMode* mode = nullptr;
  std::vector<RecordedRequest> requests;
  std::set<int> open_fds;
  std::vector<std::thread> connections;

  struct Writer final : AnswerWriter {
    Impl* impl;
    SSL* ssl;
    RecordedRequest req;
    const RecordedRequest& request() const override { return req; }
    const BadAnswerOptions& options() const override { return impl->options; }
    const std::string& host() const override { return impl->ip; }
    bool Write(std::string_view bytes) override {
      while (!bytes.empty()) {
        const int n =
            SSL_write(ssl, bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), 1 << 20)));
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
      }
      return !impl->Stopping();
    }
    bool Pause(std::chrono::milliseconds d) override {
      std::unique_lock<std::mutex> lock(impl->mu);
      return !impl->stop_cv.wait_for(lock, d, [this] { return impl->stopping; });
    }
  };

  bool Stopping() const {
    std::lock_guard<std::mutex> lock(mu);
    return stopping;
  }

  // Reads one request: its head, then as many body bytes as it announces.
  bool ReadRequest(SSL* ssl, RecordedRequest* out) {
    std::string data;
    char buf[16384];
    size_t head_end;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
      if (data.size() > kMaxRequestHead) return false;
      const int n = SSL_read(ssl, buf, sizeof(buf));
      if (n <= 0) return false;
      data.append(buf, static_cast<size_t>(n));
    }
    *out = ParseHead(std::string_view(data).substr(0, head_end));
    size_t length = 0;
    const std::string text = out->Header("Content-Length");
    if (!text.empty() && !absl::SimpleAtoi(text, &length)) return false;
    out->body = data.substr(head_end + 4);
    while (out->body.size() < length) {
      const int n = SSL_read(ssl, buf, sizeof(buf));
      if (n <= 0) return false;
      out->body.append(buf, static_cast<size_t>(n));
    }
    out->body.resize(length);
    return true;
  }

  void Serve(int fd) {
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    Writer w;
    w.impl = this;
    w.ssl = ssl;
    if (SSL_accept(ssl) == 1 && ReadRequest(ssl, &w.req)) {
      const BadAnswerMode* m;
      {
        std::lock_guard<std::mutex> lock(mu);
        requests.push_back(w.req);
        m = mode;
      }
      auto good = options.good_answers.find(w.req.method + " " + w.req.path);
      if (good != options.good_answers.end()) {
        w.Write(JsonHead(good->second.size()) + good->second);
      } else if (m != nullptr) {
        if (options.on_bad_answer) options.on_bad_answer(w.req);
        m->answer(w);
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    {
      std::lock_guard<std::mutex> lock(mu);
      open_fds.erase(fd);
    }
    close(fd);
  }

  void Accept() {
    AcceptUntilWoken(listen_fd, wake_fd, [this](int fd) {
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) {
        close(fd);
        return;
      }
      open_fds.insert(fd);
      connections.emplace_back([this, fd] { Serve(fd); });
    });
  }
};

BadAnswerServer::BadAnswerServer(std::string ip, BadAnswerOptions options)
    : ip_(std::move(ip)), impl_(std::make_unique<Impl>()) {
  impl_->ip = ip_;
  impl_->options = std::move(options);
  impl_->cert = TestCa::Trusted().Issue(ip_, {});
}

BadAnswerServer::~BadAnswerServer() { Stop(); }

void BadAnswerServer::Answer(std::string_view mode) {
  for (const BadAnswerMode& m : kModes) {
    if (m.name == mode) {
      std::lock_guard<std::mutex> lock(impl_->mu);
      impl_->mode = &m;
      return;
    }
  }
  ADD_FAILURE() << "no bad answer named \"" << mode << "\"";
}

bool BadAnswerServer::Start() {
  if (impl_->listen_fd >= 0) return true;
  // A client that hangs up on a long answer must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  impl_->ctx = SSL_CTX_new(TLS_server_method());
  if (impl_->ctx == nullptr || SSL_CTX_use_certificate(impl_->ctx, impl_->cert->cert) != 1 ||
      SSL_CTX_use_PrivateKey(impl_->ctx, impl_->cert->key) != 1) {
    ADD_FAILURE() << "bad answer server " << ip_ << ": TLS setup failed";
    return false;
  }
  std::string error;
  impl_->listen_fd = ListenOnLoopback(ip_, &error);
  if (impl_->listen_fd < 0) {
    ADD_FAILURE() << "bad answer server: cannot listen on " << ip_ << ":" << kLoopbackPort << ": "
                  << error;
    return false;
  }
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC);
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->Accept(); });
  return true;
}

void BadAnswerServer::Stop() {
  if (impl_->listen_fd < 0) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
    // Unblocks every read and write in progress.
    for (int fd : impl_->open_fds) shutdown(fd, SHUT_RDWR);
  }
  impl_->stop_cv.notify_all();
  uint64_t one = 1;
  (void)!write(impl_->wake_fd, &one, sizeof(one));
  impl_->acceptor.join();
  for (std::thread& t : impl_->connections) t.join();
  impl_->connections.clear();
  close(impl_->listen_fd);
  close(impl_->wake_fd);
  SSL_CTX_free(impl_->ctx);
  impl_->listen_fd = impl_->wake_fd = -1;
  impl_->ctx = nullptr;
}

std::string BadAnswerServer::Url(std::string_view path_and_query) const {
  return "https://" + ip_ + std::string(path_and_query);
}

std::vector<RecordedRequest> BadAnswerServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

}  // namespace tests::support
