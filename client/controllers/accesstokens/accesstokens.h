// Controller that obtains an access token from the cluster's credentials.
#ifndef TRELVANE_ACCESSTOKENS_ACCESSTOKENS_H_
#define TRELVANE_ACCESSTOKENS_ACCESSTOKENS_H_

#include <memory>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/access_token.h"
#include "operation/controller.h"
#include "operation/operation.h"

namespace accesstokens {

class ACCESSTOKENS {
 public:
  virtual ~ACCESSTOKENS() = default;

  // POST /public/accessTokens with `credential` as the JSON body. Needs no
  // token and sends no Authorization header. Returns the token answer
  // (nullptr for a JSON null answer) or the first error met: a missing
  // credential, a URL error, the HTTP client's error, an APIError for a
  // status outside 200..206, or the decoder's error. The credential's
  // password never appears in an error text.
  virtual apihelper::Result<std::shared_ptr<models::AccessToken>> CreateGenerateAccessToken(
      const models::AccessTokenCredential* credential) = 0;
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"CreateGenerateAccessToken",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/accessTokens",
      .needs_token = false,
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(ACCESSTOKENS)

}  // namespace accesstokens

#endif  // TRELVANE_ACCESSTOKENS_ACCESSTOKENS_H_
