// Records of the token request.
#ifndef TRELVANE_MODELS_ACCESS_TOKEN_H_
#define TRELVANE_MODELS_ACCESS_TOKEN_H_

#include <optional>
#include <string>
#include <vector>

#include "models/record.h"

namespace models {

// Body of the token request. `Password` is a secret: never log it.
struct AccessTokenCredential {
  std::optional<std::string> Domain{};  // user domain; absent means none
  std::string Password{};
  std::string Username{};
};
MODELS_RECORD(AccessTokenCredential, Optional("domain", &R::Domain),
              Always("password", &R::Password), Always("username", &R::Username));

// Answer of the token request. `AccessToken` is a secret: never log it. The
// Authorization header is TokenType, one blank, AccessToken.
struct AccessToken {
  std::optional<std::string> AccessToken{};
  std::optional<std::vector<std::string>> Privileges{};
  std::optional<std::string> TokenType{};
};
MODELS_RECORD(AccessToken, Optional("accessToken", &R::AccessToken),
              Optional("privileges", &R::Privileges), Optional("tokenType", &R::TokenType));

}  // namespace models

#endif  // TRELVANE_MODELS_ACCESS_TOKEN_H_
