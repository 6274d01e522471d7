#include "tfplugin/server/handshake.h"

#include <charconv>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace tfplugin::server {

std::set<int> ParseProtocolVersions(std::string_view list) {
  std::set<int> out;
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view item = list.substr(start, comma - start);
    start = comma + 1;
    while (!item.empty() && absl::ascii_isspace(static_cast<unsigned char>(item.front())))
      item.remove_prefix(1);
    while (!item.empty() && absl::ascii_isspace(static_cast<unsigned char>(item.back())))
      item.remove_suffix(1);
    int v = 0;
    auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
    if (ec == std::errc() && end == item.data() + item.size() && !item.empty()) out.insert(v);
  }
  return out;
}

std::string HandshakeLine(std::string_view network, std::string_view address,
                          std::string_view cert_b64) {
  std::string line = absl::StrCat(kCoreProtocolVersion, "|", kAppProtocolVersion, "|");
  line.append(network).append("|").append(address).append("|grpc|").append(cert_b64).append("\n");
  return line;
}

std::string JsonQuote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += absl::StrFormat("\\u%04x", c);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string ReattachJson(std::string_view provider_address, int pid, std::string_view network,
                         std::string_view address) {
  return absl::StrCat("{", JsonQuote(provider_address),
                      ":{\"Protocol\":\"grpc\",\"ProtocolVersion\":", kAppProtocolVersion,
                      ",\"Pid\":", pid, ",\"Test\":true,\"Addr\":{\"Network\":", JsonQuote(network),
                      ",\"String\":", JsonQuote(address), "}}}");
}

std::string ProviderAddressFromArgv0(std::string_view argv0) {
  std::string_view base = argv0.substr(argv0.rfind('/') + 1);
  constexpr std::string_view kPrefix = "terraform-provider-";
  if (base.starts_with(kPrefix)) {
    base.remove_prefix(kPrefix.size());
    if (size_t v = base.find("_v"); v != std::string_view::npos) base = base.substr(0, v);
  }
  if (base.empty()) base = "provider";
  std::string type(base);
  return "registry.terraform.io/" + type + "/" + type;
}

}  // namespace tfplugin::server
