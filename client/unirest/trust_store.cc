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

namespace unirest {
namespace {

using apihelper::Fail;
using apihelper::Result;

// libcurl's built-in CA file and directory, asked once.
struct SystemRoots {
  std::string bundle;
  std::string directory;
};

const SystemRoots& System() {
  static const SystemRoots* const roots = [] {
    auto* found = new SystemRoots();
    const Result<CurlLibrary>& loaded = Curl();
    if (!loaded) return found;
    const CurlLibrary& curl = *loaded;
    if (CURL* easy = curl.easy_init()) {
      char* text = nullptr;
      if (curl.easy_getinfo(easy, CURLINFO_CAINFO, &text) == CURLE_OK && text != nullptr)
        found->bundle = text;
      text = nullptr;
      if (curl.easy_getinfo(easy, CURLINFO_CAPATH, &text) == CURLE_OK && text != nullptr)
        found->directory = text;
      curl.easy_cleanup(easy);
    }
    return found;
  }();
  return *roots;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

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

TrustSources CurrentTrustSources() {
  const SystemRoots& system = System();
  return {system.bundle, system.directory, Env("SSL_CERT_FILE"), Env("SSL_CERT_DIR")};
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
  for (const std::string* file : {&sources.bundle, &sources.cert_file}) {
    if (file->empty() || failure) continue;
    if (curl.X509_STORE_load_file(raw, file->c_str()) != 1) {
      failure = "cannot load trusted certificates from " + *file + ": " + WhyNotLoaded(*file);
    }
  }
  if (!failure) {
    if (!sources.directory.empty()) curl.X509_STORE_load_path(raw, sources.directory.c_str());
    std::string_view rest(sources.cert_dirs);
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string dir(rest.substr(0, colon));
      if (!dir.empty()) curl.X509_STORE_load_path(raw, dir.c_str());
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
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
