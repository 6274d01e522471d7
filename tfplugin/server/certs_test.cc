#include "tfplugin/server/certs.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace tfplugin::server {
namespace {

struct X509Free {
  void operator()(X509* x) const { X509_free(x); }
};

std::unique_ptr<X509, X509Free> ParseDer(const std::string& der) {
  auto* p = reinterpret_cast<const unsigned char*>(der.data());
  return std::unique_ptr<X509, X509Free>(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

TEST(Base64RawStdTest, StandardAlphabetWithoutPadding) {
  const struct {
    std::string in;
    const char* want;
  } kCases[] = {
      {"", ""},        {"f", "Zg"},        {"fo", "Zm8"},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {std::string("\xfb\xff\xbf", 3), "+/+/"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Base64RawStd(c.in), c.want) << c.in;
}

// The host's verifier accepts the certificate only with a SAN for
// localhost, the serverAuth usage and a validity that covers now.
TEST(GenerateServerCertTest, ProfileTheHostAccepts) {
  auto cert = GenerateServerCert();
  ASSERT_TRUE(cert.has_value()) << cert.error();
  auto x = ParseDer(cert->cert_der);
  ASSERT_NE(x, nullptr);

  EXPECT_EQ(X509_check_host(x.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ca(x.get()), 1);
  EXPECT_EQ(X509_check_purpose(x.get(), X509_PURPOSE_SSL_SERVER, 0), 1);
  EXPECT_EQ(X509_check_purpose(x.get(), X509_PURPOSE_SSL_CLIENT, 0), 1);
  EXPECT_TRUE(X509_get_key_usage(x.get()) & KU_KEY_CERT_SIGN);
  EXPECT_TRUE(X509_get_key_usage(x.get()) & KU_DIGITAL_SIGNATURE);

  time_t now = std::time(nullptr);
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x.get()), &now), 0);
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(x.get()), &now), 0);
  time_t in_29s = now - 29;
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(x.get()), &in_29s), 0)
      << "no allowance for clock skew";

  EVP_PKEY* pub = X509_get0_pubkey(x.get());
  ASSERT_NE(pub, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(pub), EVP_PKEY_EC);
  EXPECT_EQ(X509_verify(x.get(), pub), 1) << "not self-signed";
  EXPECT_EQ(X509_get_signature_nid(x.get()), NID_ecdsa_with_SHA256);

  // The key as PKCS#8 PEM, the certificate's own.
  EXPECT_EQ(cert->key_pem.rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u);
  BIO* bio = BIO_new_mem_buf(cert->key_pem.data(), static_cast<int>(cert->key_pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  ASSERT_NE(key, nullptr) << "the key PEM does not parse";
  EXPECT_TRUE(EVP_PKEY_is_a(key, "EC"));
  EXPECT_EQ(EVP_PKEY_get_bits(key), 256);
  EXPECT_EQ(X509_check_private_key(x.get(), key), 1) << "the key does not match the certificate";
  EVP_PKEY_free(key);
}

TEST(GenerateServerCertTest, FreshKeyAndSerialEveryTime) {
  auto a = GenerateServerCert();
  auto b = GenerateServerCert();
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NE(a->key_pem, b->key_pem);
  auto xa = ParseDer(a->cert_der);
  auto xb = ParseDer(b->cert_der);
  EXPECT_NE(ASN1_INTEGER_cmp(X509_get0_serialNumber(xa.get()), X509_get0_serialNumber(xb.get())),
            0);
}

TEST(PemToDerTest, RoundTripsAndRejectsNonCertificates) {
  auto cert = GenerateServerCert();
  ASSERT_TRUE(cert.has_value());
  auto der = PemToDer(cert->cert_pem);
  ASSERT_TRUE(der.has_value());
  EXPECT_EQ(*der, cert->cert_der);
  // What stands around the first certificate does not count.
  auto in_bundle = PemToDer("# host\n" + cert->cert_pem + cert->cert_pem);
  ASSERT_TRUE(in_bundle.has_value());
  EXPECT_EQ(*in_bundle, cert->cert_der);

  const std::string body = cert->cert_pem.substr(28, cert->cert_pem.size() - 28 - 26);
  const struct {
    const char* what;
    std::string pem;
  } kRejected[] = {
      {"empty", ""},
      {"a key", cert->key_pem},
      {"no end line", "-----BEGIN CERTIFICATE-----\n" + body},
      {"not base64", "-----BEGIN CERTIFICATE-----\nMII*\n-----END CERTIFICATE-----\n"},
      {"cut short",
       "-----BEGIN CERTIFICATE-----\n" + body.substr(0, 40) + "\n-----END CERTIFICATE-----\n"},
      {"bytes after the certificate",
       "-----BEGIN CERTIFICATE-----\n" + body + "AAAA\n-----END CERTIFICATE-----\n"},
  };
  for (const auto& c : kRejected) EXPECT_FALSE(PemToDer(c.pem).has_value()) << c.what;
}

}  // namespace
}  // namespace tfplugin::server
