// Starts a plug-in binary the way the host does and connects to it: the
// environment and pipes of a real launch, a fresh client certificate, the
// handshake line and a gRPC channel over the unix socket with mutual TLS.
#ifndef TRELVANE_TESTS_CONFORMANCE_PLUGIN_PROCESS_H_
#define TRELVANE_TESTS_CONFORMANCE_PLUGIN_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <grpcpp/grpcpp.h>

namespace conformance {

// A certificate with its key, as PEM.
struct KeyAndCert {
  std::string key_pem;
  std::string cert_pem;
};

// The host's client certificate profile: ECDSA P-521, SHA-512, O and CN
// localhost, SAN DNS:localhost, CA:TRUE, key usage digitalSignature,
// keyEncipherment, keyAgreement, keyCertSign, EKU clientAuth+serverAuth,
// valid from 30 s ago. With `issuer` the certificate is signed by that key
// and certificate instead of by itself, and its subject is O=Host-signed, so
// that a peer verifying chains finds the issuer and accepts the chain.
KeyAndCert MakeHostCert(const KeyAndCert* issuer = nullptr);

// The fields of a handshake line.
struct Handshake {
  std::vector<std::string> fields;
  std::string Network() const { return fields.size() > 2 ? fields[2] : ""; }
  std::string Address() const { return fields.size() > 3 ? fields[3] : ""; }
  std::string CertB64() const { return fields.size() > 5 ? fields[5] : ""; }
};

// Standard base64 without padding to bytes; nullopt on a bad character or a
// padding sign.
std::optional<std::string> DecodeBase64RawStd(const std::string& s);
// DER to PEM.
std::string DerToPem(const std::string& der);

struct LaunchOptions {
  bool with_cookie = true;
  bool with_client_cert = true;
  std::vector<std::string> args;
  std::map<std::string, std::string> extra_env;
  // The directory the plug-in starts in (empty: this process's), as the
  // host starts it in the Terraform working directory.
  std::string working_dir;
  // Starts the plug-in with core files allowed (ulimit -c unlimited, or as
  // far as the hard limit lets an ordinary user go).
  bool allow_core_files = false;
};

class PluginProcess {
 public:
  // Starts `binary`. Reads the handshake line with a deadline (not for
  // runs that are expected to exit at once).
  static std::unique_ptr<PluginProcess> Start(const std::string& binary, const LaunchOptions& opts);
  ~PluginProcess();

  pid_t pid() const { return pid_; }
  // When the process was forked.
  std::chrono::steady_clock::time_point launched_at() const { return launched_at_; }
  const KeyAndCert& client_cert() const { return client_cert_; }

  // The first stdout line, without its newline, or an error on timeout/EOF.
  std::expected<std::string, std::string> ReadHandshakeLine(std::chrono::milliseconds timeout);
  // Waits for the process to end; its exit status (or -signal), nullopt on
  // timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  bool Alive();
  void Signal(int sig);

  // Everything written to stderr / stdout so far (both are drained on
  // threads so the plug-in never blocks on a full pipe).
  std::string Stderr();
  std::string Stdout();
  // After the process ended: waits until both pipes reached end of file, so
  // that Stdout and Stderr hold everything it wrote.
  void JoinOutput();
  // Waits until stderr holds `needle` at least `count` times.
  bool WaitForStderr(const std::string& needle, int count, std::chrono::milliseconds timeout);

  // A channel to the plug-in named in `hs`, presenting `client` (nullptr: no
  // certificate; plaintext when the handshake carries no certificate).
  std::shared_ptr<grpc::Channel> Connect(const Handshake& hs, const KeyAndCert* client);

 private:
  PluginProcess() = default;
  void Drain(int fd, std::string* sink);

  pid_t pid_ = -1;
  std::chrono::steady_clock::time_point launched_at_;
  int stdout_fd_ = -1;
  int stderr_fd_ = -1;
  KeyAndCert client_cert_;
  std::mutex mu_;
  std::string out_;
  std::string err_;
  size_t out_consumed_ = 0;
  std::thread out_thread_;
  std::thread err_thread_;
  std::optional<int> exit_status_;
};

Handshake ParseHandshake(const std::string& line);

}  // namespace conformance

#endif  // TRELVANE_TESTS_CONFORMANCE_PLUGIN_PROCESS_H_
