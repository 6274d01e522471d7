// trelvane-sim as a library: the HTTPS server on a loopback address (nothing
// else is accepted, since the admin endpoints under /simulator/ take no
// credentials), the API through the router, fault rules and the request log.
// Tests start it in process; main.cc wraps it in a command line.
#ifndef SIMULATOR_SERVER_H_
#define SIMULATOR_SERVER_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "simulator/faults.h"
#include "simulator/request_log.h"
#include "simulator/router.h"
#include "simulator/state.h"
#include "simulator/tls.h"

namespace httplib {
class Request;
class Response;
}  // namespace httplib

namespace simulator {

struct Options {
  // Loopback address to listen on (127.0.0.0/8 or ::1); anything else is
  // refused, because the admin endpoints take no credentials.
  std::string address = "127.0.0.1";
  int port = 443;
  // Seed text; empty means the built-in default seed.
  std::string seed_text;
  // PEM files of the server certificate and key; empty means a throwaway CA
  // and certificate made at start.
  std::string cert_file;
  std::string key_file;
  // File to append the request log to as JSON lines; empty means none.
  std::string request_log_file;
  // Keep tokens and secret body members in the request log instead of
  // redacting them (for tests that must see exactly what was sent).
  bool log_secrets = false;
  int threads = 64;
};

// A simulated cluster serving the management API over HTTPS, plus the admin
// endpoints under /simulator/. Start binds and serves on a background thread
// pool; Stop (or the destructor) stops accepting, releases stalled and
// delayed requests and joins.
//
// Start ignores SIGPIPE for the process: answers written to a connection the
// client has closed must not kill the server.
class Simulator {
 public:
  explicit Simulator(Options options);
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  // Loads the seed, makes or reads the certificate, binds and starts serving.
  // Returns an error text (the address is taken, the seed is invalid, ...).
  std::optional<std::string> Start();
  void Stop();

  // PEM of the CA that signs the server's certificate: hand it to clients
  // through SSL_CERT_FILE.
  const std::string& ca_pem() const { return tls_.ca_pem; }
  // "https://ADDR" (with ":PORT" unless the port is 443).
  std::string url() const;

  ClusterState& state() { return state_; }
  FaultSet& faults() { return faults_; }
  RequestLog& requests() { return log_; }

 private:
  class Server;
  void Handle(const httplib::Request& req, httplib::Response& res);
  ApiAnswer ServeAdmin(std::string_view method, const Target& target, std::string_view body);
  std::optional<std::string> LoadState(const bjson::value& seed);

  Options options_;
  bjson::value seed_;  // what Start loaded, for POST /simulator/reset
  TlsMaterial tls_;
  ClusterState state_;
  FaultSet faults_;
  RequestLog log_;
  Router router_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  std::atomic<bool> stopped_{false};
};

// True for 127.0.0.0/8 and ::1.
bool IsLoopback(const std::string& address);

}  // namespace simulator

#endif  // SIMULATOR_SERVER_H_
