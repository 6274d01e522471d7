#include <utility>

#include "cluster/cluster.h"
#include "operation/operation.h"

namespace cluster {
struct CLUSTER_IMPL final : CLUSTER {
  explicit CLUSTER_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  apihelper::Result<std::shared_ptr<models::BasicClusterInfo>> GetBasicClusterInfo() override {
    return operation::CallForRecord<models::BasicClusterInfo>(*config, kGetBasicClusterInfo, {});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "cluster/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<CLUSTER> NewCLUSTER(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<CLUSTER_IMPL>(std::move(config));
}

}  // namespace cluster
