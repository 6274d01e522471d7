// Linked into the static plug-in binary only (cmake/release.cmake).
//
// OpenSSL reads a configuration file on first use (OPENSSL_CONF, else
// openssl.cnf under the directory Debian built it for), and such a file may
// name engines or providers to load as shared objects, which a static binary
// cannot load. libcurl is built not to read it; gRPC's TLS would still read
// it. This runs before main and settles OpenSSL's configuration as none, so
// the binary behaves alike on every system, whatever its OpenSSL settings.
#include <openssl/crypto.h>
#include <stddef.h>

__attribute__((constructor)) static void trelvane_openssl_without_config(void) {
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, NULL);
}
