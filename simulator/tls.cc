/*
 * Produces the PEM texts a TLS server needs, either by generating a short-lived CA and a server
 * certificate or by reading two files. Generation builds both certificates through the same steps:
 * create the body, set the issuer, add extensions, and sign last. The CA has to be finished first,
 * because the server certificate takes its issuer name and key identifier from it. OpenSSL objects
 * are held by owning pointers, so early error returns release them.
 */
#include "simulator/tls.h"

#include <fstream>
#include <memory>
#include <sstream>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace simulator {

namespace {

struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free>;
using CertPtr = std::unique_ptr<X509, Free>;
using BioPtr = std::unique_ptr<BIO, Free>;

// The BIO keeps ownership of the bytes, so they are copied into the string before the BIO is
// freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

// The context names both certificates because some values are computed from them: "hash" from the
// key of cert, "keyid" from the subject key identifier of issuer. For a self-signed certificate
// both are the same object.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so this one is freed whether or not the call succeeded.
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `key` with a random serial number; nullptr when no
// random bytes could be drawn for it.
CertPtr NewCert(EVP_PKEY* key, const char* common_name, long valid_days) {
  CertPtr cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the version that permits extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  // Certificates of one issuer must not share a serial number.
  if (RAND_bytes(serial, sizeof(serial)) != 1) return nullptr;
  // Clears the top bit so that the serial fits in 16 bytes as a positive DER integer; a first byte
  // of 0x9A becomes 0x1A.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  // Starting an hour in the past tolerates a client whose clock runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  // Counted from now, not from notBefore: 30 days give 2,592,000 seconds.
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), valid_days * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("trelvane-sim"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // Still without issuer, extensions and signature, which the caller adds in that order.
  return cert;
}

std::string CertPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(bio.get(), cert);
  return BioText(bio.get());
}

// Fails only when the file cannot be opened; an empty file yields an empty string.
std::expected<std::string, std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

std::expected<TlsMaterial, std::string> MakeThrowawayCa(std::string_view address) {
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr key(EVP_EC_gen("P-256"));
  if (!ca_key || !key) return std::unexpected("key generation failed");

  CertPtr ca = NewCert(ca_key.get(), "trelvane-sim throwaway CA", 30);
  if (!ca) return std::unexpected("CA certificate creation failed: the random generator failed");
  // Issuer equal to subject makes the CA self-signed.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  // The signature covers the extensions, so X509_sign stands last in the chain. The subject key
  // identifier added here is what the server certificate's "keyid" refers to.
  if (!AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") ||
      !AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") ||
      X509_sign(ca.get(), ca_key.get(), EVP_sha256()) == 0) {
    return std::unexpected("CA certificate creation failed");
  }

  // A string_view need not end in NUL, which c_str() below requires.
  std::string cn(address);
  CertPtr cert = NewCert(key.get(), cn.c_str(), 30);
  if (!cert)
    return std::unexpected("server certificate creation failed: the random generator failed");
  X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
  std::string san = "IP:" + cn + ",DNS:localhost";
  if (!AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature") ||
      !AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth") ||
      !AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid") ||
      !AddExtension(cert.get(), ca.get(), NID_subject_alt_name, san.c_str()) ||
      X509_sign(cert.get(), ca_key.get(), EVP_sha256()) == 0) {
    return std::unexpected("server certificate creation failed for address " + cn);
  }

  // The CA's private key is not part of the result and is freed on return, so nothing more can be
  // signed by this CA.
  TlsMaterial out;
  out.ca_pem = CertPem(ca.get());
  out.cert_pem = CertPem(cert.get());
  BioPtr bio(BIO_new(BIO_s_mem()));
  // Without a cipher the key is written unencrypted, so no passphrase is needed to load it.
  PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = BioText(bio.get());
  return out;
}

// Neither text is parsed here, so a file that is not PEM, or a key that does not match the
// certificate, passes this step. If both files are unreadable, the error names the certificate.
std::expected<TlsMaterial, std::string> LoadTlsFiles(const std::string& cert_path,
                                                     const std::string& key_path) {
  auto cert = ReadFile(cert_path);
  if (!cert) return std::unexpected(cert.error());
  auto key = ReadFile(key_path);
  if (!key) return std::unexpected(key.error());
  TlsMaterial out;
  out.ca_pem = *cert;
  out.cert_pem = *cert;
  out.key_pem = *key;
  return out;
}

}  // namespace simulator
