// trelvane_virtual_edition_cluster: deploys a virtual edition cluster from a
// set of node addresses with virtual IPs, waits for it to form and destroys
// it again.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_

#include "tfplugin/resource.h"

namespace trelvane {

// The schema and the four callbacks: the flows every edition shares
// (cluster_edition.h) with this edition's texts and request.
tfplugin::Resource resourceTrelvaneVirtualEditionCluster();

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_VIRTUAL_EDITION_CLUSTER_H_
