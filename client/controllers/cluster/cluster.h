// Controller that answers questions about the cluster behind the client's
// address.
#ifndef TRELVANE_CLUSTER_CLUSTER_H_
#define TRELVANE_CLUSTER_CLUSTER_H_

#include <memory>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/cluster.h"
#include "operation/controller.h"
#include "operation/lines.h"

namespace cluster {

class CLUSTER {
 public:
  virtual ~CLUSTER() = default;

  // GET /public/basicClusterInfo. Works without a token and sends no
  // Authorization header, so it can be asked while a cluster forms or
  // dissolves. A JSON null answer gives nullptr and no error; otherwise the
  // first error met (URL, HTTP client, APIError, decoder).
  virtual apihelper::Result<std::shared_ptr<models::BasicClusterInfo>> GetBasicClusterInfo() = 0;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "cluster/operations.def"
#undef TRELVANE_OPERATION
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetBasicClusterInfo",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/basicClusterInfo",
      .needs_token = false,
      .result = operation::ResultKind::kJson}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(CLUSTER)

}  // namespace cluster

#endif  // TRELVANE_CLUSTER_CLUSTER_H_
