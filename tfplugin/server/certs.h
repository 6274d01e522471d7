// The plug-in's side of mutual TLS with the host: a fresh key and
// self-signed certificate per start, and the check that a peer presented
// exactly the host's certificate.
#ifndef TRELVANE_TFPLUGIN_SERVER_CERTS_H_
#define TRELVANE_TFPLUGIN_SERVER_CERTS_H_

#include <expected>
#include <string>
#include <string_view>

namespace tfplugin::server {

struct ServerCert {
  std::string key_pem;   // PKCS#8 private key. Never logged.
  std::string cert_pem;  // The certificate as PEM.
  std::string cert_der;  // The same certificate as DER (for the handshake line).
};

// Generates an EC P-256 key and a self-signed certificate for "localhost":
// SHA-256 signature, CN and SAN DNS localhost, CA:TRUE (critical), key usage
// digitalSignature+keyEncipherment+keyCertSign (critical), extended key usage
// serverAuth+clientAuth, valid from 30 s ago for ten years, random serial.
// Returns an error text when OpenSSL fails.
std::expected<ServerCert, std::string> GenerateServerCert();

// The DER bytes of the first certificate in `pem`, or an error text when it
// holds none. Only the PEM framing and the outer DER shape are checked: the
// bytes are compared with a peer's, and the TLS library parses them itself
// where it trusts them (parsing a certificate sets up OpenSSL's decoders,
// which costs a millisecond before the handshake and more on every call).
std::expected<std::string, std::string> PemToDer(std::string_view pem);

// Standard base64 alphabet ('+', '/') without '=' padding.
std::string Base64RawStd(std::string_view bytes);

}  // namespace tfplugin::server

#endif  // TRELVANE_TFPLUGIN_SERVER_CERTS_H_
