// The flows shared by the three cluster deployment resources (cloud, virtual
// and physical edition): create and wait for the cluster to form, read by
// existence only, refuse every update, destroy and wait for the cluster to
// dissolve. Each edition supplies its texts, its extra attributes and the
// function that fills and sends its create request.
#ifndef TRELVANE_TRELVANE_CLUSTER_EDITION_H_
#define TRELVANE_TRELVANE_CLUSTER_EDITION_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "apihelper/error.h"
#include "cluster/cluster.h"
#include "managementsdk/managementsdk.h"
#include "models/cluster.h"
#include "tfplugin/resource.h"
#include "trelvane/callback.h"

namespace trelvane {

using CreateClusterAnswer = apihelper::Result<std::shared_ptr<models::CreateClusterResult>>;

// Everything that differs between editions. In the texts "%s" stands for the
// configured cluster_name (one occurrence at most).
struct ClusterEdition {
  std::string_view kind;              // "cloud edition cluster", in warnings
  std::string_view create_start;      // logged before the create request
  std::string_view create_failed;     // returned when the create request fails
  std::string_view create_accepted;   // logged after the create request
  std::string_view formed;            // logged when the cluster has formed
  std::string_view no_cluster_id;     // logged when the create answer names no cluster id
  std::string_view gone;              // logged by read when the cluster is gone
  std::string_view update_start;      // logged by update
  std::string_view update_failed;     // returned by update
  std::string_view destroy_start;     // logged before the destroy request
  std::string_view destroy_failed;    // returned when the destroy request fails
  std::string_view destroy_accepted;  // logged after the destroy request
  std::string_view destroyed;         // logged when the cluster has dissolved
  // Fills the edition's create request from the resource data and sends it.
  CreateClusterAnswer (*send_create)(managementsdk::TRELVANEMANAGEMENTSDK& client,
                                     const tfplugin::ResourceData& d);
  // The edition's attributes: CommonClusterAttributes and its own.
  tfplugin::Schema (*schema)();
  // The edition's checks of its configuration; none: ValidateEditionCluster.
  void (*validate)(const tfplugin::Value& config, tfplugin::Diagnostics& diags) = nullptr;
};

// The resource of edition `e`: its schema, the four flows below run with its
// texts, and its checks (ValidateEditionCluster unless it has its own). `e`
// must outlive the resource.
tfplugin::Resource EditionClusterResource(const ClusterEdition& e);

// `text` with its "%s" replaced by `name`.
std::string FillName(std::string_view text, std::string_view name);

// Builds a client, logs create_start, sends the create request, waits for
// the cluster to form (the budget is operation_timeout minutes), sets the
// identifier to the decimal cluster id of the create answer and reads the
// cluster as ReadEditionCluster does. An answer without a cluster id (or a
// JSON null answer) still waits; the identifier then becomes the cluster
// name, so the cluster being formed stays in the host's view, and
// no_cluster_id is logged. So does an answer the node accepted that could
// not be read (cut off, not JSON). When the create request fails otherwise
// (refused, or no answer): logs its text, returns create_failed (the cause
// as its detail) and leaves the identifier unset.
// A wait that gave up (budget spent, or Terraform's Stop) marks the resource
// as forming (private data) before that read: a node that still answers
// without a name is then forming the cluster, and the create succeeds with
// the identifier and a warning that the cluster has not formed yet, instead
// of losing the cluster from the state.
tfplugin::CallbackResult CreateEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                              const tfplugin::Meta& meta);
// Asks the basic cluster information: an answer without a name logs gone and
// clears the identifier, unless the resource is marked as forming (then it
// stays, with a warning that the cluster has not formed yet); an answer with
// any name keeps it and ends the forming mark; a failed query or a JSON null
// answer changes nothing and warns that the cluster could not be checked.
// Fails only when no client can be built.
tfplugin::CallbackResult ReadEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                            const tfplugin::Meta& meta);
// Logs update_start, turns on partial-update mode with nothing marked saved
// (the host keeps the prior state), builds a client and returns
// update_failed. Sends nothing else to the cluster.
tfplugin::CallbackResult UpdateEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                              const tfplugin::Meta& meta);
// Logs destroy_start, sends the destroy request (on failure: logs its text
// and returns destroy_failed with the cause as its detail) and waits for an
// answer without a name, then logs destroyed. A wait that gives up (budget
// spent, or Stop) still succeeds, without that line, with a warning. A
// resource marked as forming whose destroy request is answered 404 (the
// node formed no cluster) succeeds at once, with a warning that the node
// never formed it and may still be forming it.
tfplugin::CallbackResult DeleteEditionCluster(const ClusterEdition& e, tfplugin::ResourceData& d,
                                              const tfplugin::Meta& meta);

// Polls the basic cluster information until it answers with a name
// (`want_name` true: formed) or without one (false: dissolved), or until
// operation_timeout minutes of 30-second sleeps are spent. A failed query and
// a JSON null answer count as not there yet. kDone when the state was seen.
PollEnd WaitForClusterName(cluster::CLUSTER& cluster, int64_t timeout_minutes, bool want_name);

// Attributes all three editions share. `cluster_name_description` and
// `rotation_default` are the edition's own.
tfplugin::Schema CommonClusterAttributes(std::string cluster_name_description,
                                         int64_t rotation_default);
// virtual_ips and virtual_ip_hostname (virtual and physical edition).
void AddVirtualIpAttributes(tfplugin::Schema& schema);
// node_ips (cloud and virtual edition).
void AddNodeIpsAttribute(tfplugin::Schema& schema);

// The configuration checks every edition shares: a negative
// operation_timeout, which leaves no time to wait, and values the cluster
// can never use: a subnet mask that is none, and node, virtual, gateway and
// IPMI addresses that are not IPv4 addresses alone.
void ValidateEditionCluster(const tfplugin::Value& config, tfplugin::Diagnostics& diags);

// Why no edition offers import, and what to do instead.
inline constexpr char kClusterNoImport[] =
    "A cluster's deployment settings (its nodes, networks, encryption and IPMI settings) cannot "
    "be read back from the cluster, so an import could not fill them. To refer to a cluster "
    "that exists, read it with the trelvane_cluster data source.";

// The EncryptionConfiguration every edition sends, all members present.
models::EncryptionConfiguration EncryptionFrom(const tfplugin::ResourceData& d);
// The NetworkConfiguration of the editions with virtual IPs (virtual and
// physical), all members present.
models::NetworkConfiguration VirtualIpNetworkFrom(const tfplugin::ResourceData& d);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_CLUSTER_EDITION_H_
