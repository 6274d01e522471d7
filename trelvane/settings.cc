/*
 * Checks a provider block's connection settings and appends an error for a setting it refuses.
 * ValidateProviderSettings walks a table that pairs each setting with its environment variable,
 * picks the text from one or the other, and hands a non-empty cluster address to
 * ClusterVipProblem. That function sorts the text by its punctuation before it tries a parser, so
 * the reason given fits what was typed.
 */
#include "trelvane/settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "tfplugin/str.h"

namespace trelvane {
namespace {

using tfplugin::Sv;

constexpr char kClusterVip[] = "cluster_vip";

struct Setting {
  std::string_view name;
  // Read only while configuring, and only when the block leaves the setting null.
  std::string_view variable;
  bool secret;
};
constexpr Setting kSettings[] = {
    {kClusterVip, kClusterVipVariable, false},
    {"cluster_username", kClusterUsernameVariable, false},
    {"cluster_password", kClusterPasswordVariable, true},
};

bool IsIpv4(std::string_view text) {
  in_addr addr;
  // inet_pton needs a terminated string, which a view need not be, hence the copy. It returns 1
  // only for a well-formed address.
  return inet_pton(AF_INET, std::string(text).c_str(), &addr) == 1;
}

bool IsIpv6(std::string_view text) {
  in6_addr addr;
  return inet_pton(AF_INET6, std::string(text).c_str(), &addr) == 1;
}

// Labels of letters, digits, '-' and '_', joined by dots (a final dot
// allowed), as a resolver takes them.
bool IsHostName(std::string_view text) {
  if (text.empty() || text.size() > 254) return false;
  // The final dot goes before the split, or it would leave an empty last label: "node.test."
  // passes as two labels, while "." and "a..b" each fail on an empty one.
  if (text.back() == '.') text.remove_suffix(1);
  for (absl::string_view label : absl::StrSplit(Sv(text), '.')) {
    if (label.empty() || label.size() > 63) return false;
    for (char c : label) {
      if (!absl::ascii_isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
  }
  return true;
}

bool AllDigitsAndDots(std::string_view text) {
  for (char c : text) {
    if (!absl::ascii_isdigit(static_cast<unsigned char>(c)) && c != '.') return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ClusterVipProblem(std::string_view vip) {
  // This also stops an embedded NUL, at which the parsers' c_str() copies would end early and
  // accept the part before it.
  for (char c : vip) {
    const auto u = static_cast<unsigned char>(c);
    if (absl::ascii_isspace(u) || absl::ascii_iscntrl(u))
      return "it holds a blank or a control character";
  }
  if (vip.find("://") != std::string_view::npos)
    return "it is a URL: the scheme is always https, so give the address alone";
  if (vip.find_first_of("/?#") != std::string_view::npos)
    return "it holds a path: give the address alone";
  if (vip.find('@') != std::string_view::npos)
    return "it holds a user name: give the address alone";
  // Brackets come before the colon count, which would take "[::1]" for a bare IPv6 address. In
  // "[::1]:443" the closing bracket is at 4 of 9 characters, so the rest is reported as a port.
  if (vip.front() == '[') {
    const size_t close = vip.find(']');
    if (close == std::string_view::npos || !IsIpv6(vip.substr(1, close - 1)))
      return "the brackets hold no IPv6 address";
    if (close + 1 != vip.size())
      return "it names a port: requests always go to port 443, so give the address alone";
    return std::nullopt;
  }
  const size_t colons = static_cast<size_t>(std::count(vip.begin(), vip.end(), ':'));
  if (colons == 1)
    return "it names a port: requests always go to port 443, so give the address alone";
  if (colons > 1) {
    if (IsIpv6(vip)) return std::nullopt;
    return "it is not an IPv6 address (and an IPv6 address with a port goes in brackets, "
           "which would name a port: requests always go to port 443)";
  }
  if (AllDigitsAndDots(vip)) {
    if (IsIpv4(vip)) return std::nullopt;
    return "it is not an IPv4 address";
  }
  if (!IsHostName(vip)) return "it is neither an address nor a host name";
  return std::nullopt;
}

void ValidateProviderSettings(const tfplugin::Value& config, bool configuring,
                              const tfplugin::EnvLookup& env, tfplugin::Diagnostics& diags) {
  for (const Setting& s : kSettings) {
    const tfplugin::Value v = config.IsNull() ? tfplugin::Value() : config.GetAttr(s.name);
    // An unknown value may still turn out valid, so neither its form nor its emptiness is judged.
    if (!v.IsKnown()) continue;
    const std::optional<std::string> from_env = env ? env(s.variable) : std::nullopt;
    const bool env_set = from_env.has_value() && !from_env->empty();
    std::string text;
    // A value in the block wins even when it is "": the text then stays empty and the variable is
    // not used in its place.
    if (!v.IsNull()) {
      text = v.AsString();
    } else if (configuring && env_set) {
      text = *from_env;
    }
    if (!text.empty()) {
      if (s.name != kClusterVip) continue;
      if (std::optional<std::string> problem = ClusterVipProblem(text)) {
        // With a null block value the text came from the variable, so the message names the
        // variable as the place to correct.
        const std::string source =
            v.IsNull() ? absl::StrCat(" (from ", Sv(s.variable), ")") : std::string();
        diags.push_back(tfplugin::Error(
            "Invalid cluster_vip",
            absl::StrCat("cluster_vip \"", text, "\"", source,
                         " cannot name a cluster node: ", *problem,
                         ". Give the IP address or host name of a node alone, such as 10.2.3.4, "
                         "cluster.example.com or fd00::10; every request goes to "
                         "https://<cluster_vip>/ on port 443."),
            std::string(s.name)));
      }
      continue;
    }
    // Outside configuration the variable is not consulted, so an empty setting is no error yet.
    if (!configuring) continue;
    std::string detail;
    // Reached with a block value of "" that hides a usable variable. A null value cannot get here
    // with the variable set, as its text would have been taken above.
    if (!v.IsNull() && env_set) {
      detail =
          absl::StrCat("The provider block sets ", Sv(s.name),
                       " = \"\", and a value in the "
                       "block wins over the variable ",
                       Sv(s.variable), ", which is set: remove ", Sv(s.name),
                       " from the block to use ", Sv(s.variable), ", or give the value there.");
    } else {
      detail = absl::StrCat(Sv(s.name), " is empty", v.IsNull() ? " and " : ", and ",
                            Sv(s.variable), " is not set (or empty). Set ", Sv(s.name),
                            " in the provider block or ", Sv(s.variable), " in the environment",
                            s.secret ? " (the variable keeps it out of the configuration)" : "",
                            ". Nothing was sent to the cluster.");
    }
    diags.push_back(
        tfplugin::Error(absl::StrCat(Sv(s.name), " is empty"), detail, std::string(s.name)));
  }
}

}  // namespace trelvane
