// The texts of the launch protocol: what the host passes in the environment
// and the line (or, in debug mode, the reattach JSON) the plug-in answers.
#ifndef TRELVANE_TFPLUGIN_SERVER_HANDSHAKE_H_
#define TRELVANE_TFPLUGIN_SERVER_HANDSHAKE_H_

#include <set>
#include <string>
#include <string_view>

namespace tfplugin::server {

inline constexpr std::string_view kMagicCookieKey = "TF_PLUGIN_MAGIC_COOKIE";
inline constexpr std::string_view kMagicCookieValue =
    "d602bf8f470bc67ca7faa0386276bbdd4330efaf76d1a219cb4d6991ca9872b2";
inline constexpr int kCoreProtocolVersion = 1;
inline constexpr int kAppProtocolVersion = 5;

// The comma-separated list of PLUGIN_PROTOCOL_VERSIONS as a set; blanks
// around items are ignored and items that are not whole numbers skipped.
std::set<int> ParseProtocolVersions(std::string_view list);

// "1|5|<network>|<address>|grpc|<cert_b64>\n" (cert_b64 empty without TLS).
std::string HandshakeLine(std::string_view network, std::string_view address,
                          std::string_view cert_b64);

// The TF_REATTACH_PROVIDERS value that points a host at a running plug-in:
// {"<provider_address>":{"Protocol":"grpc","ProtocolVersion":5,"Pid":<pid>,
// "Test":true,"Addr":{"Network":"<network>","String":"<address>"}}}
std::string ReattachJson(std::string_view provider_address, int pid, std::string_view network,
                         std::string_view address);

// The provider source address for a binary named
// "terraform-provider-<type>[_v<version>]": "registry.terraform.io/<type>/<type>".
// Other names use the whole base name as the type.
std::string ProviderAddressFromArgv0(std::string_view argv0);

// `s` as a JSON string literal, quotes included.
std::string JsonQuote(std::string_view s);

}  // namespace tfplugin::server

#endif  // TRELVANE_TFPLUGIN_SERVER_HANDSHAKE_H_
