// Objects the cluster holds, read back in the terms of the provider's
// attributes: what an import writes into the state and what the data sources
// answer. The resources' own reads only check that an object exists; these
// read everything of it that the cluster gives back. Each function makes the
// requests it names and returns the first error it meets as the callback's
// error (the cause logged and in its detail, secrets masked).
#ifndef TRELVANE_TRELVANE_READ_BACK_H_
#define TRELVANE_TRELVANE_READ_BACK_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/enum.h"
#include "models/protection_job.h"
#include "models/protection_run.h"
#include "models/protection_source.h"
#include "tfplugin/resource.h"
#include "trelvane/callback.h"
#include "trelvane/resource_trelvane_source_vmware.h"

namespace trelvane {

template <class T>
using ReadBack = std::expected<T, tfplugin::CallbackError>;

// A wire string as an attribute text: without its leading "k" ("kBackupHDD"
// reads "BackupHDD"), as the attributes that select an enumeration write it.
std::string AttributeText(std::string_view wire);
// The attribute text of an enumeration member (AttributeText of its wire
// string); none for the member that stands for no value.
template <models::Enumeration E>
std::optional<std::string> EnumAttributeText(E value) {
  if (value == static_cast<E>(0)) return std::nullopt;
  return AttributeText(models::EnumToWire(value));
}

// A text, a number or a list of texts as an attribute value; null where the
// cluster gave none (an empty list reads as none too).
tfplugin::Value TextOrNull(const std::optional<std::string>& text);
tfplugin::Value IntOrNull(const std::optional<int64_t>& n);
tfplugin::Value NamesOrNull(const std::vector<std::string>& names);
// An identifier as its decimal text, null where the cluster gave none.
tfplugin::Value IdTextOrNull(const std::optional<int64_t>& id);

// ------------------------------------------------------------ sources

// What the cluster gives back of a registered VMware source, as the
// attributes of trelvane_source_vmware hold it. A setting whose switch is off
// reads as the value every update of the resource writes into it (its
// default), so that a configuration that leaves it out plans no change.
struct SourceReadBack {
  int64_t id = 0;
  std::string name;      // the name of the source's object
  std::string endpoint;  // the endpoint it was registered with; its name without one
  // "VCenter", "HostSystem" or "VCloudDirector" (any other type as its
  // attribute text); "VCenter", the resource's default, when none is named.
  std::string vmware_type;
  std::string username;
  bool cap_streams_per_datastore = false;
  int64_t number_of_streams = kSourceDefaultStreams;
  bool enable_latency_throttling = false;
  int64_t new_task_latency = kSourceDefaultLatencyMsecs;
  int64_t active_task_latency = kSourceDefaultLatencyMsecs;
};
SourceReadBack ReadBackSource(const models::ProtectionSourceNode& node);

// The registered VMware source that `text` names: the one with that id when
// `text` is an identifier (AsIdentifier), else the one whose name or
// registered endpoint it is (PickSource, one only). One request: the root
// sources (ListProtectionSourcesRootNodes, VMware).
ReadBack<models::ProtectionSourceNode> FindRegisteredSource(Client& client, const std::string& text,
                                                            const tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta);

// ------------------------------------------------------------ jobs

// The protection job with the id `id`, or the one job named `name`
// (Among::kOnlyOne). With `last_run`, the answer carries the job's latest
// run. One request each.
ReadBack<models::ProtectionJob> JobById(Client& client, int64_t id, bool last_run,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta);
ReadBack<models::ProtectionJob> JobByName(Client& client, const std::string& name, bool last_run,
                                          const tfplugin::ResourceData& d,
                                          const tfplugin::Meta& meta);
// The job that an import text names: by id when `text` is an identifier
// (AsIdentifier), else by name.
ReadBack<models::ProtectionJob> FindJob(Client& client, const std::string& text,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta);

// What a protection job names by identifier, by the names a configuration
// of trelvane_job_vmware uses, and its settings as the cluster holds them
// (none where it holds none).
struct JobReadBack {
  std::string policy;
  std::string policy_id;
  std::string storage_domain;
  int64_t storage_domain_id = 0;
  std::string protection_source;  // the source's name
  int64_t protection_source_id = 0;
  std::optional<std::string> timezone;
  std::optional<std::string> qos_type;  // "BackupHDD", "BackupSSD"
  std::optional<std::string> priority;  // "Low", "Medium", "High"
  std::optional<int64_t> full_sla;
  std::optional<int64_t> incremental_sla;
};
// Looks up the job's policy, storage domain and source by their ids: three
// requests.
ReadBack<JobReadBack> ReadBackJob(Client& client, const models::ProtectionJob& job,
                                  const tfplugin::ResourceData& d, const tfplugin::Meta& meta);

// What a job protects and excludes, by the names of the objects in its
// source's tree: `include` empty when the job protects the whole source.
struct JobObjects {
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  // The names whose lookup (breadth first below the source's first child,
  // as a create or update of the resource resolves them) finds other
  // objects or none: a later change of include or exclude would send those.
  std::vector<std::string> resolve_elsewhere;
};
// Fetches the tree of the job's source (one request) and names the objects.
// An object the tree does not hold cannot be named: that is an error.
ReadBack<JobObjects> ReadBackJobObjects(Client& client, const models::ProtectionJob& job,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta);

// ------------------------------------------------------------ runs

// The attributes of one run, as the data sources list them: `id`,
// `run_type` ("Regular", "Full", "Log", "System"), `status` ("Accepted",
// "Running", "Canceling", "Canceled", "Success", "Failure"), `start_time`
// and `end_time` (RFC 3339, UTC) and the same as microseconds since the Unix
// epoch. What the cluster does not say is null.
tfplugin::Schema RunSchema();
tfplugin::Value RunValue(const models::ProtectionRunInstance& run);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_READ_BACK_H_
