// Throwaway certificate authorities for TLS tests.
#ifndef TRELVANE_TESTS_SUPPORT_TEST_CA_H_
#define TRELVANE_TESTS_SUPPORT_TEST_CA_H_

#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace tests::support {

// A server certificate with its key; owns both.
struct IssuedCert {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  IssuedCert() = default;
  IssuedCert(const IssuedCert&) = delete;
  IssuedCert& operator=(const IssuedCert&) = delete;
  ~IssuedCert();
};

class TestCa {
 public:
  // The CA the test process trusts. Made on first use (thread-safe): its
  // certificate is written to a temporary file and SSL_CERT_FILE is set to
  // that file for the whole process. The file is removed at exit.
  static const TestCa& Trusted();
  // A fresh CA that nothing trusts.
  static std::unique_ptr<TestCa> MakeUntrusted();

  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  // A certificate for `ip` (as IP SAN) and `dns_names`, valid for one day.
  std::unique_ptr<IssuedCert> Issue(const std::string& ip,
                                    const std::vector<std::string>& dns_names) const;

  const std::string& cert_pem() const { return cert_pem_; }
  // The file SSL_CERT_FILE names; empty for an untrusted CA.
  const std::string& cert_file() const { return cert_file_; }
  // Writes the certificate into a new temporary directory under its hashed
  // name, as SSL_CERT_DIR expects, and returns the directory.
  std::string WriteHashedDir() const;

 private:
  TestCa();
  X509* cert_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::string cert_pem_;
  std::string cert_file_;
};

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_TEST_CA_H_
