#include <utility>

#include "clusters/clusters.h"
#include "operation/controller.h"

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

struct CLUSTERS_IMPL final : operation::Controller<CLUSTERS> {
  using Controller::Controller;

  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateCloudCluster(
      const models::CreateCloudClusterParameters* body) override {
    return Create(*config, operation::Named(kTypedOperations, "CreateCloudCluster"), body);
  }
  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreateVirtualCluster(
      const models::CreateVirtualClusterParameters* body) override {
    return Create(*config, operation::Named(kTypedOperations, "CreateVirtualCluster"), body);
  }
  apihelper::Result<std::shared_ptr<models::CreateClusterResult>> CreatePhysicalCluster(
      const models::CreatePhysicalClusterParameters* body) override {
    return Create(*config, operation::Named(kTypedOperations, "CreatePhysicalCluster"), body);
  }
  apihelper::Status DestroyCluster() override {
    return operation::CallForStatus(*config, operation::Named(kTypedOperations, "DestroyCluster"),
                                    {});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "clusters/operations.def"
#undef TRELVANE_OPERATION
};

TRELVANE_DEFINE_NEW_CONTROLLER(CLUSTERS)

}  // namespace clusters
