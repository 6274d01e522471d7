// Controller that deploys a new cluster in one of three editions and
// destroys the cluster behind the client's address.
#ifndef TRELVANE_CLUSTERS_CLUSTERS_H_
#define TRELVANE_CLUSTERS_CLUSTERS_H_

#include <memory>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/cluster.h"
#include "operation/controller.h"
#include "operation/lines.h"

namespace clusters {

// Every operation needs the configuration's token and returns the first error
// it meets: a missing body, a URL error, the missing token, the HTTP client's
// error, an APIError for a status outside 200..206, or the decoder's error.
class CLUSTERS {
 public:
  virtual ~CLUSTERS() = default;

  // POST /public/clusters/cloudEdition. The answer is not yet a formed
  // cluster; callers poll the basic cluster information. A JSON null answer
  // gives nullptr and no error.
  virtual apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateCloudCluster(
      const models::CreateCloudClusterParameters* body) = 0;
  // POST /public/clusters/virtualEdition; as CreateCloudCluster.
  virtual apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateVirtualCluster(
      const models::CreateVirtualClusterParameters* body) = 0;
  // POST /public/clusters/physicalEdition; as CreateCloudCluster.
  virtual apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreatePhysicalCluster(
      const models::CreatePhysicalClusterParameters* body) = 0;
  // DELETE /public/clusters, without a body; the answer body is not read.
  virtual apihelper::Status DestroyCluster() = 0;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "clusters/operations.def"
#undef TRELVANE_OPERATION
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"CreateCloudCluster",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/clusters/cloudEdition",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"CreateVirtualCluster",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/clusters/virtualEdition",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"CreatePhysicalCluster",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/clusters/physicalEdition",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"DestroyCluster", {.method = unirest::HttpMethod::kDelete, .path = "/public/clusters"}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(CLUSTERS)

}  // namespace clusters

#endif  // TRELVANE_CLUSTERS_CLUSTERS_H_
