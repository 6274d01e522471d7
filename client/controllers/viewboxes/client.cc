#include <utility>

#include "operation/operation.h"
#include "viewboxes/viewboxes.h"

namespace viewboxes {
struct VIEWBOXES_IMPL final : VIEWBOXES {
  explicit VIEWBOXES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  apihelper::Result<std::vector<models::ViewBox>> GetViewBoxes(
      const GetViewBoxesParams& p) override {
    return operation::CallForList<models::ViewBox>(
        *config, kGetViewBoxes,
        {.query = {
             {"tenantIds", apihelper::StringList{p.TenantIds}},
             {"allUnderHierarchy", apihelper::Value::RefTo(p.AllUnderHierarchy)},
             {"ids", apihelper::Int64List{p.Ids}},
             {"names", apihelper::StringList{p.Names}},
             {"clusterPartitionIds", apihelper::Int64List{p.ClusterPartitionIds}},
             {"fetchStats", apihelper::Value::RefTo(p.FetchStats)},
             {"fetchTimeSeriesSchema", apihelper::Value::RefTo(p.FetchTimeSeriesSchema)},
         }});
  }

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<VIEWBOXES> NewVIEWBOXES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<VIEWBOXES_IMPL>(std::move(config));
}

}  // namespace viewboxes
