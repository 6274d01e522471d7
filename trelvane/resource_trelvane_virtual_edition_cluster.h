// trelvane_virtual_edition_cluster: deploys a virtual edition cluster from a
// set of node addresses with virtual IPs, waits for it to form and destroys
// it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks below.
tfplugin::Resource resourceTrelvaneVirtualEditionCluster();

// Sends the create request and waits for the cluster to form, then reads.
tfplugin::CallbackResult resourceTrelvaneVirtualEditionClusterCreate(tfplugin::ResourceData& d,
                                                                     const tfplugin::Meta& meta);
// Clears the identifier when the cluster address answers without a name.
tfplugin::CallbackResult resourceTrelvaneVirtualEditionClusterRead(tfplugin::ResourceData& d,
                                                                   const tfplugin::Meta& meta);
// Refuses every change and keeps the prior state.
tfplugin::CallbackResult resourceTrelvaneVirtualEditionClusterUpdate(tfplugin::ResourceData& d,
                                                                     const tfplugin::Meta& meta);
// Sends the destroy request and waits for the cluster to dissolve.
tfplugin::CallbackResult resourceTrelvaneVirtualEditionClusterDelete(tfplugin::ResourceData& d,
                                                                     const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_
