// The roots that server certificates are checked against, parsed once and
// shared read-only by the TLS context of every request.
//
// Parsing the system CA bundle takes OpenSSL tens of milliseconds, several
// times the cost of a whole TLS exchange on a near network. So the system's
// roots are found through its hashed directory where it has one, which reads
// one file for the issuer a server's chain needs when the chain is checked,
// and the store is built on first use and kept: each request still makes its
// own connection and handshake, and only hands the same store to its own TLS
// context, which keeps the roots looked up so far.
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
#include <vector>

#include "apihelper/error.h"
#include "unirest/curl_library.h"
#include "unirest/system_roots.h"

namespace unirest {

// Where the trusted roots of a store come from.
struct TrustSources {
  // Read whole when the store is built; must hold at least one certificate.
  std::string file;
  // Searched by subject hash while a chain is checked: only the files of the
  // issuers a server's chain names are ever read.
  std::vector<std::string> directories;

  friend bool operator==(const TrustSources&, const TrustSources&) = default;
};

// The environment's rule, the one OpenSSL and Go follow: SSL_CERT_FILE names
// the file to trust instead of the system's bundle, SSL_CERT_DIR the
// directories (separated by ':') instead of the system's hashed directory;
// either one replaces only its own half of the system's roots. Unset and
// empty variables mean the same. The system's bundle and hashed directory
// hold the same roots, so where both halves are the system's and the
// directory exists, only the directory is used and the bundle is never read.
TrustSources ChooseTrustSources(const char* cert_file, const char* cert_dirs,
                                const SystemRoots& system);

// ChooseTrustSources for the environment as it is now and the system's roots
// (FindSystemRoots), looked for once per process.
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

// Builds a store from `sources`: the file is read and parsed now and must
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
