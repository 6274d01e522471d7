// trelvane_cloud_edition_cluster: deploys a cloud edition cluster from a set
// of node addresses, waits for it to form and destroys it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks below.
tfplugin::Resource resourceTrelvaneCloudEditionCluster();

// Sends the create request and waits for the cluster to form, then reads.
tfplugin::CallbackResult resourceTrelvaneCloudEditionClusterCreate(tfplugin::ResourceData& d,
                                                                   const tfplugin::Meta& meta);
// Clears the identifier when the cluster address answers without a name.
tfplugin::CallbackResult resourceTrelvaneCloudEditionClusterRead(tfplugin::ResourceData& d,
                                                                 const tfplugin::Meta& meta);
// Refuses every change and keeps the prior state.
tfplugin::CallbackResult resourceTrelvaneCloudEditionClusterUpdate(tfplugin::ResourceData& d,
                                                                   const tfplugin::Meta& meta);
// Sends the destroy request and waits for the cluster to dissolve.
tfplugin::CallbackResult resourceTrelvaneCloudEditionClusterDelete(tfplugin::ResourceData& d,
                                                                   const tfplugin::Meta& meta);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_
