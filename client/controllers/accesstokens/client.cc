#include <utility>

#include "accesstokens/accesstokens.h"
#include "operation/controller.h"

namespace accesstokens {
struct ACCESSTOKENS_IMPL final : operation::Controller<ACCESSTOKENS> {
  using Controller::Controller;

  apihelper::Result<std::shared_ptr<models::AccessToken>> CreateGenerateAccessToken(
      const models::AccessTokenCredential* credential) override {
    return operation::CallForRecord<models::AccessToken>(
        *config, operation::Named(kTypedOperations, "CreateGenerateAccessToken"),
        {.required = {{credential != nullptr, "body"}}, .body = operation::JsonBody(credential)});
  }
};

TRELVANE_DEFINE_NEW_CONTROLLER(ACCESSTOKENS)

}  // namespace accesstokens
