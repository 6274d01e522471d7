// trelvane_cloud_edition_cluster: deploys a cloud edition cluster from a set
// of node addresses, waits for it to form and destroys it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks: the flows every edition shares
// (cluster_edition.h) with this edition's texts and request.
tfplugin::Resource resourceTrelvaneCloudEditionCluster();

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_CLOUD_EDITION_CLUSTER_H_
