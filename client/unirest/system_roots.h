// Where the operating system keeps its trusted roots.
//
// One build of the provider runs on any Linux (the release is a static
// executable), so it cannot ask a system library where that system's roots
// are: it looks in the places that the common distributions use, in this
// order, and takes the first bundle file that exists and the first directory
// that holds roots under their subject-hash names ("<8 hex digits>.<n>", as
// `openssl rehash` writes them and OpenSSL's hashed-directory look-up reads
// them):
//   bundles      /etc/ssl/certs/ca-certificates.crt     Debian, Ubuntu, Alpine, Arch, Gentoo
//                /etc/pki/tls/certs/ca-bundle.crt       Fedora, Red Hat and their relatives
//                /etc/ssl/ca-bundle.pem                 openSUSE, SUSE Linux Enterprise
//                /etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem
//                                                       Red Hat 7 and later, CentOS
//                /etc/ssl/cert.pem                      Alpine, and roots kept by LibreSSL
//                /etc/pki/tls/cacert.pem                OpenELEC
//   directories  /etc/ssl/certs                         Debian, Ubuntu, Alpine, SUSE
//                /etc/pki/ca-trust/extracted/pem/directory-hash
//                                                       Red Hat 9, Fedora
//                /var/lib/ca-certificates/openssl       SUSE
//                /etc/pki/tls/certs                     older Red Hat, where rehashed
// A directory without hashed names (Red Hat's /etc/pki/tls/certs holds the
// bundle only) does not count: a look-up there would find nothing. How
// SSL_CERT_FILE and SSL_CERT_DIR replace these: trust_store.h.
#ifndef TRELVANE_UNIREST_SYSTEM_ROOTS_H_
#define TRELVANE_UNIREST_SYSTEM_ROOTS_H_

#include <string>

namespace unirest {

struct SystemRoots {
  std::string bundle;     // empty when none of the files exists
  std::string directory;  // empty when none of the directories holds hashed names

  friend bool operator==(const SystemRoots&, const SystemRoots&) = default;
};

// The first bundle and the first hashed directory of the lists above below
// `root` ("" for the real root; tests give a directory that stands for one).
// Stats the files and reads directory entries up to the first hashed name,
// never a certificate.
SystemRoots FindSystemRoots(const std::string& root = "");

}  // namespace unirest

#endif  // TRELVANE_UNIREST_SYSTEM_ROOTS_H_
