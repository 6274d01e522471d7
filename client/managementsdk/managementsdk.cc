#include "managementsdk/managementsdk.h"

#include <utility>

namespace managementsdk {

apihelper::Result<std::shared_ptr<models::AccessToken>> TRELVANEMANAGEMENTSDK_IMPL::Authorize() {
  models::AccessTokenCredential credential;
  credential.Username = config->Username();
  credential.Password = config->Password();
  if (!config->Domain().empty()) credential.Domain = config->Domain();

  apihelper::Result<std::shared_ptr<models::AccessToken>> token =
      AccessTokens()->CreateGenerateAccessToken(&credential);
  if (!token) return token;
  config->SetAccessToken(*token);
  return token;
}

#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, ...)                   \
  std::shared_ptr<::DIR::IFACE> TRELVANEMANAGEMENTSDK_IMPL::ACCESSOR() { \
    if (DIR == nullptr) DIR = ::DIR::New##IFACE(config);                 \
    return DIR;                                                          \
  }
#include "managementsdk/controllers.def"

apihelper::Result<std::unique_ptr<TRELVANEMANAGEMENTSDK>> NewTrelvaneSdkClient(
    std::string cluster_vip, std::string username, std::string password, std::string domain) {
  auto client = std::make_unique<TRELVANEMANAGEMENTSDK_IMPL>(configuration::NewCONFIGURATION());
  client->config->SetUsername(std::move(username));
  client->config->SetPassword(std::move(password));
  client->config->SetDomain(std::move(domain));
  client->config->SetClusterVip(std::make_shared<const std::string>(std::move(cluster_vip)));
  apihelper::Result<std::shared_ptr<models::AccessToken>> token = client->Authorize();
  // The error is moved out and the half-built client is destroyed on return.
  if (!token) return std::unexpected(std::move(token.error()));
  return client;
}

}  // namespace managementsdk
