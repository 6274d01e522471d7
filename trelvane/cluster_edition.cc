#include "trelvane/cluster_edition.h"

#include <string>
#include <utility>
#include <vector>

#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::CallbackResult;

constexpr char kClusterName[] = "cluster_name";
constexpr char kOperationTimeout[] = "operation_timeout";

// Identifier used when a create answer names no cluster and the configured
// name is empty too: any non-empty text keeps the resource in the state.
constexpr char kUnnamedClusterId[] = "unknown";

void LogName(std::string_view text, std::string_view name) {
  tfplugin::LogLine(FillName(text, name));
}

}  // namespace

std::string FillName(std::string_view text, std::string_view name) {
  size_t at = text.find("%s");
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(name).append(text.substr(at + 2));
  return out;
}

bool WaitForClusterName(cluster::CLUSTER& cluster, int64_t timeout_minutes, bool want_name) {
  PollSpec spec{.budget_seconds = BudgetSeconds(timeout_minutes)};
  return PollUntil(spec, [&] {
           auto info = cluster.GetBasicClusterInfo();
           if (!info || *info == nullptr) return false;
           return (*info)->Name.has_value() == want_name;
         }) == PollEnd::kDone;
}

CallbackResult CreateEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                    const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const std::string name = d.GetString(kClusterName);
  LogName(e.create_start, name);

  CreateClusterAnswer answer = e.send_create(**client, d);
  if (!answer) {
    LogCallbackError(answer.error().text(), d, meta);
    return tfplugin::Fail(std::string(e.create_failed));
  }
  LogName(e.create_accepted, name);

  if (WaitForClusterName(*(*client)->Cluster(), d.GetInt(kOperationTimeout), /*want_name=*/true)) {
    LogName(e.formed, name);
  }

  const models::CreateClusterResult* result = answer->get();
  if (result != nullptr && result->ClusterId.has_value()) {
    d.SetId(std::to_string(*result->ClusterId));
  } else {
    // The cluster side accepted the request and may be forming a cluster:
    // keep a resource for it rather than dropping it from the state.
    LogName(e.no_cluster_id, name);
    d.SetId(name.empty() ? kUnnamedClusterId : name);
  }
  return ReadEditionCluster(e, d, meta);
}

CallbackResult ReadEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                  const tfplugin::Meta& meta) {
  const std::string name = d.GetString(kClusterName);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  auto info = (*client)->Cluster()->GetBasicClusterInfo();
  // A failed query or an answer without a record says nothing about the
  // cluster, so the resource stays as it is.
  if (!info || *info == nullptr) return tfplugin::Ok();
  if (!(*info)->Name.has_value()) {
    LogName(e.gone, name);
    d.SetId("");
  }
  return tfplugin::Ok();
}

CallbackResult UpdateEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                    const tfplugin::Meta& meta) {
  LogName(e.update_start, d.GetString(kClusterName));
  d.Partial(true);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  return tfplugin::Fail(std::string(e.update_failed));
}

CallbackResult DeleteEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                    const tfplugin::Meta& meta) {
  const std::string name = d.GetString(kClusterName);
  LogName(e.destroy_start, name);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  apihelper::Status destroyed = (*client)->Clusters()->DestroyCluster();
  if (!destroyed) {
    LogCallbackError(destroyed.error().text(), d, meta);
    return tfplugin::Fail(std::string(e.destroy_failed));
  }
  LogName(e.destroy_accepted, name);

  if (WaitForClusterName(*(*client)->Cluster(), d.GetInt(kOperationTimeout), /*want_name=*/false)) {
    LogName(e.destroyed, name);
  }
  return tfplugin::Ok();
}

tfplugin::Schema CommonClusterAttributes(std::string cluster_name_description,
                                         int64_t rotation_default) {
  return {
      {kClusterName,
       Attribute::String().Required().Description(std::move(cluster_name_description))},
      {"metadata_fault_tolerance",
       Attribute::Int().Optional().Default(int64_t{0}).Description("The metadata fault tolerance")},
      {kOperationTimeout,
       Attribute::Int()
           .Optional()
           .Default(int64_t{120})
           .Description("The time to wait in minutes for cluster creation or destruction")},
      {"enable_encryption", Attribute::Bool().Optional().Default(true).Description(
                                "Specifies whether or not to enable encryption.\n\t\t\t\t If "
                                "encryption is enabled, all data on the "
                                "cluster will be encrypted")},
      {"enable_fips_mode", Attribute::Bool().Optional().Default(true).Description(
                               "Specifies whether or not to enable FIPS mode.\n\t\t\t\t This must "
                               "be set to true in order to enable "
                               "FIPS")},
      {"encryption_keys_rotation_period",
       Attribute::Int()
           .Optional()
           .Default(rotation_default)
           .Description("The rotation period for encryption keys in days")},
      {"cluster_gateway", Attribute::String().Required().Description(
                              "The default gateway IP address for the cluster network")},
      {"cluster_subnet_mask",
       Attribute::String().Required().Description("The subnet mask of the cluster network")},
      {"domain_names", Attribute::StringSet().Required().Description(
                           "The domain names to configure on the cluster")},
      {"ntp_servers", Attribute::StringSet().Required().Description(
                          "The NTP servers to configure on the cluster")},
      {"dns_servers", Attribute::StringSet().Required().Description(
                          "The DNS servers to configure on the cluster")},
  };
}

void ValidateEditionCluster(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  WarnNegativeTimeout(config, kOperationTimeout,
                      "for the cluster to form (on create) or to be destroyed (on destroy)", diags);
}

void AddVirtualIpAttributes(tfplugin::Schema& schema) {
  schema.emplace("virtual_ips", Attribute::StringSet().Required().Description(
                                    "The virtauls IPs for the new cluster"));
  schema.emplace("virtual_ip_hostname",
                 Attribute::String().Required().Description("The virtual IP hostname"));
}

void AddNodeIpsAttribute(tfplugin::Schema& schema) {
  schema.emplace("node_ips", Attribute::StringSet().Required().Description(
                                 "IP addresses of the nodes in the cluster"));
}

models::EncryptionConfiguration EncryptionFrom(const tfplugin::ResourceData& d) {
  return models::EncryptionConfiguration{
      .EnableEncryption = d.GetBool("enable_encryption"),
      .EnableFipsMode = d.GetBool("enable_fips_mode"),
      .RotationPeriod = d.GetInt("encryption_keys_rotation_period"),
  };
}

}  // namespace trelvane
