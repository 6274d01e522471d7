#include <utility>

#include "cluster/cluster.h"
#include "operation/controller.h"

namespace cluster {
struct CLUSTER_IMPL final : operation::Controller<CLUSTER> {
  using Controller::Controller;

  apihelper::Result<std::shared_ptr<models::BasicClusterInfo>> GetBasicClusterInfo() override {
    return operation::CallForRecord<models::BasicClusterInfo>(
        *config, operation::Named(kTypedOperations, "GetBasicClusterInfo"), {});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "cluster/operations.def"
#undef TRELVANE_OPERATION
};

TRELVANE_DEFINE_NEW_CONTROLLER(CLUSTER)

}  // namespace cluster
