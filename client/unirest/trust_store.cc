#include "unirest/trust_store.h"

#include <openssl/x509_vfy.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "absl/strings/str_split.h"

namespace unirest {
namespace {

using apihelper::Fail;
using apihelper::Result;

// Why `file` gave no certificates, told without its contents.
std::string WhyNotLoaded(const std::string& file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || access(file.c_str(), R_OK) != 0) {
    return std::generic_category().message(errno);
  }
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  return "it holds no certificate in PEM form";
}

std::atomic<int64_t> builds{0};

// The shared store with the sources it was built from.
struct Shared {
  std::mutex mu;
  TrustSources sources;
  std::optional<Result<TrustStorePtr>> built;
};

}  // namespace

TrustStore::~TrustStore() { Curl()->X509_STORE_free(store_); }

TrustSources ChooseTrustSources(const char* cert_file, const char* cert_dirs,
                                const SystemRoots& system) {
  const std::string file = cert_file != nullptr ? cert_file : "";
  const std::string dirs = cert_dirs != nullptr ? cert_dirs : "";
  TrustSources sources;
  if (!dirs.empty()) {
    sources.directories = absl::StrSplit(dirs, ':', absl::SkipEmpty());
  } else if (!system.directory.empty()) {
    sources.directories = {system.directory};
  }
  if (!file.empty()) {
    sources.file = file;
  } else if (!dirs.empty() || system.directory.empty()) {
    // The system's bundle stands for its roots where its directory does not.
    sources.file = system.bundle;
  }
  return sources;
}

TrustSources CurrentTrustSources() {
  static const SystemRoots* const system = new SystemRoots(FindSystemRoots());
  return ChooseTrustSources(std::getenv("SSL_CERT_FILE"), std::getenv("SSL_CERT_DIR"), *system);
}

Result<TrustStorePtr> BuildTrustStore(const TrustSources& sources) {
  const Result<CurlLibrary>& loaded = Curl();
  if (!loaded) return std::unexpected(loaded.error());
  const CurlLibrary& curl = *loaded;
  builds.fetch_add(1, std::memory_order_relaxed);
  X509_STORE* raw = curl.X509_STORE_new();
  if (raw == nullptr) return Fail("cannot create a store of trusted certificates");
  auto store = std::make_shared<const TrustStore>(raw);
  // libcurl sets the same flags on the store it makes for a verified
  // connection; verification behaves as it did with libcurl's own store.
  curl.X509_STORE_set_flags(raw, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);

  std::optional<std::string> failure;
  if (!sources.file.empty() && curl.X509_STORE_load_file(raw, sources.file.c_str()) != 1) {
    failure =
        "cannot load trusted certificates from " + sources.file + ": " + WhyNotLoaded(sources.file);
  }
  if (!failure) {
    // Each adds a look-up that reads the file of a wanted issuer when a chain
    // is checked, and keeps what it read in the store.
    for (const std::string& dir : sources.directories) {
      curl.X509_STORE_load_path(raw, dir.c_str());
    }
  }
  // Keep the trace of a failed load out of libcurl's report of a later,
  // unrelated TLS failure on this thread.
  curl.ERR_clear_error();
  if (failure) return Fail(*std::move(failure));
  return store;
}

int64_t TrustStoreBuilds() { return builds.load(std::memory_order_relaxed); }

Result<TrustStorePtr> SharedTrustStore() {
  // Never destroyed: requests on other threads may still run at exit.
  static Shared* const shared = new Shared();
  TrustSources now = CurrentTrustSources();
  std::lock_guard<std::mutex> lock(shared->mu);
  if (!shared->built || shared->sources != now) {
    shared->built = BuildTrustStore(now);
    shared->sources = std::move(now);
  }
  return *shared->built;
}

}  // namespace unirest
