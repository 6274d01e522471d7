// Controller of registered protection sources: lists the registered sources
// and their object trees, registers, updates and unregisters a source.
#ifndef TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_
#define TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/protection_source.h"
#include "operation/controller.h"
#include "operation/operation.h"

namespace protectionsources {

// Query of ListProtectionSources. Absent members and empty lists are not sent.
struct ListProtectionSourcesParams {
  std::optional<int64_t> Id{};  // one source or object, with its subtree
  std::vector<models::ExcludeTypeEnum> ExcludeTypes{};
  std::vector<models::ExcludeOffice365TypeEnum> ExcludeOffice365Types{};
  std::optional<bool> IncludeDatastores{};
  std::optional<bool> IncludeNetworks{};
  std::optional<bool> IncludeVMFolders{};
  std::vector<models::EnvironmentListProtectionSourcesEnum> Environments{};
  std::optional<std::string> Environment{};
  std::optional<bool> IncludeEntityPermissionInfo{};
  std::vector<std::string> Sids{};
  std::vector<std::string> TenantIds{};
  std::optional<bool> AllUnderHierarchy{};
};

// Query of ListProtectionSourcesRootNodes. Absent members and empty lists are
// not sent.
struct ListProtectionSourcesRootNodesParams {
  std::optional<int64_t> Id{};
  std::vector<models::EnvironmentListProtectionSourcesRootNodesEnum> Environments{};
  std::optional<std::string> Environment{};
};

// Every operation needs the configuration's token and returns the first error
// it meets: a missing body, a URL error, the missing token, the HTTP client's
// error, an APIError for a status outside 200..206, or the decoder's error.
// Nothing is logged or retried.
class PROTECTIONSOURCES {
 public:
  virtual ~PROTECTIONSOURCES() = default;

  // GET /public/protectionSources: the matching sources with their object
  // trees (children untyped, see models::ProtectionSourceNode). An empty or
  // null answer gives an empty list.
  virtual apihelper::Result<std::vector<models::ProtectionSourceNode>> ListProtectionSources(
      const ListProtectionSourcesParams& params) = 0;
  // GET /public/protectionSources/rootNodes: one node per registered root
  // source, with its object and registration but without children.
  virtual apihelper::Result<std::vector<models::ProtectionSourceNode>>
  ListProtectionSourcesRootNodes(const ListProtectionSourcesRootNodesParams& params) = 0;
  // POST /public/protectionSources/register. `body` is required: nullptr
  // fails before anything is sent. Returns the registered source (nullptr
  // for a JSON null answer).
  virtual apihelper::Result<std::shared_ptr<models::ProtectionSource>>
  CreateRegisterProtectionSource(const models::RegisterProtectionSourceParameters* body) = 0;
  // PATCH /public/protectionSources/{id}. A null `body` is sent as the JSON
  // literal null. Returns the updated source's node (nullptr for null).
  virtual apihelper::Result<std::shared_ptr<models::ProtectionSourceNode>> UpdateProtectionSource(
      int64_t id, const models::UpdateProtectionSourceParameters* body) = 0;
  // DELETE /public/protectionSources/{id}, without a body; the answer body
  // is not read.
  virtual apihelper::Status DeleteUnregisterProtectionSource(int64_t id) = 0;
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"ListProtectionSources",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/protectionSources",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kTree}},
    {"ListProtectionSourcesRootNodes",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/protectionSources/rootNodes",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
    {"CreateRegisterProtectionSource",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/protectionSources/register",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"UpdateProtectionSource",
     {.method = unirest::HttpMethod::kPatch,
      .path = "/public/protectionSources/{id}",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kTree}},
    {"DeleteUnregisterProtectionSource",
     {.method = unirest::HttpMethod::kDelete, .path = "/public/protectionSources/{id}"}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(PROTECTIONSOURCES)

}  // namespace protectionsources

#endif  // TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_
