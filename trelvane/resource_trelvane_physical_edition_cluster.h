// trelvane_physical_edition_cluster: deploys a physical edition cluster from
// hardware nodes (node and IPMI address each) with its network and IPMI
// settings, waits for it to form and destroys it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks below.
tfplugin::Resource resourceTrelvanePhysicalEditionCluster();

// Sends the create request and waits for the cluster to form, then reads.
tfplugin::CallbackResult resourceTrelvanePhysicalEditionClusterCreate(tfplugin::ResourceData& d,
                                                                      const tfplugin::Meta& meta);
// Clears the identifier when the cluster address answers without a name.
tfplugin::CallbackResult resourceTrelvanePhysicalEditionClusterRead(tfplugin::ResourceData& d,
                                                                    const tfplugin::Meta& meta);
// Refuses every change and keeps the prior state.
tfplugin::CallbackResult resourceTrelvanePhysicalEditionClusterUpdate(tfplugin::ResourceData& d,
                                                                      const tfplugin::Meta& meta);
// Sends the destroy request and waits for the cluster to dissolve.
tfplugin::CallbackResult resourceTrelvanePhysicalEditionClusterDelete(tfplugin::ResourceData& d,
                                                                      const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_
