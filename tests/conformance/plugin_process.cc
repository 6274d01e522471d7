/*
 * Runs a plug-in binary as a child process and plays the host's side of its start-up, from
 * environment to gRPC channel. Start forks the child and leaves two threads copying its stdout and
 * stderr into out_ and err_, both guarded by mu_. ReadHandshakeLine polls out_ for the first line,
 * ParseHandshake splits it, and Connect builds a channel from the address and certificate it
 * carries. Alive and WaitExit both reap the child and share exit_status_, since waitpid yields a
 * status once. The OpenSSL helpers make the host's certificate and convert the plug-in's into PEM.
 */
#include "tests/conformance/plugin_process.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace conformance {
namespace {

constexpr char kCookie[] = "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";

// Copies the bytes out, because BIO_get_mem_data only lends a pointer into the BIO's own buffer.
// The result therefore outlives the BIO_free that follows in the callers.
std::string BioText(BIO* b) {
  char* data = nullptr;
  long n = BIO_get_mem_data(b, &data);
  return std::string(data, static_cast<size_t>(n));
}

// Builds one extension from its text form and appends it to `cert`. X509_add_ext stores a copy, so
// the local extension is freed here. Must run before the certificate is signed, as the signature
// covers the extensions.
void Ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace

// Makes a fresh P-521 key and a CA certificate for localhost, self-signed when `issuer` is null
// and otherwise signed with the issuer's key. Both come back as PEM, the private key unencrypted.
KeyAndCert MakeHostCert(const KeyAndCert* issuer) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-521");
  X509* cert = X509_new();
  X509_set_version(cert, X509_VERSION_3);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the DER integer positive, and setting the lowest bit keeps the
  // first byte nonzero, so the serial is 16 bytes long whatever was drawn: 0x80 becomes 0x01, 0xf0
  // becomes 0x71.
  serial[0] = (serial[0] & 0x7f) | 1;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  // Starting 30 seconds in the past tolerates a small clock difference. The end lies 262980 hours
  // ahead, which is 30 years of 365.25 days.
  X509_gmtime_adj(X509_getm_notBefore(cert), -30);
  X509_gmtime_adj(X509_getm_notAfter(cert), 262980L * 3600);
  X509_NAME* name = X509_get_subject_name(cert);
  // A certificate issued by another one needs a subject of its own: with the
  // issuer's subject it would pass for self-signed, and chain verification
  // would refuse it for a signature that its own key did not make.
  const char* organization = issuer != nullptr ? "Host-signed" : "Host";
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(organization), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_pubkey(cert, key);

  // Self-signed by default: these alias `cert` and `key`. With an issuer they become separately
  // owned objects, which is why the frees below are conditional; freeing the aliases too would be
  // a double free.
  X509* issuer_cert = cert;
  EVP_PKEY* issuer_key = key;
  if (issuer != nullptr) {
    BIO* cb = BIO_new_mem_buf(issuer->cert_pem.data(), static_cast<int>(issuer->cert_pem.size()));
    BIO* kb = BIO_new_mem_buf(issuer->key_pem.data(), static_cast<int>(issuer->key_pem.size()));
    issuer_cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
    issuer_key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
    BIO_free(cb);
    BIO_free(kb);
  }
  X509_set_issuer_name(cert, X509_get_subject_name(issuer_cert));
  Ext(cert, issuer_cert, NID_basic_constraints, "critical,CA:TRUE");
  Ext(cert, issuer_cert, NID_key_usage,
      "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign");
  Ext(cert, issuer_cert, NID_ext_key_usage, "clientAuth,serverAuth");
  Ext(cert, issuer_cert, NID_subject_alt_name, "DNS:localhost");
  // Signing comes last, since a change to names, dates, key or extensions after this point would
  // invalidate the signature.
  X509_sign(cert, issuer_key, EVP_sha512());

  BIO* kb = BIO_new(BIO_s_mem());
  BIO* cb = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(kb, key, nullptr, nullptr, 0, nullptr, nullptr);
  PEM_write_bio_X509(cb, cert);
  KeyAndCert out{BioText(kb), BioText(cb)};
  BIO_free(kb);
  BIO_free(cb);
  if (issuer != nullptr) {
    X509_free(issuer_cert);
    EVP_PKEY_free(issuer_key);
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  return out;
}

// Decodes standard base64 without padding; a '=' is refused like any other character outside the
// alphabet. Empty input gives an empty string.
std::optional<std::string> DecodeBase64RawStd(const std::string& s) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // A single leftover character carries 6 bits, too few for a byte, so no valid encoding has this
  // length.
  if (s.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    size_t v = kAlphabet.find(c);
    if (v == std::string::npos) return std::nullopt;
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    // For "TWE" (19, 22, 4), the second character brings 12 bits: the upper 8 give 'M' and 4 stay.
    // The third makes 10 bits, giving 'a', and the last 2 are dropped. Older bits left in `acc` do
    // no harm, as the mask keeps only the byte wanted.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(acc >> bits & 0xff);
    }
  }
  return out;
}

std::string DerToPem(const std::string& der) {
  // d2i_X509 advances the pointer it is given, so it gets a local one. Bytes that do not parse as
  // a certificate give an empty string.
  auto* p = reinterpret_cast<const unsigned char*>(der.data());
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (x == nullptr) return "";
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  std::string pem = BioText(b);
  BIO_free(b);
  X509_free(x);
  return pem;
}

// Splits at each '|' and keeps empty fields: "1|5|" gives "1", "5" and "". An empty line gives one
// empty field, so `fields` is never empty.
Handshake ParseHandshake(const std::string& line) {
  Handshake hs;
  std::string trimmed = line;
  while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' ')) trimmed.pop_back();
  size_t start = 0;
  while (true) {
    size_t bar = trimmed.find('|', start);
    hs.fields.push_back(trimmed.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return hs;
}

std::unique_ptr<PluginProcess> PluginProcess::Start(const std::string& binary,
                                                    const LaunchOptions& opts) {
  std::unique_ptr<PluginProcess> p(new PluginProcess());
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Values inherited from the harness's own environment must not reach the plug-in, or a launch
  // without cookie or client certificate would still carry one.
  env.erase("TF_PLUGIN_MAGIC_COOKIE");
  env.erase("PLUGIN_CLIENT_CERT");
  if (opts.with_cookie) env["TF_PLUGIN_MAGIC_COOKIE"] = kCookie;
  env["PLUGIN_PROTOCOL_VERSIONS"] = "5,6";
  env["PLUGIN_MIN_PORT"] = "10000";
  env["PLUGIN_MAX_PORT"] = "25000";
  if (opts.with_client_cert) {
    p->client_cert_ = MakeHostCert();
    env["PLUGIN_CLIENT_CERT"] = p->client_cert_.cert_pem;
  }
  // Applied last, so a test can override any variable set above.
  for (const auto& [k, v] : opts.extra_env) env[k] = v;

  std::vector<std::string> env_strs;
  for (const auto& [k, v] : env) env_strs.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers refer into env_strs, which must not grow from here on. Both arrays are built
  // before the fork so that the child need not allocate memory, which is unsafe after forking a
  // process with several threads.
  for (auto& s : env_strs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strs = {binary};
  for (const auto& a : opts.args) arg_strs.push_back(a);
  std::vector<char*> argv;
  for (auto& s : arg_strs) argv.push_back(s.data());
  argv.push_back(nullptr);

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these ends out of other programs the harness starts, where an open write
  // end would hold back end of file. The dup2 copies in the child do not inherit the flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) return nullptr;
  p->launched_at_ = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // A test harness may ignore SIGINT and SIGQUIT itself (a background job
    // of a shell does); the plug-in starts with the default dispositions as
    // under an interactive shell.
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGQUIT, SIG_DFL);
    // Happens before execve, so a relative `binary` is looked up from the new directory. Exit code
    // 126 marks a failed chdir, 127 a failed execve.
    if (!opts.working_dir.empty() && ::chdir(opts.working_dir.c_str()) != 0) ::_exit(126);
    if (opts.allow_core_files) {
      struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
      if (::setrlimit(RLIMIT_CORE, &unlimited) != 0) {
        ::getrlimit(RLIMIT_CORE, &unlimited);
        // Raising the hard limit needs privilege; without it, the soft limit goes up to the
        // existing hard one.
        unlimited.rlim_cur = unlimited.rlim_max;
        ::setrlimit(RLIMIT_CORE, &unlimited);
      }
    }
    // The signal mask survives execve, so signals blocked in the harness's calling thread would
    // stay blocked in the plug-in.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  p->pid_ = pid;
  p->stdout_fd_ = out_pipe[0];
  p->stderr_fd_ = err_pipe[0];
  // The threads hold the raw pointer, which stays valid when the unique_ptr moves; the destructor
  // joins them before the object goes. Reading continuously also keeps the plug-in from blocking
  // on a full pipe.
  p->out_thread_ = std::thread([raw = p.get()] { raw->Drain(raw->stdout_fd_, &raw->out_); });
  p->err_thread_ = std::thread([raw = p.get()] { raw->Drain(raw->stderr_fd_, &raw->err_); });
  return p;
}

void PluginProcess::Drain(int fd, std::string* sink) {
  char buf[4096];
  ssize_t n;
  // Runs until end of file or a read error. The lock is taken only for the append, so a blocking
  // read does not hold up the threads that look at the text.
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
    std::lock_guard<std::mutex> lock(mu_);
    sink->append(buf, static_cast<size_t>(n));
  }
}

// Kills a child that is still running so that its pipe ends close and the drain threads can
// finish. They are joined before the descriptors they read from are closed.
PluginProcess::~PluginProcess() {
  if (Alive()) {
    ::kill(pid_, SIGKILL);
    WaitExit(std::chrono::seconds(5));
  }
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
  ::close(stdout_fd_);
  ::close(stderr_fd_);
}

std::expected<std::string, std::string> PluginProcess::ReadHandshakeLine(
    std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      size_t nl = out_.find('\n');
      if (nl != std::string::npos) {
        // The line stays in out_, so Stdout() still returns it; only the position after its
        // newline is noted.
        out_consumed_ = nl + 1;
        return out_.substr(0, nl);
      }
    }
    // Checked outside the block above because Stderr() locks mu_ itself, and locking a std::mutex
    // twice in one thread would deadlock.
    if (!Alive())
      return std::unexpected("plug-in exited before the handshake; stderr: " + Stderr());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::unexpected("no handshake line in time");
}

// Polls until the child ends, looking at least once even with a zero timeout. Returns nullopt if
// it is still running at the deadline.
std::optional<int> PluginProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (exit_status_) return exit_status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // An ordinary exit gives its code, 0 to 255, and death by a signal the negated signal
      // number, so SIGKILL reads as -9.
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return exit_status_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Also reaps a child that has ended and keeps its status for WaitExit, which could not obtain it
// from waitpid again.
bool PluginProcess::Alive() {
  if (exit_status_) return false;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return false;
  }
  return true;
}

void PluginProcess::Signal(int sig) { ::kill(pid_, sig); }

// Blocks until both streams reach end of file, after which Stdout() and Stderr() are complete.
// Call it once the plug-in has exited or is about to, as there is no timeout.
void PluginProcess::JoinOutput() {
  if (out_thread_.joinable()) out_thread_.join();
  if (err_thread_.joinable()) err_thread_.join();
}

std::string PluginProcess::Stderr() {
  std::lock_guard<std::mutex> lock(mu_);
  return err_;
}

std::string PluginProcess::Stdout() {
  std::lock_guard<std::mutex> lock(mu_);
  return out_;
}

// Waits for at least `count` occurrences in everything written since the launch, not since an
// earlier call. Matches may overlap: "aa" occurs twice in "aaa".
bool PluginProcess::WaitForStderr(const std::string& needle, int count,
                                  std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      int n = 0;
      for (size_t pos = err_.find(needle); pos != std::string::npos;
           pos = err_.find(needle, pos + 1))
        ++n;
      if (n >= count) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::shared_ptr<grpc::Channel> PluginProcess::Connect(const Handshake& hs,
                                                      const KeyAndCert* client) {
  grpc::ChannelArguments args;
  // 256 MiB, well above gRPC's default limit of 4 MB for received messages.
  args.SetMaxReceiveMessageSize(256 << 20);
  const std::string target = "unix:" + hs.Address();
  // A handshake without a certificate means a plaintext channel, and `client` is then ignored.
  if (hs.CertB64().empty()) {
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), args);
  }
  grpc::SslCredentialsOptions ssl;
  auto der = DecodeBase64RawStd(hs.CertB64());
  // The certificate from the handshake serves as the root, so the plug-in's self-made one can be
  // verified without a public authority.
  ssl.pem_root_certs = der ? DerToPem(*der) : "";
  if (client != nullptr) {
    ssl.pem_private_key = client->key_pem;
    ssl.pem_cert_chain = client->cert_pem;
  }
  // The target is a socket path, which no certificate names, so the name check is made against
  // localhost instead.
  args.SetSslTargetNameOverride("localhost");
  return grpc::CreateCustomChannel(target, grpc::SslCredentials(ssl), args);
}

}  // namespace conformance
