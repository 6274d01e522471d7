// Linked into the static plug-in binary only (cmake/release.cmake).
//
// A static binary must not reach the parts of glibc that load shared objects
// at run time: the name service switch (host, service and group look-ups
// load the system's libnss_*.so, built for another glibc than the one linked
// in), character set conversion (gconv modules) and dlopen itself. The
// binary's own paths never do: c-ares (libcurl's resolver) reads /etc/hosts
// and /etc/resolv.conf itself, gRPC listens on a unix socket, group names
// are read from /etc/group. The linked libraries still refer to these
// functions on paths the plug-in does not take (gRPC's resolver for TCP
// names, OpenSSL's BIO look-ups and engine loading, c-ares' service names,
// libstdc++'s named locales); the link redirects each reference
// (-Wl,--wrap=NAME) to a stand-in below that answers as glibc would when
// nothing is found, so no such path can load a module either.
//
// OpenSSL reads a configuration file on first use (OPENSSL_CONF, else
// openssl.cnf under the directory Debian built it for), which may name
// engines or providers to load. libcurl is built not to read it; gRPC's TLS
// would. A constructor settles OpenSSL's configuration as none before main.
#define _GNU_SOURCE  // AI_IDN
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <netdb.h>
#include <openssl/crypto.h>
#include <stddef.h>
#include <string.h>

__attribute__((constructor)) static void trelvane_openssl_without_config(void) {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, NULL);
}

int __real_getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                       struct addrinfo** res);

// Numeric addresses and ports only: those glibc answers without a look-up.
int __wrap_getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                       struct addrinfo** res) {
  struct addrinfo numeric;
  if (hints != NULL) {
    numeric = *hints;
  } else {
    memset(&numeric, 0, sizeof numeric);
    numeric.ai_family = AF_UNSPEC;
  }
  numeric.ai_flags |= AI_NUMERICHOST | AI_NUMERICSERV;
  numeric.ai_flags &= ~(AI_CANONNAME | AI_IDN);
  return __real_getaddrinfo(node, service, &numeric, res);
}

struct hostent* __wrap_gethostbyname(const char* name) {
  (void)name;
  h_errno = HOST_NOT_FOUND;
  return NULL;
}

struct servent* __wrap_getservbyname(const char* name, const char* proto) {
  (void)name;
  (void)proto;
  return NULL;
}

int __wrap_getservbyport_r(int port, const char* proto, struct servent* result_buf, char* buf,
                           size_t buflen, struct servent** result) {
  (void)port;
  (void)proto;
  (void)result_buf;
  (void)buf;
  (void)buflen;
  *result = NULL;
  return ENOENT;
}

void* __wrap_dlopen(const char* file, int mode) {
  (void)file;
  (void)mode;
  return NULL;
}

iconv_t __wrap_iconv_open(const char* to, const char* from) {
  (void)to;
  (void)from;
  errno = EINVAL;
  return (iconv_t)-1;
}
