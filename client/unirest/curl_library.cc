#include "unirest/curl_library.h"

#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace unirest {
namespace {

// Each pointer has the type of the function it is resolved to (the headers
// only declare them; nothing here links against either library).
template <typename Field, typename Function>
constexpr bool kSameType = std::is_same_v<Field, Function>;
static_assert(kSameType<decltype(CurlLibrary::global_init), decltype(&::curl_global_init)>);
static_assert(kSameType<decltype(CurlLibrary::easy_init), decltype(&::curl_easy_init)>);
static_assert(kSameType<decltype(CurlLibrary::easy_cleanup), decltype(&::curl_easy_cleanup)>);
static_assert(kSameType<decltype(CurlLibrary::easy_setopt), decltype(&::curl_easy_setopt)>);
static_assert(kSameType<decltype(CurlLibrary::easy_getinfo), decltype(&::curl_easy_getinfo)>);
static_assert(kSameType<decltype(CurlLibrary::easy_strerror), decltype(&::curl_easy_strerror)>);
static_assert(kSameType<decltype(CurlLibrary::multi_init), decltype(&::curl_multi_init)>);
static_assert(kSameType<decltype(CurlLibrary::multi_cleanup), decltype(&::curl_multi_cleanup)>);
static_assert(
    kSameType<decltype(CurlLibrary::multi_add_handle), decltype(&::curl_multi_add_handle)>);
static_assert(
    kSameType<decltype(CurlLibrary::multi_remove_handle), decltype(&::curl_multi_remove_handle)>);
static_assert(kSameType<decltype(CurlLibrary::multi_perform), decltype(&::curl_multi_perform)>);
static_assert(kSameType<decltype(CurlLibrary::multi_poll), decltype(&::curl_multi_poll)>);
static_assert(kSameType<decltype(CurlLibrary::multi_info_read), decltype(&::curl_multi_info_read)>);
static_assert(kSameType<decltype(CurlLibrary::multi_strerror), decltype(&::curl_multi_strerror)>);
static_assert(kSameType<decltype(CurlLibrary::slist_append), decltype(&::curl_slist_append)>);
static_assert(kSameType<decltype(CurlLibrary::slist_free_all), decltype(&::curl_slist_free_all)>);
static_assert(kSameType<decltype(CurlLibrary::url), decltype(&::curl_url)>);
static_assert(kSameType<decltype(CurlLibrary::url_cleanup), decltype(&::curl_url_cleanup)>);
static_assert(kSameType<decltype(CurlLibrary::url_set), decltype(&::curl_url_set)>);
static_assert(kSameType<decltype(CurlLibrary::url_get), decltype(&::curl_url_get)>);
static_assert(kSameType<decltype(CurlLibrary::url_strerror), decltype(&::curl_url_strerror)>);
static_assert(kSameType<decltype(CurlLibrary::free), decltype(&::curl_free)>);
static_assert(kSameType<decltype(CurlLibrary::X509_STORE_new), decltype(&::X509_STORE_new)>);
static_assert(kSameType<decltype(CurlLibrary::X509_STORE_free), decltype(&::X509_STORE_free)>);
static_assert(
    kSameType<decltype(CurlLibrary::X509_STORE_set_flags), decltype(&::X509_STORE_set_flags)>);
static_assert(
    kSameType<decltype(CurlLibrary::X509_STORE_load_file), decltype(&::X509_STORE_load_file)>);
static_assert(
    kSameType<decltype(CurlLibrary::X509_STORE_load_path), decltype(&::X509_STORE_load_path)>);
static_assert(kSameType<decltype(CurlLibrary::SSL_CTX_set1_cert_store),
                        decltype(&::SSL_CTX_set1_cert_store)>);
static_assert(kSameType<decltype(CurlLibrary::ERR_clear_error), decltype(&::ERR_clear_error)>);

// Resolves `name` in `handle` (the library and the libraries it needs) into
// `*fn`; false with `*why` set when it is missing.
template <typename Fn>
bool Resolve(void* handle, const char* name, Fn* fn, std::string* why) {
  dlerror();
  void* address = dlsym(handle, name);
  if (address == nullptr) {
    const char* reason = dlerror();
    *why = reason != nullptr ? reason : std::string("undefined symbol: ") + name;
    return false;
  }
  *fn = reinterpret_cast<Fn>(address);
  return true;
}

}  // namespace

apihelper::Result<CurlLibrary> LoadCurlLibrary(const char* library) {
  const std::string prefix = std::string("cannot load ") + library + ": ";
  dlerror();
  // RTLD_NOW: a library missing a symbol fails here, not in the middle of a
  // request.
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    return apihelper::Fail(prefix + (reason != nullptr ? reason : "unknown error"));
  }
  CurlLibrary lib{};
  std::string why;
  const bool ok = Resolve(handle, "curl_global_init", &lib.global_init, &why) &&
                  Resolve(handle, "curl_easy_init", &lib.easy_init, &why) &&
                  Resolve(handle, "curl_easy_cleanup", &lib.easy_cleanup, &why) &&
                  Resolve(handle, "curl_easy_setopt", &lib.easy_setopt, &why) &&
                  Resolve(handle, "curl_easy_getinfo", &lib.easy_getinfo, &why) &&
                  Resolve(handle, "curl_easy_strerror", &lib.easy_strerror, &why) &&
                  Resolve(handle, "curl_multi_init", &lib.multi_init, &why) &&
                  Resolve(handle, "curl_multi_cleanup", &lib.multi_cleanup, &why) &&
                  Resolve(handle, "curl_multi_add_handle", &lib.multi_add_handle, &why) &&
                  Resolve(handle, "curl_multi_remove_handle", &lib.multi_remove_handle, &why) &&
                  Resolve(handle, "curl_multi_perform", &lib.multi_perform, &why) &&
                  Resolve(handle, "curl_multi_poll", &lib.multi_poll, &why) &&
                  Resolve(handle, "curl_multi_info_read", &lib.multi_info_read, &why) &&
                  Resolve(handle, "curl_multi_strerror", &lib.multi_strerror, &why) &&
                  Resolve(handle, "curl_slist_append", &lib.slist_append, &why) &&
                  Resolve(handle, "curl_slist_free_all", &lib.slist_free_all, &why) &&
                  Resolve(handle, "curl_url", &lib.url, &why) &&
                  Resolve(handle, "curl_url_cleanup", &lib.url_cleanup, &why) &&
                  Resolve(handle, "curl_url_set", &lib.url_set, &why) &&
                  Resolve(handle, "curl_url_get", &lib.url_get, &why) &&
                  Resolve(handle, "curl_url_strerror", &lib.url_strerror, &why) &&
                  Resolve(handle, "curl_free", &lib.free, &why) &&
                  // dlsym on the handle searches the libraries libcurl itself needs, so
                  // these are the functions of libcurl's OpenSSL.
                  Resolve(handle, "X509_STORE_new", &lib.X509_STORE_new, &why) &&
                  Resolve(handle, "X509_STORE_free", &lib.X509_STORE_free, &why) &&
                  Resolve(handle, "X509_STORE_set_flags", &lib.X509_STORE_set_flags, &why) &&
                  Resolve(handle, "X509_STORE_load_file", &lib.X509_STORE_load_file, &why) &&
                  Resolve(handle, "X509_STORE_load_path", &lib.X509_STORE_load_path, &why) &&
                  Resolve(handle, "SSL_CTX_set1_cert_store", &lib.SSL_CTX_set1_cert_store, &why) &&
                  Resolve(handle, "ERR_clear_error", &lib.ERR_clear_error, &why);
  if (!ok) {
    // The handle is kept: unloading a library that may have started
    // initialising itself is not worth the risk for a failure path.
    return apihelper::Fail(prefix + why);
  }
  return lib;
}

const apihelper::Result<CurlLibrary>& Curl() {
  static std::once_flag once;
  // Never destroyed: requests on other threads may still be running while
  // the process exits.
  static const apihelper::Result<CurlLibrary>* loaded = nullptr;
  std::call_once(once, [] {
    apihelper::Result<CurlLibrary> lib = LoadCurlLibrary(kCurlLibraryName);
    if (lib) {
      if (const CURLcode rc = lib->global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        lib = apihelper::Fail(std::string("cannot initialise ") + kCurlLibraryName + ": " +
                              lib->easy_strerror(rc));
      }
    }
    loaded = new apihelper::Result<CurlLibrary>(std::move(lib));
  });
  return *loaded;
}

}  // namespace unirest
