#include "trelvane/resource_trelvane_virtual_edition_cluster.h"

#include <string>
#include <utility>
#include <vector>

#include "trelvane/cluster_edition.h"

namespace trelvane {
namespace {

CreateClusterAnswer SendCreate(managementsdk::TRELVANEMANAGEMENTSDK& client,
                               const tfplugin::ResourceData& d) {
  models::CreateVirtualClusterParameters body;
  body.ClusterName = d.GetString("cluster_name");
  body.EncryptionConfig = EncryptionFrom(d);
  body.MetadataFaultTolerance = d.GetInt("metadata_fault_tolerance");
  body.NetworkConfig = VirtualIpNetworkFrom(d);
  std::vector<models::VirtualNodeConfiguration> nodes;
  for (std::string& ip : d.GetStringList("node_ips")) {
    nodes.push_back(
        models::VirtualNodeConfiguration{.NodeId = std::nullopt, .NodeIp = std::move(ip)});
  }
  body.NodeConfigs = std::move(nodes);
  return client.Clusters()->CreateVirtualCluster(&body);
}

tfplugin::Schema Schema() {
  tfplugin::Schema schema =
      CommonClusterAttributes("The name of the new Virtual edition cluster", 1);
  AddVirtualIpAttributes(schema);
  AddNodeIpsAttribute(schema);
  return schema;
}

constexpr ClusterEdition kVirtual{
    .kind = "virtual edition cluster",
    .create_start = "[INFO] Create virtual edition cluster: %s",
    .create_failed = "Failed to create virtual edition cluster",
    .create_accepted = "[INFO] Create request for virtual edition cluster (%s) successful",
    .formed = "[INFO] Successfully created virtual edition cluster %s",
    .no_cluster_id =
        "[WARN] Create answer for virtual edition cluster (%s) carries no cluster id; the cluster "
        "name is its "
        "identifier",
    .gone = "[INFO] %s virtaul edition cluster doesn't exist",
    .update_start = "[INFO] Update virtual edition cluster: %s",
    .update_failed = "Failed to update virtual edition cluster",
    .destroy_start = "[INFO] Destroy virtual edition cluster: %s",
    .destroy_failed = "Failed to destroy virtual edition cluster",
    .destroy_accepted = "[INFO] Destroy request for virtual edition cluster (%s) successful",
    .destroyed = "[INFO] Destroyed virtual edition cluster: %s",
    .send_create = SendCreate,
    .schema = Schema,
};

}  // namespace

tfplugin::Resource resourceTrelvaneVirtualEditionCluster() {
  return EditionClusterResource(kVirtual);
}

}  // namespace trelvane
