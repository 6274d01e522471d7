/*
 * Builds throwaway P-256 certificate authorities with OpenSSL and signs server certificates with
 * them. The constructor makes a self-signed CA and Issue signs leaf certificates with that CA's
 * key; both take the common fields from NewCert and add extensions through AddExt. Signing comes
 * after the last extension, because the signature covers what was set before it. Trusted also
 * publishes one CA to the whole process through a file and SSL_CERT_FILE, while WriteHashedDir
 * exports a CA as a lookup directory. A failed Check throws std::runtime_error.
 */
#include "tests/support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"

namespace tests::support {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(absl::StrCat("test CA: ", what, " failed"));
}

EVP_PKEY* NewKey() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  Check(key != nullptr, "key generation");
  return key;
}

void SetName(X509_NAME* name, const std::string& cn) {
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Trelvane tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
}

void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // OpenSSL works out "hash" and "keyid" from the certificates in this context, so the subject
  // needs its public key, and the issuer its key identifier, before such an extension is added.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  // The certificate takes a copy, so the local extension is still freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* NewCert(EVP_PKEY* key, const std::string& cn) {
  X509* cert = X509_new();
  // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof(serial));
  // Clearing the top bit keeps the number positive within its 16 bytes: 0xFF becomes 0x7F.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, key);
  SetName(X509_get_subject_name(cert), cn);
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // Copied before BIO_free, because `data` points into the BIO's own buffer.
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  Check(out.good(), "writing the certificate");
}

// Null until Trusted has made its file. The string is never freed, so the exit handler can still
// read it.
std::string* trusted_file = nullptr;
void RemoveTrustedFile() {
  if (trusted_file != nullptr) unlink(trusted_file->c_str());
}

}  // namespace

IssuedCert::~IssuedCert() {
  X509_free(cert);
  EVP_PKEY_free(key);
}

TestCa::TestCa() {
  key_ = NewKey();
  cert_ = NewCert(key_, "Trelvane test CA");
  X509_set_issuer_name(cert_, X509_get_subject_name(cert_));
  AddExt(cert_, cert_, NID_basic_constraints, "critical,CA:TRUE");
  AddExt(cert_, cert_, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExt(cert_, cert_, NID_subject_key_identifier, "hash");
  Check(X509_sign(cert_, key_, EVP_sha256()) > 0, "signing the CA");
  cert_pem_ = ToPem(cert_);
}

TestCa::~TestCa() {
  X509_free(cert_);
  EVP_PKEY_free(key_);
}

const TestCa& TestCa::Trusted() {
  static TestCa* const ca = [] {
    auto* made = new TestCa();
    char path[] = "/tmp/trelvane-test-ca-XXXXXX.pem";
    int fd = mkstemps(path, 4);
    // The 4 is the length of ".pem", which mkstemps leaves in place behind the six characters it
    // replaces.
    Check(fd >= 0, "creating the CA file");
    close(fd);
    WriteFile(path, made->cert_pem_);
    made->cert_file_ = path;
    trusted_file = new std::string(path);
    std::atexit(RemoveTrustedFile);
    setenv("SSL_CERT_FILE", path, 1);
    return made;
  }();
  return *ca;
}

// The constructor is private, so std::make_unique could not call it.
std::unique_ptr<TestCa> TestCa::MakeUntrusted() { return std::unique_ptr<TestCa>(new TestCa()); }

std::unique_ptr<IssuedCert> TestCa::Issue(const std::string& ip,
                                          const std::vector<std::string>& dns_names) const {
  auto issued = std::make_unique<IssuedCert>();
  issued->key = NewKey();
  issued->cert = NewCert(issued->key, ip);
  // A verifier finds the issuer by name, so this must equal the CA's subject.
  X509_set_issuer_name(issued->cert, X509_get_subject_name(cert_));
  std::vector<std::string> san{absl::StrCat("IP:", ip)};
  for (const std::string& name : dns_names) san.push_back(absl::StrCat("DNS:", name));
  AddExt(issued->cert, cert_, NID_subject_alt_name, absl::StrJoin(san, ","));
  AddExt(issued->cert, cert_, NID_basic_constraints, "critical,CA:FALSE");
  AddExt(issued->cert, cert_, NID_key_usage, "critical,digitalSignature");
  AddExt(issued->cert, cert_, NID_ext_key_usage, "serverAuth");
  AddExt(issued->cert, cert_, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(issued->cert, key_, EVP_sha256()) > 0, "signing a server certificate");
  return issued;
}

std::string TestCa::WriteHashedDir() const {
  char dir[] = "/tmp/trelvane-test-ca-dir-XXXXXX";
  Check(mkdtemp(dir) != nullptr, "creating the CA directory");
  const unsigned long hash = X509_subject_name_hash(cert_);
  // OpenSSL looks a CA up by its subject hash as eight hex digits plus a counter: 0x1a2b3c gives
  // "001a2b3c.0".
  WriteFile(absl::StrFormat("%s/%08lx.0", dir, hash), cert_pem_);
  return dir;
}

}  // namespace tests::support
