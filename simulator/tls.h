// The server's TLS material: a throwaway CA and certificate made at start,
// or a certificate and key read from PEM files. Errors name the file, never
// its contents, and keys leave the process only if the caller writes them.
#ifndef SIMULATOR_TLS_H_
#define SIMULATOR_TLS_H_

#include <expected>
#include <string>
#include <string_view>

namespace simulator {

// PEM texts of the server's certificate and key, and of the CA a client must
// trust to verify that certificate.
struct TlsMaterial {
  std::string ca_pem;
  std::string cert_pem;
  std::string key_pem;
};

// Creates a throwaway CA and a server certificate signed by it, valid for the
// IP address `address` and the DNS name localhost. Keys are P-256 (fast to
// make, so start-up stays quick) and never leave the process unless the
// caller writes them out.
std::expected<TlsMaterial, std::string> MakeThrowawayCa(std::string_view address);

// Reads a certificate and key from PEM files. The certificate doubles as the
// CA to trust (the usual case for a self-signed one). Errors name the file,
// never its contents.
std::expected<TlsMaterial, std::string> LoadTlsFiles(const std::string& cert_path,
                                                     const std::string& key_path);

}  // namespace simulator

#endif  // SIMULATOR_TLS_H_
