// Controller of storage domains (view boxes).
#ifndef TRELVANE_VIEWBOXES_VIEWBOXES_H_
#define TRELVANE_VIEWBOXES_VIEWBOXES_H_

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

namespace viewboxes {

// Query of GetViewBoxes. An absent member or an empty list is not sent.
struct GetViewBoxesParams {
  std::vector<std::string> TenantIds{};
  std::optional<bool> AllUnderHierarchy{};
  std::vector<int64_t> Ids{};
  std::vector<std::string> Names{};
  std::vector<int64_t> ClusterPartitionIds{};
  std::optional<bool> FetchStats{};
  std::optional<bool> FetchTimeSeriesSchema{};
};

class VIEWBOXES {
 public:
  virtual ~VIEWBOXES() = default;

  // GET /public/viewBoxes. Needs the configuration's token; returns the
  // first error it meets (URL, missing token, HTTP client, an APIError for a
  // status outside 200..206, decoder). A filter that matches nothing gives
  // an empty list.
  virtual apihelper::Result<std::vector<models::ViewBox>> GetViewBoxes(
      const GetViewBoxesParams& params) = 0;
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetViewBoxes",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/viewBoxes",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(VIEWBOXES)

}  // namespace viewboxes

#endif  // TRELVANE_VIEWBOXES_VIEWBOXES_H_
