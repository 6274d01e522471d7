// trelvane_physical_edition_cluster: deploys a physical edition cluster from
// hardware nodes (node and IPMI address each) with its network and IPMI
// settings, waits for it to form and destroys it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks: the flows every edition shares
// (cluster_edition.h) with this edition's texts and request.
tfplugin::Resource resourceTrelvanePhysicalEditionCluster();

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_PHYSICAL_EDITION_CLUSTER_H_
