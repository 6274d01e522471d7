/*
 * Gathers a set of libcurl and OpenSSL functions into one table of pointers and runs libcurl's
 * global initialisation. The first call of Curl() does both and stores either the table or the
 * error; later calls return that same stored result. A failed initialisation is therefore kept for
 * the life of the process and not tried again.
 */
#include "unirest/curl_library.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>

namespace unirest {

const apihelper::Result<CurlLibrary>& Curl() {
  static std::once_flag once;
  // Never destroyed: requests on other threads may still be running while
  // the process exits.
  static const apihelper::Result<CurlLibrary>* ready = nullptr;
  // Callers that arrive during the first call wait here until it ends, so `ready` is set when any
  // of them reads it. An exception, such as running out of memory, leaves the flag unset and the
  // next caller starts over.
  std::call_once(once, [] {
    // Each member takes the function of its name; a member whose type does
    // not match the function's does not compile.
    const CurlLibrary lib{
        .global_init = &::curl_global_init,
        .easy_init = &::curl_easy_init,
        .easy_cleanup = &::curl_easy_cleanup,
        .easy_setopt = &::curl_easy_setopt,
        .easy_getinfo = &::curl_easy_getinfo,
        .easy_strerror = &::curl_easy_strerror,
        .multi_init = &::curl_multi_init,
        .multi_cleanup = &::curl_multi_cleanup,
        .multi_add_handle = &::curl_multi_add_handle,
        .multi_remove_handle = &::curl_multi_remove_handle,
        .multi_perform = &::curl_multi_perform,
        .multi_poll = &::curl_multi_poll,
        .multi_info_read = &::curl_multi_info_read,
        .multi_strerror = &::curl_multi_strerror,
        .slist_append = &::curl_slist_append,
        .slist_free_all = &::curl_slist_free_all,
        .url = &::curl_url,
        .url_cleanup = &::curl_url_cleanup,
        .url_set = &::curl_url_set,
        .url_get = &::curl_url_get,
        .url_strerror = &::curl_url_strerror,
        .free = &::curl_free,
        .X509_STORE_new = &::X509_STORE_new,
        .X509_STORE_free = &::X509_STORE_free,
        .X509_STORE_set_flags = &::X509_STORE_set_flags,
        .X509_STORE_load_file = &::X509_STORE_load_file,
        .X509_STORE_load_path = &::X509_STORE_load_path,
        .SSL_CTX_set1_cert_store = &::SSL_CTX_set1_cert_store,
        .ERR_clear_error = &::ERR_clear_error,
    };
    if (const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
      // curl_easy_strerror needs no initialised library, so it can describe this failure too.
      ready = new apihelper::Result<CurlLibrary>(
          apihelper::Fail(std::string("cannot initialise libcurl: ") + curl_easy_strerror(rc)));
    } else {
      ready = new apihelper::Result<CurlLibrary>(lib);
    }
  });
  return *ready;
}

}  // namespace unirest
