// Controller of protection policies: the schedules and retention rules that
// jobs run under.
#ifndef TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_
#define TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/protection_job.h"
#include "operation/controller.h"
#include "operation/operation.h"

namespace protectionpolicies {

// Query of GetProtectionPolicies. An absent member or an empty list is not sent.
struct GetProtectionPoliciesParams {
  std::vector<std::string> Ids{};
  std::vector<std::string> Names{};
  std::vector<models::EnvironmentGetProtectionPoliciesEnum> Environments{};
  std::vector<int64_t> VaultIds{};
  std::vector<std::string> TenantIds{};
  std::optional<bool> AllUnderHierarchy{};
};

class PROTECTIONPOLICIES {
 public:
  virtual ~PROTECTIONPOLICIES() = default;

  // GET /public/protectionPolicies. Needs the configuration's token; returns
  // the first error it meets (URL, missing token, HTTP client, an APIError
  // for a status outside 200..206, decoder). A filter that matches nothing
  // gives an empty list.
  virtual apihelper::Result<std::vector<models::ProtectionPolicy>> GetProtectionPolicies(
      const GetProtectionPoliciesParams& params) = 0;
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetProtectionPolicies",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/protectionPolicies",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(PROTECTIONPOLICIES)

}  // namespace protectionpolicies

#endif  // TRELVANE_PROTECTIONPOLICIES_PROTECTIONPOLICIES_H_
