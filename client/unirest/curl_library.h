// libcurl, linked into the binary (a static build of Debian's source package
// made by scripts/bootstrap: HTTP and HTTPS over OpenSSL, names resolved by
// c-ares from /etc/hosts and DNS), and the one-time set-up it needs.
//
//   const apihelper::Result<CurlLibrary>& curl = Curl();
//   if (!curl) return std::unexpected(curl.error());
//   CURL* easy = curl->easy_init();
#ifndef TRELVANE_UNIREST_CURL_LIBRARY_H_
#define TRELVANE_UNIREST_CURL_LIBRARY_H_

#include <curl/curl.h>

#include "apihelper/error.h"

// OpenSSL's types, without pulling in its headers.
typedef struct ssl_ctx_st SSL_CTX;
typedef struct x509_store_st X509_STORE;

namespace unirest {

// The functions the request layer calls, each the libcurl or OpenSSL function
// of the same name; the one place that lists what the transport and the
// trust store use of the two libraries.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL* handle);
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  const char* (*easy_strerror)(CURLcode code);
  CURLM* (*multi_init)();
  CURLMcode (*multi_cleanup)(CURLM* multi);
  CURLMcode (*multi_add_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_remove_handle)(CURLM* multi, CURL* easy);
  CURLMcode (*multi_perform)(CURLM* multi, int* running);
  CURLMcode (*multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extra_count,
                          int timeout_ms, int* numfds);
  CURLMsg* (*multi_info_read)(CURLM* multi, int* queued);
  const char* (*multi_strerror)(CURLMcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
  CURLU* (*url)();
  void (*url_cleanup)(CURLU* url);
  CURLUcode (*url_set)(CURLU* url, CURLUPart part, const char* content, unsigned int flags);
  CURLUcode (*url_get)(CURLU* url, CURLUPart part, char** content, unsigned int flags);
  const char* (*url_strerror)(CURLUcode code);
  void (*free)(void* p);

  X509_STORE* (*X509_STORE_new)();
  void (*X509_STORE_free)(X509_STORE* store);
  int (*X509_STORE_set_flags)(X509_STORE* store, unsigned long flags);
  int (*X509_STORE_load_file)(X509_STORE* store, const char* file);
  int (*X509_STORE_load_path)(X509_STORE* store, const char* path);
  void (*SSL_CTX_set1_cert_store)(SSL_CTX* ctx, X509_STORE* store);
  void (*ERR_clear_error)();
};

// The process's libcurl: on the first call, from whichever thread, runs
// curl_global_init once; every later call returns the same result, including
// the same error ("cannot initialise libcurl: <reason>") when that failed.
const apihelper::Result<CurlLibrary>& Curl();

}  // namespace unirest

#endif  // TRELVANE_UNIREST_CURL_LIBRARY_H_
