/*
 * Implements the storage domain controller by turning the caller's filters into query pairs and
 * handing them, with the configuration and the operation's entry from the header's table, to the
 * shared list call.
 */
#include <utility>

#include "operation/controller.h"
#include "viewboxes/viewboxes.h"

namespace viewboxes {
struct VIEWBOXES_IMPL final : operation::Controller<VIEWBOXES> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::ViewBox>> GetViewBoxes(
      const GetViewBoxesParams& p) override {
    // The text given to Named has to match an entry of kTypedOperations, which supplies the method
    // and path, so rename both together.
    return operation::CallForList<models::ViewBox>(
        *config, operation::Named(kTypedOperations, "GetViewBoxes"),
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
};

TRELVANE_DEFINE_NEW_CONTROLLER(VIEWBOXES)

}  // namespace viewboxes
