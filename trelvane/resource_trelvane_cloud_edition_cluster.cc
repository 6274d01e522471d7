#include "trelvane/resource_trelvane_cloud_edition_cluster.h"

#include <utility>

#include "trelvane/cluster_edition.h"

namespace trelvane {
namespace {

// Copies the configuration into the request body and sends it. The keys read here must exist in
// the schema built below: node_ips comes from AddNodeIpsAttribute there. `body` is a local passed
// by address, so it has to live until the call returns.
CreateClusterAnswer SendCreate(managementsdk::TRELVANEMANAGEMENTSDK& client,
                               const tfplugin::ResourceData& d) {
  models::CreateCloudClusterParameters body;
  body.ClusterName = d.GetString("cluster_name");
  body.EncryptionConfig = EncryptionFrom(d);
  body.MetadataFaultTolerance = d.GetInt("metadata_fault_tolerance");
  body.NetworkConfig = models::CloudNetworkConfiguration{
      .ClusterGateway = d.GetString("cluster_gateway"),
      .ClusterSubnetMask = d.GetString("cluster_subnet_mask"),
      .DnsServers = d.GetStringList("dns_servers"),
      .DomainNames = d.GetStringList("domain_names"),
      .NtpServers = d.GetStringList("ntp_servers"),
  };
  body.NodeIps = d.GetStringList("node_ips");
  return client.Clusters()->CreateCloudCluster(&body);
}

tfplugin::Schema Schema() {
  tfplugin::Schema schema = CommonClusterAttributes("The name of the new Cloud edition cluster", 0);
  AddNodeIpsAttribute(schema);
  return schema;
}

constexpr ClusterEdition kCloud{
    .kind = "cloud edition cluster",
    .create_start = "[INFO] Create cloud edition cluster: %s",
    .create_failed = "Failed to create a cloud edition cluster",
    .create_accepted = "[INFO] Create request for cloud edition cluster (%s) successful",
    .formed = "[INFO] Successfully created cloud edition cluster %s",
    .no_cluster_id =
        "[WARN] Create answer for cloud edition cluster (%s) carries no cluster id; the cluster "
        "name is its identifier",
    .gone = "[INFO] %s cloud edition cluster doesn't exist",
    .update_start = "[INFO] Update cloud edition cluster: %s",
    .update_failed = "Failed to update cloud edition cluster",
    .destroy_start = "[INFO] Destroy cloud edition cluster: %s",
    .destroy_failed = "Failed to destroy cloud edition cluster",
    .destroy_accepted = "[INFO] Destroy request for cloud edition cluster (%s) successful",
    .destroyed = "[INFO] Destroyed cloud edition cluster: %s",
    .send_create = SendCreate,
    .schema = Schema,
};

}  // namespace

tfplugin::Resource resourceTrelvaneCloudEditionCluster() { return EditionClusterResource(kCloud); }

}  // namespace trelvane
