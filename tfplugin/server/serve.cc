#include "tfplugin/server/serve.h"

#include <grpc/grpc.h>
#include <grpc/support/log.h>
#include <grpcpp/grpcpp.h>
#include <grpcpp/resource_quota.h>
#include <grpcpp/security/auth_metadata_processor.h>
#include <grpcpp/security/server_credentials.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "tfplugin/proto/grpc_controller.grpc.pb.h"
#include "tfplugin/proto/grpc_stdio.grpc.pb.h"
#include "tfplugin/proto/health.grpc.pb.h"
#include "tfplugin/server/certs.h"
#include "tfplugin/server/crash.h"
#include "tfplugin/server/handshake.h"
#include "tfplugin/server/socket_dir.h"

namespace tfplugin::server {
namespace {

constexpr int kMaxMessageBytes = 256 << 20;
// Every in-flight call holds a thread in the sync server; the host may keep
// many of them waiting for hours.
constexpr int kMaxThreads = 4096;
constexpr auto kShutdownGrace = std::chrono::milliseconds(500);

constexpr char kNotice[] =
    "This program is a Terraform provider plug-in. It is started by Terraform\n"
    "when a configuration uses the provider, not by hand. To attach a debugger,\n"
    "start it with --debug and follow the instructions it prints.\n";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// One-shot latch that the controller, the signal thread and the main thread
// share.
class ShutdownLatch {
 public:
  void Trigger() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

class ControllerService final : public plugin::GRPCController::Service {
 public:
  explicit ControllerService(ShutdownLatch* latch) : latch_(latch) {}
  grpc::Status Shutdown(grpc::ServerContext*, const plugin::Empty*, plugin::Empty*) override {
    // The answer goes out first: the main thread stops the server, which
    // waits for this call to finish.
    latch_->Trigger();
    return grpc::Status::OK;
  }

 private:
  ShutdownLatch* latch_;
};

// The host opens this stream on every start to copy the plug-in's output into
// its own; unserved, it logs the call as unimplemented. The provider's output
// goes to standard error, which the host collects already, so the stream
// carries nothing and ends at once (the host then stops reading it); held
// open, it would only keep a thread and delay the shutdown.
class StdioService final : public plugin::GRPCStdio::Service {
 public:
  grpc::Status StreamStdio(grpc::ServerContext*, const google::protobuf::Empty*,
                           grpc::ServerWriter<plugin::StdioData>*) override {
    return grpc::Status::OK;
  }
};

// The health service the host's plug-in library serves: the plug-in ("plugin")
// and the server as a whole ("") are serving while it runs. gRPC's own
// health service would do the same on a completion queue with threads of its
// own, several per core, all started before the handshake.
class HealthService final : public grpc::health::v1::Health::Service {
 public:
  grpc::Status Check(grpc::ServerContext*, const grpc::health::v1::HealthCheckRequest* request,
                     grpc::health::v1::HealthCheckResponse* response) override {
    if (!request->service().empty() && request->service() != "plugin") {
      return grpc::Status(grpc::StatusCode::NOT_FOUND, "unknown service");
    }
    response->set_status(grpc::health::v1::HealthCheckResponse::SERVING);
    return grpc::Status::OK;
  }
};

// Chain verification already ties the peer to the host's certificate; this
// also refuses certificates the host's key merely signed.
class ExactPeerCertificate final : public grpc::AuthMetadataProcessor {
 public:
  explicit ExactPeerCertificate(std::string expected_der)
      : expected_der_(std::move(expected_der)) {}
  bool IsBlocking() const override { return false; }
  grpc::Status Process(const InputMetadata&, grpc::AuthContext* context, OutputMetadata*,
                       OutputMetadata*) override {
    for (const auto& pem : context->FindPropertyValues(GRPC_X509_PEM_CERT_PROPERTY_NAME)) {
      auto der = PemToDer(std::string_view(pem.data(), pem.size()));
      if (der.has_value() && *der == expected_der_) return grpc::Status::OK;
    }
    return grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "client certificate is not the host's");
  }

 private:
  std::string expected_der_;
};

void GrpcLogToStderr(gpr_log_func_args* args) {
  const char* tag = "[DEBUG]";
  if (args->severity == GPR_LOG_SEVERITY_ERROR) tag = "[ERROR]";
  if (args->severity == GPR_LOG_SEVERITY_INFO) tag = "[INFO]";
  LogLine(absl::StrCat(tag, " grpc: ", args->message));
}

bool HasFlag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == flag) return true;
  }
  return false;
}

void WriteStdout(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Ignores SIGPIPE and blocks the signals that end the serving, before any
// thread starts, so that only the waiter of ServeUntilShutdown sees them:
// SIGTERM, and in debug mode SIGINT, as Ctrl-C is how the developer ends the
// session. Otherwise SIGINT is ignored: the host sends it to its whole
// process group on Ctrl-C and then calls Stop, and dying on it would lose the
// calls in flight.
sigset_t BlockStopSignals(bool debug) {
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t wait_set;
  sigemptyset(&wait_set);
  sigaddset(&wait_set, SIGTERM);
  if (debug) {
    sigaddset(&wait_set, SIGINT);
  } else {
    std::signal(SIGINT, SIG_IGN);
  }
  pthread_sigmask(SIG_BLOCK, &wait_set, nullptr);
  return wait_set;
}

// The server's limits, the side services the host expects and the
// provider's own.
void ConfigureBuilder(grpc::ServerBuilder& builder, std::initializer_list<grpc::Service*> side,
                      const std::vector<std::unique_ptr<grpc::Service>>& services) {
  builder.SetMaxReceiveMessageSize(kMaxMessageBytes);
  builder.SetMaxSendMessageSize(kMaxMessageBytes);
  grpc::ResourceQuota quota("tfplugin");
  quota.SetMaxThreads(kMaxThreads);
  builder.SetResourceQuota(quota);
  for (grpc::Service* s : side) builder.RegisterService(s);
  for (const auto& s : services) builder.RegisterService(s.get());
}

// The listener's credentials. Without the host's certificate (debug mode)
// plaintext; otherwise mutual TLS that admits the host's certificate
// (`host_der`) only, with the server's own key and certificate from
// `server_cert`, whose certificate goes into the handshake line as
// `*cert_b64`. Nullptr, with the error logged, when they could not be made.
std::shared_ptr<grpc::ServerCredentials> ListenerCredentials(
    const std::string& client_cert, std::optional<std::string> host_der,
    std::future<std::expected<ServerCert, std::string>>& server_cert, std::string* cert_b64) {
  if (client_cert.empty()) return grpc::InsecureServerCredentials();
  auto cert = server_cert.get();
  if (!cert.has_value()) {
    LogLine(absl::StrCat("[ERROR] ", cert.error()));
    return nullptr;
  }
  grpc::SslServerCredentialsOptions opts(
      GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  opts.pem_root_certs = client_cert;
  opts.pem_key_cert_pairs.push_back({cert->key_pem, cert->cert_pem});
  std::shared_ptr<grpc::ServerCredentials> creds = grpc::SslServerCredentials(opts);
  creds->SetAuthMetadataProcessor(std::make_shared<ExactPeerCertificate>(*std::move(host_der)));
  *cert_b64 = Base64RawStd(cert->cert_der);
  return creds;
}

// Tells whoever started the plug-in where it listens: the host through the
// handshake line on standard output, after which standard output joins the
// log; a developer (debug mode) through the reattach line to export.
void Announce(bool debug, const char* argv0, const SocketDir& dir, const std::string& cert_b64) {
  if (debug) {
    const std::string json = ReattachJson(ProviderAddressFromArgv0(argv0),
                                          static_cast<int>(::getpid()), "unix", dir.socket_path());
    WriteStdout(absl::StrCat(
        "Provider started in debug mode. To use it, run Terraform in another shell with:\n\n",
        "\texport TF_REATTACH_PROVIDERS='", json, "'\n\n", "Press Ctrl-C to stop the provider.\n"));
  } else {
    WriteStdout(HandshakeLine("unix", dir.socket_path(), cert_b64));
    // The host discards anything after the handshake line; stray output from
    // any library goes to the log instead.
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
  }
}

// Serves until the host's Shutdown call or one of `wait_set`'s signals, then
// stops `server`: calls still waiting on the clock end early, and the server
// gets a short grace period before their streams are cancelled.
void ServeUntilShutdown(grpc::Server& server, ShutdownLatch& latch, sigset_t wait_set) {
  std::thread([&latch, wait_set] {
    int sig = 0;
    while (sigwait(&wait_set, &sig) != 0) {
    }
    latch.Trigger();
  }).detach();

  latch.Wait();
  GetClock().RequestStop();
  std::mutex mu;
  std::condition_variable cv;
  bool stopped = false;
  std::thread([&] {
    server.Shutdown(std::chrono::system_clock::now() + kShutdownGrace);
    std::lock_guard<std::mutex> lock(mu);
    stopped = true;
    cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(mu);
  cv.wait_for(lock, kShutdownGrace * 2, [&] { return stopped; });
}

[[noreturn]] void Exit(SocketDir* dir, int status) {
  if (dir != nullptr) dir->Remove();
  std::fflush(stdout);
  std::fflush(stderr);
  // gRPC's threads are still about; running static destructors under them
  // would only add ways to crash on the way out.
  std::_Exit(status);
}

}  // namespace

int ServeServices(std::function<std::vector<std::unique_ptr<grpc::Service>>()> make_services,
                  int argc, char** argv, ServeSettings settings) {
  const bool debug = HasFlag(argc, argv, "--debug");
  PrepareForCrashes({.core_dumps = !settings.core_dumps_variable.empty() &&
                                   Env(std::string(settings.core_dumps_variable).c_str()) == "1",
                     .debugger = debug});
  if (!debug && Env(std::string(kMagicCookieKey).c_str()) != kMagicCookieValue) {
    std::fputs(kNotice, stderr);
    return 1;
  }

  const sigset_t wait_set = BlockStopSignals(debug);
  gpr_set_log_function(GrpcLogToStderr);

  const std::set<int> offered = ParseProtocolVersions(Env("PLUGIN_PROTOCOL_VERSIONS"));
  if (!offered.empty() && !offered.contains(kAppProtocolVersion)) {
    LogLine(absl::StrCat("[WARN] host offers protocol versions ", absl::StrJoin(offered, ","),
                         "; this plug-in speaks only ", kAppProtocolVersion));
  }

  const std::string client_cert = debug ? "" : Env("PLUGIN_CLIENT_CERT");
  // Making the key and certificate sets up most of OpenSSL (its random
  // generator, its encoders), a few milliseconds before the handshake line;
  // they are made on a thread of their own while this one reads the host's
  // certificate (OpenSSL's decoders) and prepares gRPC and the services.
  std::future<std::expected<ServerCert, std::string>> server_cert;
  if (!client_cert.empty()) server_cert = std::async(std::launch::async, GenerateServerCert);

  auto dir = SocketDir::Create(Env("PLUGIN_UNIX_SOCKET_DIR"), Env("PLUGIN_UNIX_SOCKET_GROUP"));
  if (!dir.has_value()) {
    LogLine(absl::StrCat("[ERROR] ", dir.error()));
    return 1;
  }

  std::optional<std::string> host_der;
  if (!client_cert.empty()) {
    auto der = PemToDer(client_cert);
    if (!der.has_value()) {
      LogLine(absl::StrCat("[ERROR] PLUGIN_CLIENT_CERT: ", der.error()));
      Exit(&*dir, 1);
    }
    host_der = *std::move(der);
  }

  ShutdownLatch latch;
  ControllerService controller(&latch);
  StdioService stdio;
  HealthService health;
  std::vector<std::unique_ptr<grpc::Service>> services = make_services();

  grpc_init();  // what the builder and the credentials would start anyway
  grpc::ServerBuilder builder;
  ConfigureBuilder(builder, {&controller, &stdio, &health}, services);

  std::string cert_b64;
  std::shared_ptr<grpc::ServerCredentials> creds =
      ListenerCredentials(client_cert, std::move(host_der), server_cert, &cert_b64);
  if (creds == nullptr) Exit(&*dir, 1);
  builder.AddListeningPort("unix:" + dir->socket_path(), creds);
  std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
  if (server == nullptr) {
    LogLine(absl::StrCat("[ERROR] cannot listen on ", dir->socket_path()));
    Exit(&*dir, 1);
  }
  dir->FixSocketMode();

  Announce(debug, argc > 0 ? argv[0] : "", *dir, cert_b64);
  ServeUntilShutdown(*server, latch, wait_set);
  Exit(&*dir, 0);
}

}  // namespace tfplugin::server
