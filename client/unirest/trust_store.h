// The roots that server certificates are checked against, parsed once and
// shared read-only by the TLS context of every request.
//
// Parsing the system CA bundle takes OpenSSL tens of milliseconds, several
// times the cost of a whole TLS exchange on a near network, and every
// callback makes at least two requests. So the store is built on first use
// and kept: each request still makes its own connection and handshake, and
// only hands the same store to its own TLS context.
//
//   Result<TrustStorePtr> roots = SharedTrustStore();
//   if (!roots) return std::unexpected(roots.error());
//   ... CURLOPT_SSL_CTX_FUNCTION: curl.SSL_CTX_set1_cert_store(ctx, (*roots)->get()) ...
//
// Thread-safe. The objects are those of the OpenSSL that the loaded libcurl
// uses (see curl_library.h), so they may only go to libcurl's TLS contexts.
#ifndef TRELVANE_UNIREST_TRUST_STORE_H_
#define TRELVANE_UNIREST_TRUST_STORE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "apihelper/error.h"
#include "unirest/curl_library.h"

namespace unirest {

// Where trusted roots come from, in load order. Empty members are skipped.
struct TrustSources {
  std::string bundle;     // the system's CA file (libcurl's built-in CAINFO)
  std::string directory;  // the system's hashed CA directory (libcurl's CAPATH)
  std::string cert_file;  // SSL_CERT_FILE
  std::string cert_dirs;  // SSL_CERT_DIR: hashed directories separated by ':'

  friend bool operator==(const TrustSources&, const TrustSources&) = default;
};

// The system store of the loaded libcurl plus SSL_CERT_FILE and SSL_CERT_DIR
// as the environment holds them now. Loads libcurl (see Curl()); without it
// the system store is empty.
TrustSources CurrentTrustSources();

// A built store; holds one reference to its X509_STORE.
class TrustStore {
 public:
  explicit TrustStore(X509_STORE* store) : store_(store) {}
  ~TrustStore();
  TrustStore(const TrustStore&) = delete;
  TrustStore& operator=(const TrustStore&) = delete;

  // Read-only from here on: a TLS context takes its own reference
  // (SSL_CTX_set1_cert_store) and only verifies against it.
  X509_STORE* get() const { return store_; }

 private:
  X509_STORE* store_;
};
using TrustStorePtr = std::shared_ptr<const TrustStore>;

// Builds a store from `sources`: each file is read and parsed now and must
// hold at least one certificate; directories are searched by subject hash
// while certificates are checked, so one that does not exist only adds no
// roots. The store trusts any certificate in it as an anchor, also an
// intermediate one, and prefers its own copies over those a server sends.
// Fails with "cannot load trusted certificates from <file>: <reason>"; the
// reason never quotes the file's contents. Loads libcurl, and fails with
// its error when it cannot be loaded.
apihelper::Result<TrustStorePtr> BuildTrustStore(const TrustSources& sources);

// How many times this process has built a store (BuildTrustStore calls,
// failed ones included).
int64_t TrustStoreBuilds();

// The process's store for CurrentTrustSources(): built by the first call,
// while concurrent first calls wait for it, and handed to every later call,
// a failure included, so a bad file fails every request that needs it with
// the same error and is not parsed again. The environment is looked at on
// every call and the store built anew only when it names other sources
// than the store was built from, which a running provider never does; tests
// in one process may point SSL_CERT_FILE elsewhere between their cases.
apihelper::Result<TrustStorePtr> SharedTrustStore();

}  // namespace unirest

#endif  // TRELVANE_UNIREST_TRUST_STORE_H_
