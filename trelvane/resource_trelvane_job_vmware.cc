#include "trelvane/resource_trelvane_job_vmware.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "json/json_view.h"
#include "models/protection_job.h"
#include "models/protection_source.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"
#include "trelvane/cause.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::CallbackError;
using tfplugin::CallbackResult;

// These keys serve both the schema and the reads from the resource data, so each attribute is
// spelled in one place. Changing a text changes the attribute name that configurations must use.
constexpr char kName[] = "name";
constexpr char kProtectionSource[] = "protection_source";
constexpr char kTimezone[] = "timezone";
constexpr char kInclude[] = "include";
constexpr char kExclude[] = "exclude";
constexpr char kPolicy[] = "policy";
constexpr char kStorageDomain[] = "storage_domain";
constexpr char kQosType[] = "qos_type";
constexpr char kFullSla[] = "full_sla";
constexpr char kIncrementalSla[] = "incremental_sla";
constexpr char kPriority[] = "priority";
// Read by Delete alone: Create and Update send nothing for it, so changing it has no effect on the
// job until the resource is deleted.
constexpr char kDeleteSnapshots[] = "delete_snapshots";

constexpr char kCreateFailed[] = "Failed to create the protection job";

// Defaults that the checks name and an import writes where the cluster
// keeps nothing.
constexpr int64_t kDefaultFullSlaMins = 120;
constexpr int64_t kDefaultIncrementalSlaMins = 60;
constexpr bool kDefaultDeleteSnapshots = false;

// The attribute texts that select an enumeration member, compared exactly;
// any other text leaves the member out and the cluster's default applies.
template <class E>
struct EnumText {
  std::string_view text;
  E value;
};
// ValidateJobVMware picks entries out of this table by index. An entry added here has to be added
// to its list too, or a text that EnumFor accepts would still draw the warning.
constexpr EnumText<models::QosTypeEnum> kQosTypes[] = {
    {"BackupHDD", models::QosTypeEnum_kBackupHDD},
    {"BackupSSD", models::QosTypeEnum_kBackupSSD},
};
// Indexed by ValidateJobVMware like the table above. The position of an entry carries no meaning
// for EnumFor, which goes by the text alone.
constexpr EnumText<models::PriorityEnum> kPriorities[] = {
    {"Low", models::PriorityEnum_kLow},
    {"Medium", models::PriorityEnum_kMedium},
    {"High", models::PriorityEnum_kHigh},
};

// Scans the table in order and returns the first entry whose text is equal. "High" gives
// PriorityEnum_kHigh, while "high" matches no entry and gives 0.
template <class E, size_t N>
E EnumFor(const EnumText<E> (&table)[N], std::string_view text) {
  for (const EnumText<E>& t : table) {
    if (t.text == text) return t.value;
  }
  // Zero stands for "no member chosen", so an enumerator used in a table must not have the value
  // 0, or choosing it would look the same as an unknown text.
  return static_cast<E>(0);
}

void ValidateJobVMware(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  WarnUnlessOneOf(
      config, kQosType, {kQosTypes[0].text, kQosTypes[1].text},
      "the request carries no qosType member, so the cluster decides the QoS policy type", diags);
  WarnUnlessOneOf(
      config, kPriority, {kPriorities[0].text, kPriorities[1].text, kPriorities[2].text},
      "the request carries no priority member, so the cluster decides the priority", diags);
  WarnNegativeMinutes(config, kFullSla, "a run of a full backup is expected to take (its SLA)",
                      "the job's create or update", kDefaultFullSlaMins, diags);
  WarnNegativeMinutes(config, kIncrementalSla,
                      "a run of an incremental backup is expected to take (its SLA)",
                      "the job's create or update", kDefaultIncrementalSlaMins, diags);
}

// The identifier as a job id: base 10, and 0 for a text that is no number.
int64_t JobId(const tfplugin::ResourceData& d) {
  int64_t id = 0;
  // SimpleAtoi leaves its output unspecified when it fails, so the 0 is returned explicitly
  // instead of relying on the initial value of id.
  if (!absl::SimpleAtoi(d.Id(), &id)) return 0;
  return id;
}

// Result of a lookup: either the value or a finished error that a callback can return as it is.
// Callers test it before dereferencing, since reading the value of a failed one is undefined
// behaviour.
template <class T>
using Found = std::expected<T, CallbackError>;

// The id of the policy named `policy`, among those the cluster lists under
// that name.
Found<std::string> LookUpPolicy(Client& client, const tfplugin::ResourceData& d,
                                const tfplugin::Meta& meta) {
  auto policy = LookUpByName(client, kPolicyLookup, d.GetString(kPolicy), d, meta);
  if (!policy) return std::unexpected(std::move(policy.error()));
  return policy->Id.value_or("");
}

// The id of the storage domain named `storage_domain`, among those the
// cluster lists under that name.
Found<int64_t> LookUpStorageDomain(Client& client, const tfplugin::ResourceData& d,
                                   const tfplugin::Meta& meta) {
  auto box = LookUpByName(client, kStorageDomainLookup, d.GetString(kStorageDomain), d, meta);
  if (!box) return std::unexpected(std::move(box.error()));
  return box->Id.value_or(0);
}

// The id of the registered VMware source known as `protection_source` (its
// name, or else its registered endpoint); the last matching root node wins.
Found<int64_t> LookUpSource(Client& client, const tfplugin::ResourceData& d,
                            const tfplugin::Meta& meta) {
  auto roots = client->ProtectionSources()->ListProtectionSourcesRootNodes(
      {.Environments = {models::EnvironmentListProtectionSourcesRootNodesEnum_kVMware}});
  if (!roots) {
    return std::unexpected(
        FailedCall("Error in getting the protection source", roots.error(), d, meta));
  }
  const std::string wanted = d.GetString(kProtectionSource);
  int64_t id = 0;
  std::vector<std::string_view> registered;
  for (const models::ProtectionSourceNode& node : *roots) {
    if (node.ProtectionSource && node.ProtectionSource->Name) {
      registered.push_back(*node.ProtectionSource->Name);
    }
    if (!models::SourceMatches(node, wanted)) continue;
    id = node.ProtectionSource ? node.ProtectionSource->Id.value_or(0) : 0;
  }
  if (id == 0) {
    return std::unexpected(NotFound(
        "Failed to find the protection source on Trelvane cluster",
        absl::StrCat("No registered VMware source on the cluster is named or registered at \"",
                     tfplugin::Sv(wanted),
                     "\" (compared exactly, letter case included); the "
                     "cluster lists ",
                     QuotedList(registered), "."),
        d, meta));
  }
  return id;
}

using Tree = std::vector<models::ProtectionSourceNode>;

// The object tree of the source `source_id`; its first node is the source's.
Found<Tree> FetchTree(Client& client, int64_t source_id, const tfplugin::ResourceData& d,
                      const tfplugin::Meta& meta) {
  auto tree = client->ProtectionSources()->ListProtectionSources({.Id = source_id});
  if (!tree) {
    return std::unexpected(
        FailedCall("Failed to get the protection source", tree.error(), d, meta));
  }
  return std::move(*tree);
}

// The ids of the objects named by `attribute` (a non-empty set), searched
// among the children of the source's first child, in the order found.
Found<std::vector<int64_t>> ResolveObjects(const Tree& tree, const tfplugin::ResourceData& d,
                                           const tfplugin::Meta& meta, std::string_view attribute,
                                           std::string not_found) {
  // The full list is kept beside the set because the walk removes names from the set, while the
  // later check needs the number originally asked for.
  const std::vector<std::string> wanted = d.GetStringList(attribute);
  NameSet names(wanted.begin(), wanted.end());
  // After this call, names holds just the names that were not met in the tree. The error text
  // below is built from that remainder.
  std::vector<int64_t> ids = parseGetSourceIDs(names, WalkStart(tree));
  // Success needs one id for each wanted name. For three names, of which one belongs to an object
  // without an id, the walk empties the set but returns two ids, so 2 differs from 3 and the first
  // message below is chosen.
  if (ids.size() == wanted.size()) return ids;
  std::string detail;
  if (names.empty()) {
    detail = absl::StrCat("Every name of ", tfplugin::Sv(attribute),
                          " was found, but not every object found carries an identifier.");
  } else {
    const std::vector<std::string_view> missing(names.begin(), names.end());
    detail = absl::StrCat(
        "Not found in the source's tree (below its first child, breadth first, "
        "names compared exactly): ",
        QuotedList(missing), ".");
  }
  return std::unexpected(NotFound(std::move(not_found), detail, d, meta));
}

constexpr char kIncludeNotFound[] = "Failed to find all the included protection source objects";
constexpr char kExcludeNotFound[] = "Failed to find all the excluded protection source objects";

// The job the identifier names, as the cluster lists it.
Found<models::ProtectionJob> CurrentJob(Client& client, int64_t id, const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta) {
  auto jobs = client->ProtectionJobs()->GetProtectionJobs({.Ids = {id}});
  if (!jobs) {
    return std::unexpected(
        FailedCall("Error in getting the VMware protection job", jobs.error(), d, meta));
  }
  if (jobs->empty()) {
    return std::unexpected(NotFound(
        "Failed to find the VMware protection job on Trelvane cluster",
        absl::StrCat("The cluster lists no protection job with the id ", id, "."), d, meta));
  }
  return std::move(jobs->front());
}

// The id of the job `name` whose create the cluster accepted without naming
// one (`why`: "its answer named no id", or why its answer could not be
// read): the id of the job the cluster lists under that name (the name a
// job's create was not refused for is its own). A failed listing, and a
// listing without such a job, are the create's error, whose detail says that
// the job may exist on the cluster.
Found<int64_t> CreatedJobId(Client& client, const std::string& name, std::string_view why,
                            const tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  const std::string accepted = absl::StrCat("The cluster accepted the protection job \"", name,
                                            "\" but ", tfplugin::Sv(why));
  const std::string may_exist = absl::StrCat(
      " The job may exist on the cluster without being in Terraform's state: check the cluster "
      "for a job of that name, as the next apply cannot create it while it exists.");
  auto jobs = client->ProtectionJobs()->GetProtectionJobs({.Names = {name}});
  if (!jobs) {
    LogCallbackError(jobs.error().text(), d, meta);
    return std::unexpected(NotFound(
        kCreateFailed,
        absl::StrCat(accepted, ", and the listing of jobs by that name failed (",
                     DescribeCause(jobs.error(), ConfigFromMeta(meta).clusterVip), ").", may_exist),
        d, meta));
  }
  const models::ProtectionJob* job = FindByName(*jobs, name, JobName);
  if (job == nullptr || !job->Id) {
    return std::unexpected(NotFound(
        kCreateFailed,
        absl::StrCat(accepted, ", and the cluster lists no job with an id under that name.",
                     may_exist),
        d, meta));
  }
  return *job->Id;
}

// The read callback, and the read that closes a create (`just_created`): the
// cluster has just accepted the job, so a listing without it keeps it, with
// a warning.
CallbackResult CheckJob(tfplugin::ResourceData& d, const tfplugin::Meta& meta, bool just_created) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const int64_t id = JobId(d);
  tfplugin::LogLine("[INFO] Read Trelvane VMware protection job");
  auto jobs = (*client)->ProtectionJobs()->GetProtectionJobs({.Ids = {id}});
  const std::string what = "protection job \"" + d.GetString(kName) + "\"";
  if (!jobs) {
    // A listing that fails says nothing about the job: forgetting it here
    // would make the next apply create a second one.
    LogCallbackError(jobs.error().text(), d, meta);
    return RefreshNotChecked(what, jobs.error(), d, meta);
  }
  if (jobs->empty()) {
    if (just_created) return CreatedButNotListed(what, d.Id());
    d.SetId("");
  }
  return tfplugin::Ok();
}

}  // namespace

std::vector<std::pair<std::string, int64_t>> ResolveNames(NameSet& names,
                                                          const std::vector<json::RawJson>& nodes) {
  std::vector<std::pair<std::string, int64_t>> found;
  // First in, first out: the given nodes, then the children lists in the
  // order their parents were met, each read from its front.
  std::deque<models::ChildNodeReader> queue;
  std::string scratch;
  auto visit = [&](const models::ChildNode& node) {
    if (node.Name) {
      if (auto it = names.find(*node.Name); it != names.end()) {
        if (node.Id) found.emplace_back(*it, *node.Id);
        names.erase(it);
        return;
      }
    }
    if (node.Nodes) queue.emplace_back(*node.Nodes);
  };
  for (const json::RawJson& node : nodes) {
    if (names.empty()) return found;
    visit(models::ReadChildNode(node, scratch));
  }
  models::ChildNode node;
  while (!queue.empty() && !names.empty()) {
    if (!queue.front().Next(node, scratch)) {
      queue.pop_front();
      continue;
    }
    visit(node);
  }
  return found;
}

std::vector<int64_t> parseGetSourceIDs(NameSet& names, const std::vector<json::RawJson>& nodes) {
  std::vector<int64_t> ids;
  for (const auto& [name, id] : ResolveNames(names, nodes)) ids.push_back(id);
  return ids;
}

// Picks the nodes where the name search begins: the children of the first child of the tree's
// first node. Neither that first node nor its first child is itself compared with the wanted
// names. If a level is missing, the result is empty and each wanted name is then reported as not
// found.
std::vector<json::RawJson> WalkStart(const std::vector<models::ProtectionSourceNode>& tree) {
  std::vector<json::RawJson> start;
  // The tests run from the outside in, because front() on an empty vector and reading an absent
  // Nodes are both undefined.
  if (tree.empty() || !tree.front().Nodes || tree.front().Nodes->empty()) return start;
  const json::RawJson& first = tree.front().Nodes->front();
  std::string scratch;
  const models::ChildNode child = models::ReadChildNode(first, scratch);
  if (child.Nodes) {
    child.Nodes->ForEachElement([&](json::JsonView node) {
      // Elements are built through the first child's own JSON, since the view passed to the
      // callback refers to a part of it.
      start.push_back(first.Sub(node));
      return true;
    });
  }
  return start;
}

tfplugin::Resource resourceTrelvaneJobVMware() {
  return tfplugin::Resource{
      .schema =
          {
              {kName, Attribute::String().Required().Description(
                          "Specifies the name of the Protection Job")},
              {kProtectionSource,
               Attribute::String().Required().Description("Specifies the Protection source")},
              {kTimezone, Attribute::String()
                              .Optional()
                              .Default(std::string("America/Los_Angeles"))
                              .Description("Specifies the timezone in the format: Area/Location")},
              {kInclude, Attribute::StringSet().Optional().Description(
                             "Specifies the list of vm's from the\n"
                             "\t\t\t\tprotection source to be protected by this protection job")},
              {kExclude, Attribute::StringSet().Optional().Description(
                             "Specifies the list of vm's from the protection source\n"
                             "\t\t\t\tthat should not be protected and are excluded from being\n"
                             "\t\t\t\tbacked up by the protection job")},
              {kPolicy,
               Attribute::String().Required().Description("Specifies the protection policy")},
              {kStorageDomain, Attribute::String().Required().Description(
                                   "Specifies the storage domain where this job\n"
                                   "\t\t\t\twrites data")},
              {kQosType,
               Attribute::String()
                   .Optional()
                   .Default(std::string("BackupHDD"))
                   .Description(
                       "Specifies the QoS policy type to use for this\n"
                       "\t\t\t\tProtection Job. 'BackupHDD' indicates the Trelvane Cluster\n"
                       "\t\t\t\twrites data directly to the HDD tier for this Protection Job.\n"
                       "\t\t\t\tThis is the recommended setting. 'BackupSSD' indicates the\n"
                       "\t\t\t\tTrelvane Cluster writes data directly to the SSD tier for this\n"
                       "\t\t\t\tProtection Job. Only specify this policy if you need fast ingest\n"
                       "\t\t\t\tspeed for a small number of Protection Jobs")},
              {kFullSla,
               Attribute::Int()
                   .Optional()
                   .Default(kDefaultFullSlaMins)
                   .Description(
                       "Specifies the number of minutes that a Job Run\n"
                       "\t\t\t\tof a Full (no CBT) backup schedule is expected to complete,\n"
                       "\t\t\t\twhich is known as a Service-Level Agreement (SLA).A SLA\n"
                       "\t\t\t\tviolation is reported when the run time of a Job Run exceeds\n"
                       "\t\t\t\tthe SLA time period specified for this backup schedule.")},
              {kIncrementalSla,
               Attribute::Int()
                   .Optional()
                   .Default(kDefaultIncrementalSlaMins)
                   .Description(
                       "Specifies the number of minutes that a Job Run\n"
                       "\t\t\t\tof a CBT-based backup schedule is expected to complete, which\n"
                       "\t\t\t\tis known as a Service-Level Agreement (SLA). A SLA violation\n"
                       "\t\t\t\tis reported when the run time of a Job Run exceeds the SLA\n"
                       "\t\t\t\ttime period specified for this backup schedule.")},
              {kPriority, Attribute::String()
                              .Optional()
                              .Default(std::string("Medium"))
                              .Description("Specifies the priority of execution for a\n"
                                           "\t\t\t\tProtection Job")},
              {kDeleteSnapshots,
               Attribute::Bool()
                   .Optional()
                   .Default(kDefaultDeleteSnapshots)
                   .Description("Specifies if snapshots generated by the Protection\n"
                                "\t\t\t\tJob should also be deleted when the Job is deleted.")},
          },
      .create = resourceTrelvaneJobVMwareCreate,
      .read = resourceTrelvaneJobVMwareRead,
      .update = resourceTrelvaneJobVMwareUpdate,
      .del = resourceTrelvaneJobVMwareDelete,
      .validate = ValidateJobVMware,
      .import = resourceTrelvaneJobVMwareImport,
  };
}

CallbackResult resourceTrelvaneJobVMwareCreate(tfplugin::ResourceData& d,
                                               const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const std::string name = d.GetString(kName);
  models::ProtectionJobRequestBody body;

  tfplugin::LogLine("[INFO] Get the protection policy id");
  Found<std::string> policy_id = LookUpPolicy(*client, d, meta);
  if (!policy_id) return policy_id.error();

  tfplugin::LogLine("[INFO] Get the storage domain id");
  Found<int64_t> view_box_id = LookUpStorageDomain(*client, d, meta);
  if (!view_box_id) return view_box_id.error();

  tfplugin::LogLine("[INFO] Get the protection source id");
  Found<int64_t> source_id = LookUpSource(*client, d, meta);
  if (!source_id) return source_id.error();
  Found<Tree> tree = FetchTree(*client, *source_id, d, meta);
  if (!tree) return tree.error();

  tfplugin::LogLine("[INFO] Set the source id's for the protection job");
  if (d.GetStringList(kInclude).empty()) {
    body.SourceIds = std::vector<int64_t>{*source_id};  // the whole source
  } else {
    auto ids = ResolveObjects(*tree, d, meta, kInclude, kIncludeNotFound);
    if (!ids) return ids.error();
    body.SourceIds = std::move(*ids);
  }
  if (!d.GetStringList(kExclude).empty()) {
    tfplugin::LogLine("[INFO] Set the exclude source id's for the protection job");
    auto ids = ResolveObjects(*tree, d, meta, kExclude, kExcludeNotFound);
    if (!ids) return ids.error();
    body.ExcludeSourceIds = std::move(*ids);
  }

  body.Name = name;
  body.ParentSourceId = *source_id;
  body.PolicyId = std::move(*policy_id);
  body.ViewBoxId = *view_box_id;
  body.Timezone = d.GetString(kTimezone);
  body.Environment = models::EnvironmentProtectionJobRequestBodyEnum_kVMware;
  tfplugin::LogLine("[INFO] Set the qos type for the protection job");
  body.QosType = EnumFor(kQosTypes, d.GetString(kQosType));
  tfplugin::LogLine("[INFO] Get the priority for the protection job");
  body.Priority = EnumFor(kPriorities, d.GetString(kPriority));
  tfplugin::LogLine("[INFO] Get the SLA for the protection job");
  body.FullProtectionSlaTimeMins = d.GetInt(kFullSla);
  body.IncrementalProtectionSlaTimeMins = d.GetInt(kIncrementalSla);

  auto job = (*client)->ProtectionJobs()->CreateProtectionJob(&body);
  if (!job && !job.error().accepted()) return FailedCall(kCreateFailed, job.error(), d, meta);
  std::optional<int64_t> id;
  if (job && *job != nullptr) id = (*job)->Id;
  if (!id) {
    // The cluster accepted the job but named no id, or its answer could not
    // be read: take the id from the listing, so that the job is not lost to
    // the state (the next apply would be refused as a duplicate name).
    std::string why = "its answer named no id";
    if (job) {
      tfplugin::Logf("[WARN] The answer to the create request names no id for protection job %s",
                     name);
    } else {
      why = AcceptedButUnreadable(
          job.error(),
          absl::StrCat("[WARN] The answer to the create request for protection job ", name,
                       " could not be read; its id is taken from the listing"),
          d, meta);
    }
    Found<int64_t> listed = CreatedJobId(*client, name, why, d, meta);
    if (!listed) return listed.error();
    id = *listed;
  }
  d.SetId(std::to_string(*id));
  tfplugin::Logf("[INFO] Successfully created the protection job %s", name);
  return CheckJob(d, meta, /*just_created=*/true);
}

CallbackResult resourceTrelvaneJobVMwareRead(tfplugin::ResourceData& d,
                                             const tfplugin::Meta& meta) {
  return CheckJob(d, meta, /*just_created=*/false);
}

CallbackResult resourceTrelvaneJobVMwareUpdate(tfplugin::ResourceData& d,
                                               const tfplugin::Meta& meta) {
  d.Partial(true);
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  tfplugin::LogLine("[INFO] Update VMware protection job");
  models::ProtectionJobRequestBody body;

  Found<models::ProtectionJob> current = CurrentJob(*client, JobId(d), d, meta);
  if (!current) return current.error();

  body.Name = d.GetString(kName);
  body.Timezone = d.GetString(kTimezone);
  body.FullProtectionSlaTimeMins = d.GetInt(kFullSla);
  body.IncrementalProtectionSlaTimeMins = d.GetInt(kIncrementalSla);
  if (d.HasChange(kProtectionSource)) {
    return tfplugin::Fail("Can't update the protection source in VMware protection job");
  }
  body.ParentSourceId = current->ParentSourceId;
  body.QosType = EnumFor(kQosTypes, d.GetString(kQosType));
  body.Priority = EnumFor(kPriorities, d.GetString(kPriority));

  if (d.HasChange(kPolicy)) {
    tfplugin::LogLine("[INFO] Update VMware protection job policy");
    Found<std::string> policy_id = LookUpPolicy(*client, d, meta);
    if (!policy_id) return policy_id.error();
    body.PolicyId = std::move(*policy_id);
  } else {
    body.PolicyId = current->PolicyId;
  }
  if (d.HasChange(kStorageDomain)) {
    tfplugin::LogLine("[INFO] Update VMware protection job storage domain");
    Found<int64_t> view_box_id = LookUpStorageDomain(*client, d, meta);
    if (!view_box_id) return view_box_id.error();
    body.ViewBoxId = *view_box_id;
  } else {
    body.ViewBoxId = current->ViewBoxId;
  }

  const int64_t parent = current->ParentSourceId.value_or(0);
  Found<Tree> tree = FetchTree(*client, parent, d, meta);
  if (!tree) return tree.error();
  if (d.HasChange(kInclude)) {
    tfplugin::LogLine("[INFO] Update VMware protection job sources id's");
    if (d.GetStringList(kInclude).empty()) {
      body.SourceIds = std::vector<int64_t>{parent};  // the whole source
    } else {
      auto ids = ResolveObjects(*tree, d, meta, kInclude, kIncludeNotFound);
      if (!ids) return ids.error();
      body.SourceIds = std::move(*ids);
    }
  } else {
    body.SourceIds = current->SourceIds;
  }
  if (d.HasChange(kExclude)) {
    tfplugin::LogLine("[INFO] Update VMware protection job exclude source id's");
    if (!d.GetStringList(kExclude).empty()) {
      auto ids = ResolveObjects(*tree, d, meta, kExclude, kExcludeNotFound);
      if (!ids) return ids.error();
      body.ExcludeSourceIds = std::move(*ids);
    }
  } else {
    body.ExcludeSourceIds = current->ExcludeSourceIds;
  }

  auto updated =
      (*client)->ProtectionJobs()->UpdateProtectionJob(&body, current->Id.value_or(JobId(d)));
  if (!updated) {
    return FailedCall("Failed to update the VMware protection job", updated.error(), d, meta);
  }
  d.Partial(false);
  return tfplugin::Ok();
}

// Takes the choice about snapshots from the resource data at the time of deletion. The status goes
// to DeleteOutcome together with the id, and its result becomes the result of the callback.
CallbackResult resourceTrelvaneJobVMwareDelete(tfplugin::ResourceData& d,
                                               const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const int64_t id = JobId(d);
  tfplugin::Logf("[INFO] Delete VMware protection job %s", d.GetString(kName));
  const models::DeleteProtectionJobParam param{.DeleteSnapshots = d.GetBool(kDeleteSnapshots)};
  apihelper::Status deleted = (*client)->ProtectionJobs()->DeleteProtectionJob(id, &param);
  return DeleteOutcome(deleted, "protection job", id, "Failed to delete the protection job", d,
                       meta);
}

CallbackResult resourceTrelvaneJobVMwareImport(tfplugin::ResourceData& d,
                                               const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta);
  if (!client) return client.error();
  const std::string text = d.Id();
  tfplugin::Logf("[INFO] Import VMware protection job %s", text);
  auto job = FindJob(*client, text, d, meta);
  if (!job) return job.error();
  auto named = ReadBackJob(*client, *job, d, meta);
  if (!named) return named.error();
  auto objects = ReadBackJobObjects(*client, *job, d, meta);
  if (!objects) return objects.error();

  using tfplugin::Value;
  d.Set(kName, Value::String(job->Name));
  d.Set(kProtectionSource, Value::String(named->protection_source));
  d.Set(kPolicy, Value::String(named->policy));
  d.Set(kStorageDomain, Value::String(named->storage_domain));
  d.Set(kTimezone, TextOrNull(named->timezone));
  d.Set(kQosType, TextOrNull(named->qos_type));
  d.Set(kPriority, TextOrNull(named->priority));
  d.Set(kFullSla, IntOrNull(named->full_sla));
  d.Set(kIncrementalSla, IntOrNull(named->incremental_sla));
  // An empty set is written as none, as a configuration that leaves the
  // attribute out holds it.
  d.Set(kInclude, NamesOrNull(objects->include));
  d.Set(kExclude, NamesOrNull(objects->exclude));
  // Only the configuration says it; the cluster keeps no such setting.
  d.Set(kDeleteSnapshots, Value::Bool(kDefaultDeleteSnapshots));
  d.SetId(std::to_string(job->Id.value_or(0)));
  tfplugin::Logf("[INFO] Imported the VMware protection job %s (id %d)", job->Name,
                 job->Id.value_or(0));

  CallbackResult result;
  if (!objects->resolve_elsewhere.empty()) {
    std::vector<std::string_view> names(objects->resolve_elsewhere.begin(),
                                        objects->resolve_elsewhere.end());
    result.Warn("Imported objects resolve elsewhere by name",
                absl::StrCat("The job protects or excludes objects named ", QuotedList(names),
                             ", but a lookup of these names below the source's first child "
                             "(breadth first, as a create or an update of include or exclude "
                             "resolves them) finds other objects or none. The job on the cluster "
                             "keeps what it has; a later change of include or exclude would "
                             "send what the names find instead."));
  }
  return result;
}

}  // namespace trelvane
