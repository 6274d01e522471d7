#include <utility>

#include "accesstokens/accesstokens.h"
#include "operation/operation.h"

namespace accesstokens {
struct ACCESSTOKENS_IMPL final : ACCESSTOKENS {
  explicit ACCESSTOKENS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c)
      : config(std::move(c)) {}

  apihelper::Result<std::shared_ptr<models::AccessToken>> CreateGenerateAccessToken(
      const models::AccessTokenCredential* credential) override {
    return operation::CallForRecord<models::AccessToken>(
        *config, kCreateGenerateAccessToken,
        {.required = {{credential != nullptr, "body"}}, .body = operation::JsonBody(credential)});
  }

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ACCESSTOKENS> NewACCESSTOKENS(
    std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<ACCESSTOKENS_IMPL>(std::move(config));
}

}  // namespace accesstokens
