#include "trelvane/resource_trelvane_physical_edition_cluster.h"

#include <string>
#include <utility>
#include <vector>

#include "trelvane/cluster_edition.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;

constexpr char kIpmiPassword[] = "ipmi_password";
constexpr char kIpmiPasswordWo[] = "ipmi_password_wo";
constexpr char kIpmiPasswordWoVersion[] = "ipmi_password_wo_version";

// The IPMI password to send: ipmi_password_wo when the configuration gives
// one, else ipmi_password.
std::string IpmiPasswordOf(const tfplugin::ResourceData& d) {
  std::string wo = d.GetString(kIpmiPasswordWo);
  return wo.empty() ? d.GetString(kIpmiPassword) : wo;
}

void ValidatePhysicalEditionCluster(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  ValidateEditionCluster(config, diags);
  WarnVersionWithoutWriteOnly(config, kIpmiPasswordWoVersion, kIpmiPasswordWo, diags);
}

CreateClusterAnswer SendCreate(managementsdk::TRELVANEMANAGEMENTSDK& client,
                               const tfplugin::ResourceData& d) {
  models::CreatePhysicalClusterParameters body;
  body.ClusterName = d.GetString("cluster_name");
  body.EncryptionConfig = EncryptionFrom(d);
  body.IpmiConfig = models::IpmiConfiguration{
      .IpmiGateway = d.GetString("ipmi_gateway"),
      .IpmiPassword = IpmiPasswordOf(d),
      .IpmiSubnetMask = d.GetString("ipmi_subnet_mask"),
      .IpmiUsername = d.GetString("ipmi_username"),
  };
  body.MetadataFaultTolerance = d.GetInt("metadata_fault_tolerance");
  body.NetworkConfig = VirtualIpNetworkFrom(d);
  std::vector<models::PhysicalNodeConfiguration> nodes;
  for (const tfplugin::Value& block : d.Get("node_configs").AsList()) {
    nodes.push_back(models::PhysicalNodeConfiguration{
        .NodeId = std::nullopt,
        .NodeIp = block.GetAttr("node_ip").AsString(),
        .NodeIpmiIp = block.GetAttr("node_ipmi_ip").AsString(),
    });
  }
  body.NodeConfigs = std::move(nodes);
  return client.Clusters()->CreatePhysicalCluster(&body);
}

tfplugin::Schema Schema() {
  tfplugin::Schema schema =
      CommonClusterAttributes("The name of the new Physical edition cluste", 1);
  AddVirtualIpAttributes(schema);
  schema.emplace("ipmi_gateway", Attribute::String().Required().Description(
                                     "The default gateway IP address for the IPMI network"));
  schema.emplace(kIpmiPassword,
                 Attribute::String()
                     .Required()
                     .Sensitive()
                     .EnvDefault({"PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD"}, std::string())
                     .ConflictsWith({kIpmiPasswordWo})
                     .Description("The IPMI password"));
  schema.emplace(kIpmiPasswordWo,
                 Attribute::String().Optional().Sensitive().WriteOnly().Description(
                     "The IPMI password, write-only: sent to the cluster and "
                     "never kept in the plan or the state (Terraform 1.11 and "
                     "later)"));
  schema.emplace(kIpmiPasswordWoVersion,
                 Attribute::Int().Optional().Description(
                     "A number to change whenever ipmi_password_wo changes; stored in the state"));
  schema.emplace("ipmi_subnet_mask", Attribute::String().Required().Description(
                                         "The subnet mask for the IPMI network"));
  schema.emplace("ipmi_username",
                 Attribute::String()
                     .Required()
                     .EnvDefault({"PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME"}, std::string())
                     .Description("The IPMI username"));
  schema.emplace(
      "node_configs",
      Attribute::BlockSet(
          {
              {"node_ip", Attribute::String().Required().Description("IP address for this node")},
              {"node_ipmi_ip", Attribute::String().Required().Description("IPMI IP for this node")},
          })
          .Required()
          .Description("The configuration for the nodes in the new cluster"));
  return schema;
}

constexpr ClusterEdition kPhysical{
    .kind = "physical edition cluster",
    .create_start = "[INFO] Create physical edition cluster: %s",
    .create_failed = "Failed to create physical edition cluster",
    .create_accepted = "[INFO] Create request for physical edition cluster (%s) successful",
    .formed = "[INFO] Successfully created physical edition cluster %s",
    .no_cluster_id =
        "[WARN] Create answer for physical edition cluster (%s) carries no cluster id; the cluster "
        "name is its "
        "identifier",
    .gone = "[INFO] %s physical edition cluster doesn't exist",
    .update_start = "[INFO] Update physical edition cluster: %s",
    .update_failed = "Failed to update physical edition cluster",
    .destroy_start = "[INFO] Destroy physical edition cluster: %s",
    .destroy_failed = "Failed to destroy physical edition cluster",
    .destroy_accepted = "[INFO] Destroy request for physical edition cluster (%s) successful",
    .destroyed = "[INFO] Destroyed physical edition cluster: %s",
    .send_create = SendCreate,
    .schema = Schema,
    .validate = ValidatePhysicalEditionCluster,
};

}  // namespace

tfplugin::Resource resourceTrelvanePhysicalEditionCluster() {
  return EditionClusterResource(kPhysical);
}

}  // namespace trelvane
