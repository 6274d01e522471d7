#include <utility>

#include "clusters/clusters.h"
#include "operation/operation.h"

namespace clusters {
namespace {

using operation::BodyKind;
using operation::Operation;
using operation::ResultKind;
using unirest::HttpMethod;

template <typename Body>
apihelper::Result<std::shared_ptr<models::CreateClusterResult>> Create(
    const configuration::CONFIGURATION& config, const Operation& op, const Body* body) {
  return operation::CallForRecord<models::CreateClusterResult>(
      config, op, {.required = {{body != nullptr, "body"}}, .body = operation::JsonBody(body)});
}

}  // namespace

struct CLUSTERS_IMPL final : CLUSTERS {
  explicit CLUSTERS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateCloudCluster(
      const models::CreateCloudClusterParameters* body) override {
    return Create(*config, kCreateCloudCluster, body);
  }
  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateVirtualCluster(
      const models::CreateVirtualClusterParameters* body) override {
    return Create(*config, kCreateVirtualCluster, body);
  }
  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreatePhysicalCluster(
      const models::CreatePhysicalClusterParameters* body) override {
    return Create(*config, kCreatePhysicalCluster, body);
  }
  apihelper::Status DestroyCluster() override {
    return operation::CallForStatus(*config, kDestroyCluster, {});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "clusters/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<CLUSTERS> NewCLUSTERS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<CLUSTERS_IMPL>(std::move(config));
}

}  // namespace clusters
