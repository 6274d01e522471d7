/*
 * Runs HTTPS servers inside the test process that record what clients send and answer from
 * registered handlers, optionally late, gzip-compressed or cut off partway. Start() binds the port
 * and runs the listener on its own thread; for a request the library calls Impl::Serve(), which
 * records it, picks a handler by method and path and turns the handler's Reply into the response.
 * Registrations, the request log and the stop flag share one mutex, so handlers can be added while
 * requests arrive. Stop() wakes held answers before it joins the listener. A second, simpler
 * server only accepts TCP connections and holds them open until stopped.
 */
#include "tests/support/https_server.h"

#include <httplib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "gtest/gtest.h"
#include "tests/support/loopback.h"
#include "tests/support/test_ca.h"

namespace tests::support {
namespace {

// Decodes one query name or value as form encoding: "+" becomes a space and "%41" becomes "A". A
// "%" without two hex digits after it is kept, so "50%" stays "50%" and std::stoi never gets text
// it would throw on.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%' && i + 2 < s.size() &&
               absl::ascii_isxdigit(static_cast<unsigned char>(s[i + 1])) &&
               absl::ascii_isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out.push_back(static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Copies the library's request into a record that outlives it. The raw query is split before it is
// decoded, so an encoded "&" or "=" stays inside its value: "/x?a=1%262&&b" gives a="1&2" and
// b="", and the empty piece between the two "&" is skipped.
RecordedRequest Record(const httplib::Request& req) {
  RecordedRequest r;
  r.method = req.method;
  r.target = req.target;
  const size_t q = req.target.find('?');
  // Without a "?", q is npos and substr takes the whole target.
  r.path = req.target.substr(0, q);
  if (q != std::string::npos) {
    r.query = req.target.substr(q + 1);
    for (absl::string_view piece : absl::StrSplit(r.query, '&', absl::SkipEmpty())) {
      const std::string_view pair(piece.data(), piece.size());
      // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c".
      const size_t eq = pair.find('=');
      if (eq == std::string_view::npos) {
        r.query_params.emplace_back(PercentDecode(pair), "");
      } else {
        r.query_params.emplace_back(PercentDecode(pair.substr(0, eq)),
                                    PercentDecode(pair.substr(eq + 1)));
      }
    }
  }
  for (const auto& [name, value] : req.headers) {
    // httplib adds these itself; they were not sent by the client.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    r.headers.emplace_back(name, value);
  }
  r.body = req.body;
  return r;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return absl::EqualsIgnoreCase(absl::string_view(a.data(), a.size()),
                                absl::string_view(b.data(), b.size()));
}

}  // namespace

std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (EqualsIgnoreCase(n, name)) return v;
  }
  return "";
}

bool RecordedRequest::HasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}

// Compares decoded names, and with case, unlike the header lookups.
std::vector<std::string> RecordedRequest::QueryValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [n, v] : query_params) {
    if (n == name) out.push_back(v);
  }
  return out;
}

Reply Reply::Json(std::string body, int status) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

Reply Reply::Text(std::string body, int status) {
  Reply r = Json(std::move(body), status);
  r.content_type = "text/plain";
  return r;
}

// With no type and no body, Serve() sets no content at all, so no Content-Type goes out.
Reply Reply::Status(int status) {
  Reply r;
  r.status = status;
  r.content_type.clear();
  return r;
}

Reply Reply::Redirect(int status, std::string location) {
  Reply r = Status(status);
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// One deflate() call is enough because deflateBound() gives room for the worst case; total_out
// then cuts the buffer to the bytes written. Empty input still yields a complete gzip stream, not
// an empty string.
std::string GzipCompress(std::string_view data) {
  z_stream zs{};
  // 15 window bits + 16 selects the gzip wrapper.
  if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return "";
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

struct HttpsServer::Impl {
  ServerOptions options;
  std::unique_ptr<TestCa> untrusted_ca;
  std::unique_ptr<IssuedCert> cert;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;

  // Guards stopping, handlers, fallback and requests, which library threads and the test's thread
  // share. server and thread are outside it, so Start() and Stop() must not run at the same time.
  mutable std::mutex mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::map<std::pair<std::string, std::string>, Handler> handlers;
  Handler fallback;
  std::vector<RecordedRequest> requests;

  // Waits up to `d`; returns early (true) when the server is stopping.
  bool WaitForStop(std::chrono::milliseconds d) {
    // The predicate is tested before the first wait, so a stop that came earlier also returns at
    // once; after a time-out the result is false.
    std::unique_lock<std::mutex> lock(mu);
    return stop_cv.wait_for(lock, d, [this] { return stopping; });
  }

  // Runs on a library thread, possibly for several connections at once. The request is logged
  // before its handler runs, so a handler that looks at requests() finds its own request there.
  void Serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest recorded = Record(req);
    // The server library would otherwise compress answers on its own when
    // the client accepts gzip; Reply::gzip alone decides. The request object
    // is the library's own mutable local, handed to us as const.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    // The handler is copied under the lock but called after its release. A slow handler then holds
    // up no other request, and one that calls Handle() or requests() does not deadlock on mu.
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(mu);
      requests.push_back(recorded);
      auto it = handlers.find({recorded.method, recorded.path});
      handler = it != handlers.end() ? it->second : fallback;
    }
    Reply reply = handler ? handler(recorded) : Reply::Text("no handler", 404);
    if (reply.delay.count() > 0 && WaitForStop(reply.delay)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    // Compression comes before the stall below, so stall_after_bytes counts compressed bytes when
    // gzip is set.
    std::string body = reply.gzip ? GzipCompress(reply.body) : std::move(reply.body);
    if (reply.gzip) res.set_header("Content-Encoding", "gzip");
    if (reply.stall_after_bytes) {
      const size_t sent = std::min(*reply.stall_after_bytes, body.size());
      // The library calls the provider after Serve() has returned, so the body must live in shared
      // ownership rather than in this frame.
      auto shared = std::make_shared<std::string>(std::move(body));
      // The declared length is that of the full body. For 10 bytes with a stall after 4, the first
      // call writes 4 bytes, the next comes with offset 4, waits for Stop() and returns false,
      // which breaks off the answer. With a stall after 0 the first call already waits.
      res.set_content_provider(
          shared->size(), reply.content_type,
          [this, shared, sent](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset < sent) {
              sink.write(shared->data() + offset, sent - offset);
              return true;
            }
            WaitForStop(std::chrono::hours(1));
            return false;
          });
      return;
    }
    if (!body.empty() || !reply.content_type.empty())
      res.set_content(std::move(body), reply.content_type);
  }
};

HttpsServer::HttpsServer(std::string ip, ServerOptions options)
    : ip_(std::move(ip)), impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const TestCa& trusted =
      TestCa::Trusted();  // sets SSL_CERT_FILE for every test that uses a server
  if (!impl_->options.trusted) impl_->untrusted_ca = TestCa::MakeUntrusted();
  const TestCa& ca = impl_->options.trusted ? trusted : *impl_->untrusted_ca;
  // The certificate is kept for the life of the server object, so a Start() after Stop() presents
  // the same one.
  impl_->cert = ca.Issue(ip_, impl_->options.dns_names);
}

HttpsServer::~HttpsServer() { Stop(); }

void HttpsServer::Handle(std::string method, std::string path, Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->handlers[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpsServer::Handle(std::string method, std::string path, Reply reply) {
  // The lambda returns a fresh copy of the reply for each request, so Serve() can move the body
  // out of it.
  Handle(std::move(method), std::move(path), [reply](const RecordedRequest&) { return reply; });
}

void HttpsServer::SetFallback(Handler handler) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->fallback = std::move(handler);
}

bool HttpsServer::Start() {
  // A non-null server means running; Stop() resets it, which makes a new Start() possible.
  if (impl_->server) return true;
  auto server = std::make_unique<httplib::SSLServer>(impl_->cert->cert, impl_->cert->key);
  if (!server->is_valid()) {
    ADD_FAILURE() << "test server " << ip_ << ": TLS setup failed";
    return false;
  }
  // One request per connection: the client under test never reuses one, and
  // an idle keep-alive connection would hold up Stop().
  server->set_keep_alive_max_count(1);
  // Bounds the wait for a client that connects and then sends nothing to five seconds.
  server->set_read_timeout(5, 0);
  Impl* impl = impl_.get();
  auto serve = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->Serve(req, res);
  };
  server->Get(".*", serve);
  server->Post(".*", serve);
  server->Put(".*", serve);
  server->Patch(".*", serve);
  server->Delete(".*", serve);
  server->Options(".*", serve);
  // Without SO_REUSEPORT (the library's default sets it), two tests that
  // picked the same address fail here instead of answering each other's
  // clients with the wrong certificate.
  server->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Cleared so that the message below does not report an error left over from an earlier call.
  errno = 0;
  if (!server->bind_to_port(ip_.c_str(), kLoopbackPort)) {
    ADD_FAILURE() << "test server: cannot listen on " << ip_ << ":" << kLoopbackPort << ": "
                  << (errno != 0 ? strerror(errno) : "bind failed");
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(impl_->mu);
    // Must precede the listener thread: after an earlier Stop() the flag is still true, and
    // delayed answers would end at once with 503.
    impl_->stopping = false;
  }
  httplib::SSLServer* raw = server.get();
  impl_->server = std::move(server);
  impl_->thread = std::thread([raw] { raw->listen_after_bind(); });
  // Waits up to about five seconds (5000 steps of 1 ms). The library's stop() acts only on a
  // running server, so a Stop() right after Start() could otherwise hang in join().
  for (int i = 0; i < 5000 && !raw->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// The order matters: held answers are woken first, because the listener thread ends only after its
// workers have, and the server is destroyed only after the join, because that thread still uses
// it. Handlers and recorded requests are kept.
void HttpsServer::Stop() {
  if (!impl_->server) return;
  {
    // Setting the flag under the lock keeps a waiter from missing the notification between its
    // test and its sleep.
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->stop_cv.notify_all();
  impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.reset();
}

std::string HttpsServer::Url(std::string_view path_and_query) const {
  return "https://" + ip_ + std::string(path_and_query);
}

std::vector<RecordedRequest> HttpsServer::requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

size_t HttpsServer::request_count() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests.size();
}

void HttpsServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->requests.clear();
}

struct StallingServer::Impl {
  int listen_fd = -1;
  int wake_fd = -1;
  std::thread thread;
  std::vector<int> accepted;  // owned by the thread until it is joined
  // Atomic because accepted() reads it while the thread is still adding; the vector beside it
  // cannot be read until the join.
  std::atomic<size_t> count{0};

  void Run() {
    AcceptUntilWoken(listen_fd, wake_fd, [this](int fd) {
      accepted.push_back(fd);
      ++count;
    });
  }
};

StallingServer::StallingServer(std::string ip)
    : ip_(std::move(ip)), impl_(std::make_unique<Impl>()) {}

StallingServer::~StallingServer() { Stop(); }

bool StallingServer::Start() {
  if (impl_->listen_fd >= 0) return true;
  std::string error;
  impl_->listen_fd = ListenOnLoopback(ip_, &error);
  if (impl_->listen_fd < 0) {
    ADD_FAILURE() << "stalling server: cannot listen on " << ip_ << ":" << kLoopbackPort << ": "
                  << error;
    return false;
  }
  impl_->wake_fd = eventfd(0, EFD_CLOEXEC);
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
  return true;
}

void StallingServer::Stop() {
  if (impl_->listen_fd < 0) return;
  // An eventfd takes an 8-byte integer. Its counter stays nonzero until read, so the wake-up
  // counts even if the thread is not in poll() yet.
  uint64_t one = 1;
  (void)!write(impl_->wake_fd, &one, sizeof(one));
  impl_->thread.join();
  // Closing waits for the join, when no more descriptors can be added; until then clients see an
  // open, silent connection.
  for (int fd : impl_->accepted) close(fd);
  impl_->accepted.clear();
  close(impl_->listen_fd);
  close(impl_->wake_fd);
  impl_->listen_fd = impl_->wake_fd = -1;
}

// The total over all starts, since Stop() does not reset it. It can lag behind a client's
// connect(), which may succeed before the thread accepts.
size_t StallingServer::accepted() const { return impl_->count; }

}  // namespace tests::support
