/*
 * Creates a self-signed P-256 certificate with its key and converts certificates between PEM, DER
 * and unpadded base64. GenerateServerCert fills in the certificate, signs it last and then encodes
 * it, writing the key through Pkcs8Der and Pem. OpenSSL objects are held by owning pointers, so an
 * early return frees them, and failures come back as text taken from OpenSSL's error queue.
 */
#include "tfplugin/server/certs.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "absl/strings/escaping.h"
#include "tfplugin/str.h"

namespace tfplugin::server {
namespace {

// The free function is a template argument, so the deleter has no state, and one template serves
// functions with different return types.
template <auto Fn>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Fn(p);
  }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

// Backdating the start lets a peer whose clock runs up to this far behind accept the certificate
// at once.
constexpr long kNotBeforeSkewSeconds = 30;
// Ten years of 365 days, 315,360,000 seconds, which fits even a 32-bit long.
constexpr long kValiditySeconds = 10L * 365 * 24 * 3600;

// Reports the oldest queued error and empties the queue, so a later failure cannot pick up a stale
// entry. With nothing queued the text is "unknown error".
std::string OpenSslError(std::string_view what) {
  unsigned long code = ERR_get_error();
  char buf[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, buf, sizeof buf);
  ERR_clear_error();
  return std::string(what) + ": " + buf;
}

bool AddExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // Issuer and subject are the same certificate because it signs itself.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  // X509_add_ext stores a copy, so `ext` still owns its object and frees it.
  return ext != nullptr && X509_add_ext(cert, ext.get(), -1) == 1;
}

std::string BioContents(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  // The bytes belong to the BIO, so they are copied out before it is freed.
  return std::string(data, static_cast<size_t>(len));
}

// True when `der` is exactly one DER SEQUENCE (the outer shape of a
// certificate), its length told in the definite form.
bool IsOneDerSequence(std::string_view der) {
  if (der.size() < 2 || static_cast<unsigned char>(der[0]) != 0x30) return false;
  size_t length = static_cast<unsigned char>(der[1]);
  size_t header = 2;
  // With the high bit set, the low seven bits count the length bytes that follow. For 30 82 01 0A
  // that is two bytes giving 266, so the header is 4 and the whole must be 270 bytes. A count of
  // zero is the indefinite form, which DER forbids.
  if (length & 0x80) {
    const size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || der.size() < 2 + bytes) return false;
    length = 0;
    for (size_t i = 0; i < bytes; ++i)
      length = length << 8 | static_cast<unsigned char>(der[2 + i]);
    header += bytes;
  }
  // Equality refuses both truncated input and trailing bytes.
  return header + length == der.size();
}

constexpr size_t kPointBytes = 65;   // an uncompressed P-256 point: 04 || x || y
constexpr size_t kScalarBytes = 32;  // a P-256 private scalar

// The key's public point, uncompressed.
std::optional<std::string> PublicPoint(const EVP_PKEY* key) {
  std::string point(kPointBytes, '\0');
  size_t len = 0;
  // The length and first byte are checked because Pkcs8Der appends the point under fixed lengths,
  // which a compressed point would break.
  if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY,
                                      reinterpret_cast<unsigned char*>(point.data()), point.size(),
                                      &len) != 1 ||
      len != kPointBytes || point[0] != 0x04) {
    return std::nullopt;
  }
  return point;
}

// The key as PKCS#8 DER: PrivateKeyInfo { 0, { id-ecPublicKey, prime256v1 },
// ECPrivateKey { 1, scalar, [1] point } }. Written out here because OpenSSL's
// encoders cost a millisecond of set-up before the handshake line, and the
// shape of a P-256 key never changes. `point` is PublicPoint's.
std::optional<std::string> Pkcs8Der(const EVP_PKEY* key, const std::string& point) {
  BIGNUM* scalar = nullptr;
  if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return std::nullopt;
  unsigned char bytes[kScalarBytes];
  // Pads on the left with zeros. A scalar with a zero top byte would otherwise come out shorter
  // and no longer match the length written in kHead.
  const bool ok = BN_bn2binpad(scalar, bytes, sizeof bytes) == static_cast<int>(sizeof bytes);
  BN_clear_free(scalar);
  if (!ok) {
    OPENSSL_cleanse(bytes, sizeof bytes);
    return std::nullopt;
  }
  static constexpr unsigned char kHead[] = {
      0x30, 0x81, 0x87,                                            // PrivateKeyInfo, 135 bytes
      0x02, 0x01, 0x00,                                            // version 0
      0x30, 0x13,                                                  // AlgorithmIdentifier
      0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,        // id-ecPublicKey
      0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07,  // prime256v1
      0x04, 0x6d,                                                  // OCTET STRING, 109 bytes
      0x30, 0x6b,                                                  // ECPrivateKey, 107 bytes
      0x02, 0x01, 0x01,                                            // version 1
      0x04, 0x20,                                                  // the scalar, 32 bytes
  };
  static constexpr unsigned char kPointHead[] = {0xa1, 0x44, 0x03, 0x42, 0x00};  // [1] BIT STRING
  // The parts are 36, 32, 5 and 65 bytes, 138 in all: the 3-byte outer header and the 135 bytes it
  // announces. Changing the size of one part means changing the enclosing lengths too.
  std::string der(reinterpret_cast<const char*>(kHead), sizeof kHead);
  der.append(reinterpret_cast<const char*>(bytes), sizeof bytes);
  OPENSSL_cleanse(bytes, sizeof bytes);
  der.append(reinterpret_cast<const char*>(kPointHead), sizeof kPointHead);
  der += point;
  return der;
}

// `der` as a PEM block under `label`: standard base64 with padding, 64
// characters a line.
std::string Pem(std::string_view label, std::string_view der) {
  std::string text = absl::Base64Escape(Sv(der));
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  for (size_t i = 0; i < text.size(); i += 64) {
    // append stops at the end of the text, so the last line may be short: a 138-byte key gives 184
    // characters, in lines of 64, 64 and 56.
    out.append(text, i, 64);
    out += '\n';
  }
  out += "-----END " + std::string(label) + "-----\n";
  // The base64 text is another copy of the private key, so it is wiped before its memory is
  // released.
  OPENSSL_cleanse(text.data(), text.size());
  return out;
}

}  // namespace

std::expected<ServerCert, std::string> GenerateServerCert() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return std::unexpected(OpenSslError("key generation failed"));

  X509Ptr cert(X509_new());
  if (!cert) return std::unexpected(OpenSslError("certificate allocation failed"));
  X509_set_version(cert.get(), X509_VERSION_3);

  // A positive random serial below 2^127.
  unsigned char serial_bytes[16];
  if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1) {
    return std::unexpected(OpenSslError("random serial failed"));
  }
  serial_bytes[0] &= 0x7f;
  // Sets a bit in the top byte, which then lies between 0x01 and 0x7f. The serial is therefore at
  // least 2^120 and has 16 significant bytes.
  serial_bytes[0] |= 0x01;  // Never zero.
  BnPtr serial(BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr));
  // Writes into the serial the certificate already owns, so no separate set call follows.
  if (!serial || BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return std::unexpected(OpenSslError("serial failed"));
  }

  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kNotBeforeSkewSeconds);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValiditySeconds);

  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Trelvane"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // The same name on both sides is what makes the certificate self-issued. `name` belongs to the
  // certificate and must not be freed here.
  X509_set_issuer_name(cert.get(), name);
  // The public key goes in as its algorithm and point (X509_set_pubkey would
  // set up OpenSSL's encoders for it).
  const std::optional<std::string> point = PublicPoint(key.get());
  if (!point) return std::unexpected(OpenSslError("reading the public key failed"));
  // The certificate takes ownership of this buffer on success, so it must come from OpenSSL's
  // allocator. On failure it is still owned here and freed below, where a null is harmless.
  auto* bits = static_cast<unsigned char*>(OPENSSL_memdup(point->data(), point->size()));
  if (bits == nullptr || X509_PUBKEY_set0_param(X509_get_X509_PUBKEY(cert.get()),
                                                OBJ_nid2obj(NID_X9_62_id_ecPublicKey),
                                                V_ASN1_OBJECT, OBJ_nid2obj(NID_X9_62_prime256v1),
                                                bits, static_cast<int>(point->size())) != 1) {
    OPENSSL_free(bits);
    return std::unexpected(OpenSslError("setting the public key failed"));
  }

  // CA:TRUE and keyCertSign fit a certificate that is its own issuer, and the DNS name is what a
  // client checks the host name "localhost" against.
  if (!AddExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      !AddExt(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyCertSign") ||
      !AddExt(cert.get(), NID_ext_key_usage, "serverAuth,clientAuth") ||
      !AddExt(cert.get(), NID_subject_alt_name, "DNS:localhost")) {
    return std::unexpected(OpenSslError("certificate extensions failed"));
  }
  // The signature covers the fields set above, so a change to them has to come before this call.
  // The result is the signature's size, with 0 for failure.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
    return std::unexpected(OpenSslError("certificate signing failed"));
  }

  ServerCert out;
  std::optional<std::string> key_der = Pkcs8Der(key.get(), *point);
  if (!key_der) return std::unexpected(OpenSslError("reading the private key failed"));
  out.key_pem = Pem("PRIVATE KEY", *key_der);
  // The key now lives on in key_pem, so the DER copy is wiped.
  OPENSSL_cleanse(key_der->data(), key_der->size());
  BioPtr cert_bio(BIO_new(BIO_s_mem()));
  if (!cert_bio || PEM_write_bio_X509(cert_bio.get(), cert.get()) != 1) {
    return std::unexpected(OpenSslError("PEM encoding failed"));
  }
  out.cert_pem = BioContents(cert_bio.get());

  // The first call only measures. The second writes and moves its pointer past the end, which is
  // why it gets the separate `p`.
  int der_len = i2d_X509(cert.get(), nullptr);
  if (der_len <= 0) return std::unexpected(OpenSslError("DER encoding failed"));
  out.cert_der.resize(static_cast<size_t>(der_len));
  auto* p = reinterpret_cast<unsigned char*>(out.cert_der.data());
  i2d_X509(cert.get(), &p);
  return out;
}

std::expected<std::string, std::string> PemToDer(std::string_view pem) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  const size_t begin = pem.find(kBegin);
  // Searching from `begin` ignores an end marker that comes earlier, and passing npos on lets one
  // test cover either missing marker. Only the first certificate in the text is used.
  const size_t end = begin == std::string_view::npos ? begin : pem.find(kEnd, begin);
  if (end == std::string_view::npos) return std::unexpected("no certificate in PEM text");
  // Line breaks and blanks between the markers are skipped; '=' may only end
  // the text.
  std::string der;
  if (!absl::Base64Unescape(Sv(pem.substr(begin + kBegin.size(), end - begin - kBegin.size())),
                            &der) ||
      !IsOneDerSequence(der)) {
    return std::unexpected("the certificate in the PEM text is not valid base64 DER");
  }
  return der;
}

std::string Base64RawStd(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact output length, rounded up: 1 byte gives 2 characters, 2 give 3, and 3 give 4.
  out.reserve((bytes.size() * 4 + 2) / 3);
  size_t i = 0;
  // Goes through unsigned char because a signed char of 0x80 or above would extend its sign into
  // the neighbouring bytes of `v`.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, read as four groups of six from the top: "Man" becomes "TWFu".
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  // One leftover byte fills two characters, the last four bits being zero: 0xff becomes "/w". Two
  // leftover bytes fill three, with two zero bits. No '=' is added.
  if (rest == 1) {
    uint32_t v = byte(i) << 16;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
  } else if (rest == 2) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
  }
  return out;
}

}  // namespace tfplugin::server
