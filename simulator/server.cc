#include "simulator/server.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include "simulator/default_seed.h"

namespace simulator {

namespace {

// 64 MiB: 64 shifted left by 20 is 67,108,864. For a larger body the library answers 413, and the
// error handler set in Start supplies the text.
constexpr size_t kMaxBodyBytes = size_t{64} << 20;

// One deleter for the OpenSSL types below, so that each return from UseTls releases what was
// parsed.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};

// Installs one certificate and its key from PEM text held in memory. False makes the server
// invalid, which Start reports through is_valid().
bool UseTls(SSL_CTX& ctx, const TlsMaterial& tls) {
  std::unique_ptr<BIO, Free> cert_bio(
      BIO_new_mem_buf(tls.cert_pem.data(), static_cast<int>(tls.cert_pem.size())));
  std::unique_ptr<BIO, Free> key_bio(
      BIO_new_mem_buf(tls.key_pem.data(), static_cast<int>(tls.key_pem.size())));
  std::unique_ptr<X509, Free> cert(PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_PKEY, Free> key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!cert || !key) return false;
  SSL_CTX_set_min_proto_version(&ctx, TLS1_2_VERSION);
  // The context takes its own references, so the local pointers may free theirs on return. The
  // last check catches a key that does not belong to the certificate.
  return SSL_CTX_use_certificate(&ctx, cert.get()) == 1 &&
         SSL_CTX_use_PrivateKey(&ctx, key.get()) == 1 && SSL_CTX_check_private_key(&ctx) == 1;
}

// Runs while the server reads a ClientHello: a pending handshake stall holds
// the connection here, so the client never hears from the server.
int OnClientHello(SSL*, int*, void* arg) {
  // `arg` is the FaultSet that Start registered with this callback. Returning success afterwards
  // lets the handshake go on.
  static_cast<FaultSet*>(arg)->MaybeStall();
  return SSL_CLIENT_HELLO_SUCCESS;
}

// An answer without a body, such as a 204, gets no content type. If its status is 400 or above,
// the error handler set in Start gives it a JSON body.
void Respond(httplib::Response& res, const ApiAnswer& a) {
  res.status = a.status;
  if (!a.body.empty()) res.set_content(a.body, "application/json");
}

// httplib stores the connection's addresses among the request headers under these names. Handle
// skips them so that the log shows what the client sent.
bool IsPseudoHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

// Writes the head of an answer that promises the whole body, sends only half
// of it and closes the connection.
void SendTruncated(const httplib::Request& req, const FaultAction& f) {
  SSL* ssl = const_cast<SSL*>(req.ssl);
  if (ssl == nullptr) return;
  // For a body of 101 bytes this sends 50 while Content-Length says 101, so the client sees the
  // body end early.
  std::string sent = f.body->substr(0, f.body->size() / 2);
  std::string data = "HTTP/1.1 " + std::to_string(f.status) +
                     " OK\r\nContent-Type: " + f.content_type +
                     "\r\nContent-Length: " + std::to_string(f.body->size()) +
                     "\r\nConnection: close\r\n\r\n" + sent;
  // Written straight to the TLS connection, past httplib's response. The shutdown that follows
  // keeps the library's own answer, written after Handle returns, from reaching the client.
  SSL_write(ssl, data.data(), static_cast<int>(data.size()));
  ::shutdown(SSL_get_fd(ssl), SHUT_RDWR);
}

// Streams a fault's body from the rule's own copy, however large.
void SendShared(httplib::Response& res, std::shared_ptr<const std::string> body,
                const std::string& type) {
  // Read before the capture below moves `body` away.
  const size_t size = body->size();
  if (size == 0) {
    res.set_content("", type);
    return;
  }
  // The captured shared pointer keeps the text alive until it is sent, even if the fault rules are
  // cleared meanwhile.
  res.set_content_provider(
      size, type, [body = std::move(body)](size_t offset, size_t length, httplib::DataSink& sink) {
        // At most 1 MiB goes out per call, and httplib calls again with the next offset: a body of
        // 2.5 MiB takes three calls.
        constexpr size_t kChunk = size_t{1} << 20;
        return sink.write(body->data() + offset, std::min(length, kChunk));
      });
}

// Sends the head at once, then the body one byte per `drip_ms`, until it is
// all sent or the simulator stops.
void SendDripping(httplib::Response& res, const FaultAction& f, FaultSet& faults) {
  res.set_content_provider(
      f.body->size(), f.content_type,
      [body = f.body, ms = f.drip_ms, &faults](size_t offset, size_t, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, 1) && faults.Sleep(ms);
      });
}

// Shuts the socket down without closing the descriptor, which httplib still owns. Its later writes
// fail, so the client sees the connection end without an answer.
void CloseConnection(const httplib::Request& req) {
  if (req.ssl != nullptr) ::shutdown(SSL_get_fd(req.ssl), SHUT_RDWR);
}

}  // namespace

// Derives from SSLServer to reach the protected listening socket. RaiseBacklog has to follow a
// successful bind_to_port, which creates that socket; the second listen() replaces the backlog.
class Simulator::Server : public httplib::SSLServer {
 public:
  explicit Server(const std::function<bool(SSL_CTX&)>& setup) : httplib::SSLServer(setup) {}
  // The packaged library listens with a backlog of 5; many clients
  // connecting at once need far more.
  void RaiseBacklog() { ::listen(svr_sock_, 1024); }
};

bool IsLoopback(const std::string& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
    return std::memcmp(&v6, &in6addr_loopback, sizeof(v6)) == 0;
  }
  return false;
}

// log_ reads options_ and not the moved-from parameter. This works because options_ is declared
// before log_.
Simulator::Simulator(Options options) : options_(std::move(options)), log_(options_.log_secrets) {}

// Destroying a std::thread that is still joinable ends the process, so the join in Stop has to
// come first.
Simulator::~Simulator() { Stop(); }

std::string Simulator::url() const {
  std::string host = options_.address.find(':') != std::string::npos ? "[" + options_.address + "]"
                                                                     : options_.address;
  return "https://" + host + (options_.port == 443 ? "" : ":" + std::to_string(options_.port));
}

std::optional<std::string> Simulator::LoadState(const bjson::value& seed) {
  bjson::array faults;
  if (auto err = state_.Load(seed, &faults)) return err;
  faults_.Clear();
  if (auto err = faults_.Add(faults)) return "faults: " + *err;
  return std::nullopt;
}

std::optional<std::string> Simulator::Start() {
  // Stop leaves server_ set, so a stopped Simulator cannot be started again.
  if (server_) return "already started";
  if (!IsLoopback(options_.address)) {
    return "refusing to listen on " + options_.address +
           ": only loopback addresses (127.0.0.0/8, ::1) are served";
  }
  std::signal(SIGPIPE, SIG_IGN);
  try {
    seed_ = ParseJson(options_.seed_text.empty() ? DefaultSeed() : options_.seed_text);
  } catch (const HttpError& e) {
    return std::string("seed: ") + e.what();
  }
  if (auto err = LoadState(seed_)) return "seed: " + *err;
  if (!options_.request_log_file.empty()) {
    if (auto err = log_.OpenFile(options_.request_log_file)) return err;
  }
  // cert_file alone decides: when it is empty, key_file is not looked at.
  auto tls = options_.cert_file.empty() ? MakeThrowawayCa(options_.address)
                                        : LoadTlsFiles(options_.cert_file, options_.key_file);
  if (!tls) return tls.error();
  // Has to be in place before the server is built, as the SSLServer constructor runs the setup
  // callback, which reads tls_.
  tls_ = std::move(*tls);

  server_ = std::make_unique<Server>([this](SSL_CTX& ctx) {
    if (!UseTls(ctx, tls_)) return false;
    // OpenSSL keeps this address. faults_ is declared before server_ and so is destroyed after it.
    SSL_CTX_set_client_hello_cb(&ctx, OnClientHello, &faults_);
    return true;
  });
  if (!server_->is_valid()) return "the certificate or key could not be used";
  // A stalled handshake or delayed answer occupies its pool thread, so there are at least four
  // even if fewer were asked for.
  int threads = std::max(4, options_.threads);
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Answers go out as head and body writes; without this, Nagle and delayed
  // ACKs add 40 ms to every answer.
  server_->set_tcp_nodelay(true);
  server_->set_payload_max_length(kMaxBodyBytes);
  // A connection may carry 1000 requests but is dropped after 2 idle seconds, as it holds a pool
  // thread while it waits.
  server_->set_keep_alive_max_count(1000);
  server_->set_keep_alive_timeout(2);
  server_->set_read_timeout(5);
  server_->set_write_timeout(5);
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // A PUT or POST without Content-Length and without chunking has no body,
  // as any HTTP/1.1 server reads it; the library would instead wait for the
  // connection to close. Such requests are served before it reads anything.
  server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    bool bodiless = !req.has_header("Content-Length") && !req.has_header("Transfer-Encoding");
    if (!bodiless || (req.method != "POST" && req.method != "PUT" && req.method != "PATCH")) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    Handle(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  // httplib calls this for statuses of 400 and above. Answers with a body stay as they are; the
  // library's own refusals get the same JSON form as errors from Handle.
  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // A streamed fault body counts as a body of its own too.
        if (!res.body.empty() || res.content_provider_)
          return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(ErrorBody(res.status, res.status == 413 ? "The request body is too large"
                                                                : "The request was refused"),
                        "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }));
  // The library's default also sets SO_REUSEPORT, which would let a second
  // simulator share the address silently instead of failing to start.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  });
  // Cleared so that a stale value is not reported as the reason for a failed bind.
  errno = 0;
  if (!server_->bind_to_port(options_.address, options_.port)) {
    std::string why = errno != 0 ? std::strerror(errno) : "bind failed";
    // Lets Start be called again after a failed bind.
    server_.reset();
    return "cannot listen on " + options_.address + " port " + std::to_string(options_.port) +
           ": " + why;
  }
  server_->RaiseBacklog();
  // The bind was done on the caller's thread, so its error could be returned; only the accept loop
  // runs in the background.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Stop only works on a running server: wait until the accept loop is up.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return std::nullopt;
}

void Simulator::Stop() {
  // The exchange lets one call do the work when Stop is called explicitly and again by the
  // destructor.
  if (!server_ || stopped_.exchange(true)) return;
  // Has to come before the join: the accept loop returns only after its pool threads finish, and a
  // request held in a delay or stall would keep them waiting.
  faults_.Shutdown();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void Simulator::Handle(const httplib::Request& req, httplib::Response& res) {
  try {
    Target target = ParseTarget(req.target);
    const std::string& path = target.path;
    if (path == "/simulator" || path.starts_with("/simulator/")) {
      Respond(res, ServeAdmin(req.method, target, req.body));
      return;
    }
    LoggedRequest entry;
    entry.method = req.method;
    entry.raw_path = target.raw_path;
    entry.query = target.query.pairs();
    for (const auto& [name, value] : req.headers) {
      if (!IsPseudoHeader(name)) entry.headers.emplace_back(name, value);
    }
    entry.body = req.body;
    log_.Record(entry);

    std::string base(kApiBase);
    if (path != base && !path.starts_with(base + "/")) {
      throw HttpError(404, "No such path: " + target.raw_path);
    }
    std::string api_path = path.substr(base.size());
    if (auto fault = faults_.Take(req.method, api_path)) {
      if (fault->delay_ms > 0) faults_.Sleep(fault->delay_ms);
      if (fault->serve) {
        // The request takes effect; its own answer, or refusal, is dropped.
        try {
          router_.Serve(state_, req.method, api_path, target.query, req.body,
                        req.get_header_value("Authorization"));
        } catch (const HttpError&) {
        }
      }
      for (const auto& [name, value] : fault->headers) res.set_header(name, value);
      switch (fault->kind) {
        case FaultAction::Kind::kPass:
          break;
        case FaultAction::Kind::kRespond:
        case FaultAction::Kind::kMalformed:
          res.status = fault->status;
          SendShared(res, fault->body, fault->content_type);
          return;
        case FaultAction::Kind::kDrip:
          res.status = fault->status;
          SendDripping(res, *fault, faults_);
          return;
        case FaultAction::Kind::kTruncate:
          SendTruncated(req, *fault);
          return;
        case FaultAction::Kind::kClose:
          CloseConnection(req);
          return;
      }
    }
    Respond(res, router_.Serve(state_, req.method, api_path, target.query, req.body,
                               req.get_header_value("Authorization")));
  } catch (const HttpError& e) {
    res.status = e.status();
    res.set_content(ErrorBody(e.status(), e.what()), "application/json");
  } catch (const std::exception&) {
    res.status = 500;
    res.set_content(ErrorBody(500, "Internal error of the simulator"), "application/json");
  } catch (...) {
    res.status = 500;
    res.set_content(ErrorBody(500, "Internal error of the simulator"), "application/json");
  }
}

}  // namespace simulator
