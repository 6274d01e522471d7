// The provider block's settings, judged before any request is sent: the
// cluster address must name a node the way the base URI needs it (an
// address or host name alone: no scheme, port, path or blank, since every
// request goes to https://<cluster_vip>/ on port 443), and when the provider
// is configured, the address, the user name and the password, after their
// environment variables are taken into account, must not be empty.
#ifndef TRELVANE_TRELVANE_SETTINGS_H_
#define TRELVANE_TRELVANE_SETTINGS_H_

#include <optional>
#include <string>
#include <string_view>

#include "tfplugin/diagnostics.h"
#include "tfplugin/resource.h"
#include "tfplugin/value.h"

namespace trelvane {

// The environment variables that stand in for the connection settings the
// provider block leaves out: the schema's defaults (provider.cc), the checks
// below and the causes of a failed sign-in read the same names.
inline constexpr char kClusterVipVariable[] = "TRELVANE_IP";
inline constexpr char kClusterUsernameVariable[] = "TRELVANE_USERNAME";
inline constexpr char kClusterPasswordVariable[] = "TRELVANE_PASSWORD";

// Why `vip` cannot name a cluster node, as a sentence; nullopt when it can:
// an IPv4 address, an IPv6 address bare or in brackets ("::1", "[::1]"), or
// a host name. An empty text is not judged here.
std::optional<std::string> ClusterVipProblem(std::string_view vip);

// The provider's tfplugin::ProviderValidator. When the host validates the
// block, it judges a cluster_vip written there; when the host configures
// the provider, it also judges what the environment fills in, and refuses
// an empty cluster_vip, cluster_username or cluster_password, naming the
// setting and its variable (and saying so when the block's empty value is
// what hides a variable that is set). A value not known yet is not judged.
void ValidateProviderSettings(const tfplugin::Value& config, bool configuring,
                              const tfplugin::EnvLookup& env, tfplugin::Diagnostics& diags);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_SETTINGS_H_
