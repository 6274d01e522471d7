#include "trelvane/cluster_edition.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"
#include "trelvane/cause.h"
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

// The private data of a resource whose create stopped waiting before the
// cluster had formed.
constexpr std::string_view kForming = R"({"cluster_forming":true})";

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

PollEnd WaitForClusterName(cluster::CLUSTER& cluster, int64_t timeout_minutes, bool want_name) {
  PollSpec spec{.budget_seconds = BudgetSeconds(timeout_minutes)};
  return PollUntil(spec, [&] {
    auto info = cluster.GetBasicClusterInfo();
    if (!info || *info == nullptr) return false;
    return (*info)->Name.has_value() == want_name;
  });
}

namespace {

// What a basic information query said about the node.
enum class Seen {
  kNamed,    // a formed cluster
  kNoName,   // no cluster (or one still forming)
  kUnknown,  // the query failed or answered null: nothing is known
};

// `cloud edition cluster "c1"`.
std::string Named(const ClusterEdition& e, std::string_view name) {
  return absl::StrCat(tfplugin::Sv(e.kind), " \"", tfplugin::Sv(name), "\"");
}

// How a create's wait ended, for the read that closes the create.
struct GaveUp {
  PollEnd end;
  int64_t budget_seconds;
};

// The read callback, and the read that closes a create whose wait gave up
// (`gave_up`). A resource whose create stopped waiting before the cluster had
// formed carries kForming as its private data: while the node still answers
// without a name, that cluster is forming, not gone, and the resource stays
// (asking the node to form it again would be refused, since it is busy).
CallbackResult CheckCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                            const tfplugin::Meta& meta, std::optional<GaveUp> gave_up) {
  const std::string name = d.GetString(kClusterName);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();

  Seen seen = Seen::kUnknown;
  std::string cause;
  auto info = (*client)->Cluster()->GetBasicClusterInfo();
  if (!info) {
    cause = DescribeCause(info.error(), ConfigFromMeta(meta).clusterVip);
  } else if (*info == nullptr) {
    cause = absl::StrCat("the cluster at ", ConfigFromMeta(meta).clusterVip, " answered null");
  } else {
    seen = (*info)->Name.has_value() ? Seen::kNamed : Seen::kNoName;
  }
  const bool forming = d.Private() == kForming;

  CallbackResult waited;
  if (gave_up && seen != Seen::kNamed) {
    WarnWaitGaveUp(waited, gave_up->end, absl::StrCat(Named(e, name), " to form"),
                   gave_up->budget_seconds,
                   seen == Seen::kNoName ? "The cluster has not formed yet." : "");
  }
  switch (seen) {
    case Seen::kUnknown:
      // A failed query says nothing about the cluster, so the resource stays.
      return std::move(waited).Then(RefreshNotChecked(Named(e, name), cause, d, meta));
    case Seen::kNamed:
      if (forming) {
        LogName(e.formed, name);
        d.SetPrivate("");
      }
      return tfplugin::Ok();
    case Seen::kNoName:
      if (gave_up) return waited;
      if (forming) {
        tfplugin::LogLine(
            absl::StrCat("[WARN] ", Named(e, name), " has not formed yet; the resource is kept"));
        return tfplugin::Ok().Warn(
            absl::StrCat("The ", Named(e, name), " has not formed yet"),
            absl::StrCat(
                "The node at ", ConfigFromMeta(meta).clusterVip,
                " answers without a cluster name. The cluster was still forming when its create "
                "stopped waiting, so the resource is kept: the next apply does not ask the node "
                "to form it again. If the node has given up forming it, destroy the resource: "
                "the destroy of a cluster the node never formed removes it from the state."));
      }
      LogName(e.gone, name);
      d.SetId("");
      return tfplugin::Ok();
  }
  return tfplugin::Ok();
}

// The destroy of a cluster whose create stopped waiting before it had
// formed, refused with 404 (`refused`): the node has formed no cluster ("The
// node is not part of a formed cluster"), so there is nothing to destroy and
// the resource may leave the state, which a destroy asks for. Failing instead
// would keep it there for ever. The node may still be forming it, though,
// which the warning says, with what to check.
CallbackResult NeverFormed(const ClusterEdition& e, std::string_view name,
                           const apihelper::Error& refused, const tfplugin::ResourceData& d,
                           const tfplugin::Meta& meta) {
  LogCallbackError(refused.text(), d, meta);
  tfplugin::LogLine(
      absl::StrCat("[WARN] The node never formed the ", Named(e, name), "; nothing to destroy"));
  const std::string vip = ConfigFromMeta(meta).clusterVip;
  return tfplugin::Ok().Warn(
      absl::StrCat("The ", Named(e, name), " was never formed"),
      absl::StrCat(
          "The destroy request was refused (", ErrorDetail(DescribeCause(refused, vip), d, meta),
          "): the node has not formed the cluster, whose create stopped waiting before it had "
          "formed, so there was nothing to destroy and Terraform removes the resource from its "
          "state. The node may still be forming it: check that the basic cluster information of "
          "the node at ",
          vip,
          " names no cluster. If it names the cluster later, the cluster has formed after all "
          "and must be destroyed on the node."));
}

}  // namespace

CallbackResult CreateEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                    const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const std::string name = d.GetString(kClusterName);
  LogName(e.create_start, name);

  CreateClusterAnswer answer = e.send_create(**client, d);
  if (!answer && !answer.error().accepted()) {
    return FailedCall(std::string(e.create_failed), answer.error(), d, meta);
  }
  if (!answer) {
    // The node accepted the request, so it may be forming the cluster: go on
    // as for an answer without a cluster id.
    AcceptedButUnreadable(
        answer.error(),
        absl::StrCat("[WARN] Create answer for ", tfplugin::Sv(e.kind), " (", name,
                     ") could not be read; the cluster name is its identifier"),
        d, meta);
  }
  LogName(e.create_accepted, name);

  const int64_t timeout = d.GetInt(kOperationTimeout);
  const PollEnd end = WaitForClusterName(*(*client)->Cluster(), timeout, /*want_name=*/true);
  if (end == PollEnd::kDone) LogName(e.formed, name);

  const models::CreateClusterResult* result = answer ? answer->get() : nullptr;
  if (result != nullptr && result->ClusterId.has_value()) {
    d.SetId(std::to_string(*result->ClusterId));
  } else {
    // The cluster side accepted the request and may be forming a cluster:
    // keep a resource for it rather than dropping it from the state.
    if (answer) LogName(e.no_cluster_id, name);
    d.SetId(name.empty() ? kUnnamedClusterId : name);
  }
  if (end == PollEnd::kDone) return CheckCluster(e, d, meta, std::nullopt);
  // The cluster may still be forming: it stays in the state until a read
  // sees it formed (or a node that was never asked to form it).
  d.SetPrivate(std::string(kForming));
  if (end == PollEnd::kStopped) {
    // After Terraform's Stop no request goes out, so there is no read to
    // tell a formed cluster from one still forming.
    CallbackResult waited;
    WarnWaitGaveUp(waited, end, absl::StrCat(Named(e, name), " to form"), BudgetSeconds(timeout));
    return waited;
  }
  return CheckCluster(e, d, meta, GaveUp{end, BudgetSeconds(timeout)});
}

CallbackResult ReadEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                  const tfplugin::Meta& meta) {
  return CheckCluster(e, d, meta, std::nullopt);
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
    const apihelper::APIError* refused = destroyed.error().api();
    if (refused != nullptr && refused->ResponseCode == 404 && d.Private() == kForming) {
      return NeverFormed(e, name, destroyed.error(), d, meta);
    }
    return FailedCall(std::string(e.destroy_failed), destroyed.error(), d, meta);
  }
  LogName(e.destroy_accepted, name);

  const int64_t timeout = d.GetInt(kOperationTimeout);
  const PollEnd end = WaitForClusterName(*(*client)->Cluster(), timeout, /*want_name=*/false);
  CallbackResult result;
  if (end == PollEnd::kDone) {
    LogName(e.destroyed, name);
  } else {
    // Without a budget no query was sent, so nothing was seen.
    WarnWaitGaveUp(result, end, absl::StrCat(Named(e, name), " to dissolve"),
                   BudgetSeconds(timeout), timeout > 0 ? "The cluster was not gone yet." : "",
                   /*destroying=*/true);
  }
  return result;
}

tfplugin::Resource EditionClusterResource(const ClusterEdition& e) {
  return tfplugin::Resource{
      .schema = e.schema(),
      .create = [&e](tfplugin::ResourceData& d,
                     const tfplugin::Meta& meta) { return CreateEditionCluster(e, d, meta); },
      .read = [&e](tfplugin::ResourceData& d,
                   const tfplugin::Meta& meta) { return ReadEditionCluster(e, d, meta); },
      .update = [&e](tfplugin::ResourceData& d,
                     const tfplugin::Meta& meta) { return UpdateEditionCluster(e, d, meta); },
      .del = [&e](tfplugin::ResourceData& d,
                  const tfplugin::Meta& meta) { return DeleteEditionCluster(e, d, meta); },
      .validate = e.validate != nullptr ? e.validate : ValidateEditionCluster,
      .no_import = kClusterNoImport,
  };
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
  // The networks of every edition are IPv4, given by a dotted subnet mask.
  // An edition checks the attributes it has.
  const auto has = [&](std::string_view name) { return config.type().attrs().contains(name); };
  for (std::string_view mask : {"cluster_subnet_mask", "ipmi_subnet_mask"}) {
    if (has(mask)) WarnUnlessSubnetMask(config, mask, diags);
  }
  const struct {
    std::string_view attribute;
    std::string_view what;
  } addresses[] = {
      {"node_ips", "The nodes' addresses"},
      {"virtual_ips", "The virtual IPs"},
      {"cluster_gateway", "The cluster's gateway"},
      {"ipmi_gateway", "The IPMI gateway"},
  };
  for (const auto& a : addresses) {
    if (has(a.attribute)) WarnUnlessIpv4(config, a.attribute, a.what, diags);
  }
  if (has("node_configs")) {
    WarnUnlessIpv4(config, "node_configs", "The nodes' addresses and IPMI addresses", diags,
                   {"node_ip", "node_ipmi_ip"});
  }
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

models::NetworkConfiguration VirtualIpNetworkFrom(const tfplugin::ResourceData& d) {
  return models::NetworkConfiguration{
      .ClusterGateway = d.GetString("cluster_gateway"),
      .ClusterSubnetMask = d.GetString("cluster_subnet_mask"),
      .DnsServers = d.GetStringList("dns_servers"),
      .DomainNames = d.GetStringList("domain_names"),
      .NtpServers = d.GetStringList("ntp_servers"),
      .VipHostname = d.GetString("virtual_ip_hostname"),
      .Vips = d.GetStringList("virtual_ips"),
  };
}

}  // namespace trelvane
