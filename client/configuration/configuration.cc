#include "configuration/configuration.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "apihelper/url.h"

namespace configuration {

std::shared_ptr<CONFIGURATION> NewCONFIGURATION() {
  auto config = std::make_shared<CONFIGURATION_IMPL>();
  config->cluster_vip = std::make_shared<const std::string>(kPlaceholderClusterVip);
  return config;
}

const ServerTable& Servers() {
  // Allocated once on first use and never deleted, so the reference stays valid even while other
  // static objects are destroyed at exit.
  static const ServerTable* const kServers = new ServerTable{
      {kEnvironment, {{kDefaultServer, "https://{cluster_vip}/quarnservices/api/v1"}}},
  };
  return *kServers;
}

apihelper::Params GetBaseURIParameters(const CONFIGURATION& config) {
  std::shared_ptr<const std::string> vip = config.ClusterVip();
  return {{"cluster_vip",
           vip ? apihelper::Value::RefTo(apihelper::Value(*vip)) : apihelper::Value::NilRef()}};
}

std::string GetBaseURI(int server, const CONFIGURATION& config) {
  const ServerTable& servers = Servers();
  auto env = servers.find(kEnvironment);
  if (env == servers.end()) return "";
  auto tmpl = env->second.find(server);
  if (tmpl == env->second.end()) return "";
  const std::shared_ptr<const std::string> vip = config.ClusterVip();
  std::optional<std::string> v6 = vip ? apihelper::BracketedIpv6(*vip) : std::nullopt;
  // A plain string is inserted as it is.
  const apihelper::Params params =
      v6 ? apihelper::Params{{"cluster_vip", apihelper::Value(*std::move(v6))}}
         : GetBaseURIParameters(config);
  // Filling only fails for an empty template, which the table never holds.
  return apihelper::AppendUrlWithTemplateParameters(tmpl->second, params).value_or(tmpl->second);
}

}  // namespace configuration
