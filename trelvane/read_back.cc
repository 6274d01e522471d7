/*
 * Turns what the cluster stores back into the values of Terraform attributes. A registered source
 * or a protection job is found by its id or its name; the object found is then converted into a
 * plain struct, or a run into an object value. A job refers to its policy, storage domain, source
 * and protected objects by id, so reading it back takes further requests that turn those ids into
 * names. The first request or lookup that fails ends the work, and its error is returned in place
 * of a partly filled result. Names that would not lead back to the same objects are reported
 * beside the names themselves.
 */
#include "trelvane/read_back.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "apihelper/json_writer.h"
#include "json/json_view.h"
#include "tfplugin/str.h"
#include "trelvane/lookup.h"
#include "trelvane/resource_trelvane_job_vmware.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::Value;

// Shared by the lookup by id and the lookup by name, so that a failure reads the same whichever
// way the source was given.
constexpr char kSourceFailed[] = "Error in getting the protection source";
constexpr char kSourceNotFound[] =
    "Failed to find the VMware protection source on Trelvane cluster";
constexpr char kSourceAmbiguous[] = "Found more than one VMware protection source of that name";

// Gives the id as decimal text, the form in which the wanted id is handed to PickById. A node
// without an id gives "", which equals no decimal number.
std::string SourceId(const models::ProtectionSourceNode& node) {
  return node.ProtectionSource && node.ProtectionSource->Id
             ? std::to_string(*node.ProtectionSource->Id)
             : std::string();
}

// The root sources as PickById takes them: by id only, so without a query
// or a name (a source goes by two; PickSource matches those).
const NamedLookup<models::ProtectionSourceNode> kSourceById{
    .what = "registered VMware source",
    .failed = kSourceFailed,
    .not_found = "Failed to find the protection source on Trelvane cluster",
    .ambiguous = kSourceAmbiguous,
    .query = nullptr,
    .name_of = nullptr,
    .id_of = SourceId,
};

// Without an id this lists the registered VMware sources; with one, the request is narrowed to it.
apihelper::Result<std::vector<models::ProtectionSourceNode>> RootSources(
    Client& client, std::optional<int64_t> id = std::nullopt) {
  return client->ProtectionSources()->ListProtectionSourcesRootNodes(
      {.Id = id, .Environments = {models::EnvironmentListProtectionSourcesRootNodesEnum_kVMware}});
}

// The names of the objects `ids` of `tree` (a source's tree), found breadth
// first anywhere below the source; an id the tree does not hold has none.
std::map<int64_t, std::string> NamesOf(const std::vector<models::ProtectionSourceNode>& tree,
                                       const std::set<int64_t>& ids) {
  std::map<int64_t, std::string> names;
  // With no tree, or no children, the map stays empty and Named then reports the wanted ids as
  // missing. The source itself is not searched, only what lies below it.
  if (tree.empty() || !tree.front().Nodes) return names;
  // Holds one reader for each child list not yet used up, so nodes are parsed as the walk reaches
  // them and the deep parts of a large tree may never be parsed.
  std::deque<models::ChildNodeReader> queue;
  std::string scratch;
  auto visit = [&](const models::ChildNode& node) {
    // The first node seen with an id gives its name. As the walk is breadth first, that is the one
    // nearest to the source when an object appears in several places.
    if (node.Id && node.Name && ids.contains(*node.Id) && !names.contains(*node.Id)) {
      // Stored as a string of its own, because `node` and `scratch` are used again for the next
      // child.
      names.emplace(*node.Id, std::string(*node.Name));
    }
    // Children are queued whether or not the node itself is wanted, since a wanted object can lie
    // below one that is not.
    if (node.Nodes) queue.emplace_back(*node.Nodes);
  };
  for (const json::RawJson& child : *tree.front().Nodes) {
    visit(models::ReadChildNode(child, scratch));
  }
  models::ChildNode node;
  // Stops once each id has a name. `names` takes in wanted ids alone, so equal sizes mean that all
  // are found; with no ids the loop is not entered.
  while (!queue.empty() && names.size() < ids.size()) {
    // A list that has no more children leaves the queue, and the next one takes its place.
    // Children queued meanwhile go to the back, which keeps the walk breadth first.
    if (!queue.front().Next(node, scratch)) {
      queue.pop_front();
      continue;
    }
    visit(node);
  }
  return names;
}

// The names of `ids` in their order, or the error of an id the tree lacks.
ReadBack<std::vector<std::string>> Named(const std::map<int64_t, std::string>& names,
                                         const std::vector<int64_t>& ids, std::string_view which,
                                         const models::ProtectionJob& job,
                                         const tfplugin::ResourceData& d,
                                         const tfplugin::Meta& meta) {
  std::vector<std::string> out;
  std::vector<std::string> missing;
  for (int64_t id : ids) {
    auto it = names.find(id);
    if (it == names.end()) {
      // Collected rather than returned at once, so the error lists all the missing ids together.
      missing.push_back(std::to_string(id));
    } else if (std::find(out.begin(), out.end(), it->second) == out.end()) {
      // Objects that share a name give one entry: ids 7 and 9, both called "vm", yield a single
      // "vm". ResolveElsewhere is what reports that the name stands for two objects.
      out.push_back(it->second);
    }
  }
  if (missing.empty()) return out;
  // These views point into `missing`, which has to stay unchanged until the message is built.
  std::vector<std::string_view> listed(missing.begin(), missing.end());
  return std::unexpected(NotFound(
      "Failed to read back the objects of the protection job",
      absl::StrCat("The protection job \"", job.Name, "\" ", tfplugin::Sv(which),
                   " objects that its source's tree does not hold, so they have no name to "
                   "write: ids ",
                   QuotedList(listed), "."),
      d, meta));
}

// The names of the objects `ids` (in `by_id`) that the breadth-first lookup
// below the source's first child, all of them at once as a create or update
// resolves them, does not resolve to an object of `ids` that carries the
// name, or that several of `ids` carry. One walk.
std::vector<std::string> ResolveElsewhere(const std::vector<models::ProtectionSourceNode>& tree,
                                          const std::map<int64_t, std::string>& by_id,
                                          const std::vector<int64_t>& ids) {
  std::vector<std::string> out;
  NameSet names;
  std::map<std::string, int, std::less<>> carriers;  // how many of `ids` carry each name
  // Going through a set counts an id once even if the job lists it twice; otherwise its name would
  // seem to have two carriers.
  for (int64_t id : std::set<int64_t>(ids.begin(), ids.end())) {
    if (auto it = by_id.find(id); it != by_id.end()) {
      names.insert(it->second);
      ++carriers[it->second];
    }
  }
  if (names.empty()) return out;
  // The loop below runs over this copy, so it covers all the names whatever ResolveNames does with
  // the set it is handed.
  const NameSet wanted = names;
  std::map<std::string, int64_t, std::less<>> found;
  for (auto& [name, id] : ResolveNames(names, WalkStart(tree))) found.emplace(name, id);
  for (const std::string& name : wanted) {
    // Example: the job protects id 7, called "vm-a", and the walk reaches another "vm-a" with id 3
    // first. Id 3 is either not in `by_id` or not in `ids`, so the name is listed.
    auto it = found.find(name);
    auto named = it == found.end() ? by_id.end() : by_id.find(it->second);
    // Being in `by_id` is not enough: that map covers protected and excluded objects together, so
    // a name could land on an object of the other list. Hence the search in `ids`.
    const bool same = named != by_id.end() && named->second == name &&
                      std::find(ids.begin(), ids.end(), it->second) != ids.end();
    // A name that several of the objects carry finds one of them at most.
    if (!same || carriers[name] > 1) out.push_back(name);
  }
  return out;
}

// Microseconds since the epoch as UTC text: 1583389800000000 is 2020-03-05 06:30:00. A missing
// time stays missing rather than becoming 1970.
std::optional<std::string> Rfc3339(const std::optional<int64_t>& usecs) {
  if (!usecs) return std::nullopt;
  return apihelper::FormatRfc3339(absl::FromUnixMicros(*usecs));
}

}  // namespace

// Null marks a value the cluster did not give, which keeps it apart from an empty text that it did
// give.
Value TextOrNull(const std::optional<std::string>& text) {
  return text ? Value::String(*text) : Value::Null(tfplugin::Type::String());
}
Value IntOrNull(const std::optional<int64_t>& n) {
  return n ? Value::Int(*n) : Value::Null(tfplugin::Type::Number());
}
// An empty list becomes null, as if the attribute were left out, and not an empty set.
Value NamesOrNull(const std::vector<std::string>& names) {
  return names.empty() ? Value::Null(tfplugin::Type::Set(tfplugin::Type::String()))
                       : Value::StringSet(names);
}
Value IdTextOrNull(const std::optional<int64_t>& id) {
  return id ? Value::String(std::to_string(*id)) : Value::Null(tfplugin::Type::String());
}

// "kRegular" becomes "Regular", and text without a leading k stays as it is. A lone "k" is kept,
// so a nonempty input never turns into an empty value. The test looks at the first letter only, so
// it is meant for the enum spellings of the API.
std::string AttributeText(std::string_view wire) {
  if (wire.size() > 1 && wire.front() == 'k') wire.remove_prefix(1);
  return std::string(wire);
}

// Fills in what the node holds and leaves the rest at the defaults of SourceReadBack. A node
// without a protection source still gives a result, with an empty name, and does not fail.
SourceReadBack ReadBackSource(const models::ProtectionSourceNode& node) {
  SourceReadBack out;
  std::optional<std::string> type;
  if (node.ProtectionSource) {
    out.id = node.ProtectionSource->Id.value_or(0);
    out.name = node.ProtectionSource->Name.value_or("");
    const auto& vmware = node.ProtectionSource->VmWareProtectionSource;
    if (vmware) type = EnumAttributeText(vmware->Type);
  }
  out.vmware_type = type.value_or(kSourceDefaultVmwareType);
  // The name stands in for the endpoint until the registration info supplies one that is not
  // empty.
  out.endpoint = out.name;
  // Without registration info the user name and the throttling settings keep their defaults.
  if (!node.RegistrationInfo) return out;
  const models::RegisteredSourceInfo& info = *node.RegistrationInfo;
  if (info.AccessInfo && info.AccessInfo->Endpoint && !info.AccessInfo->Endpoint->empty()) {
    out.endpoint = *info.AccessInfo->Endpoint;
  }
  out.username = info.Username.value_or("");
  if (info.ThrottlingPolicy) {
    const models::ThrottlingPolicyParameters& t = *info.ThrottlingPolicy;
    out.cap_streams_per_datastore = t.EnforceMaxStreams.value_or(false);
    // The stream count is taken over only while the cap is enforced. A stored limit of 8 with the
    // cap off leaves the default in place, so a number without effect does not show up as a
    // setting.
    if (out.cap_streams_per_datastore && t.MaxConcurrentStreams) {
      out.number_of_streams = *t.MaxConcurrentStreams;
    }
    out.enable_latency_throttling = t.IsEnabled.value_or(false);
    if (out.enable_latency_throttling && t.LatencyThresholds) {
      // Each latency falls back to its own default, so a policy that stores just one of the two
      // still gives both. With throttling off, neither is read.
      out.new_task_latency = t.LatencyThresholds->NewTaskMsecs.value_or(out.new_task_latency);
      out.active_task_latency =
          t.LatencyThresholds->ActiveTaskMsecs.value_or(out.active_task_latency);
    }
  }
  return out;
}

// Text that reads as an identifier is matched by id alone, with no second try by name, so a source
// whose name is such a number can be reached by its id only.
ReadBack<models::ProtectionSourceNode> FindRegisteredSource(Client& client, const std::string& text,
                                                            const tfplugin::ResourceData& d,
                                                            const tfplugin::Meta& meta) {
  auto roots = RootSources(client);
  if (const std::optional<int64_t> id = AsIdentifier(text)) {
    // A copy, so that the message for a missing source can be changed for this caller while the
    // shared lookup keeps its own.
    NamedLookup<models::ProtectionSourceNode> by_id = kSourceById;
    by_id.not_found = kSourceNotFound;
    return PickById(std::move(roots), by_id, std::to_string(*id), d, meta);
  }
  // PickById takes the reply with its possible error, but PickSource wants the list itself, so a
  // failed call has to be dealt with before the list is moved out.
  if (!roots) return std::unexpected(FailedCall(kSourceFailed, roots.error(), d, meta));
  return PickSource(std::move(*roots), text, kSourceNotFound, kSourceAmbiguous, d, meta);
}

ReadBack<models::ProtectionJob> JobById(Client& client, int64_t id, bool last_run,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta) {
  // With `last_run` false the option is left unset instead of being sent as false.
  return PickById(
      client->ProtectionJobs()->GetProtectionJobs(
          {.Ids = {id},
           .IncludeLastRunAndStats = last_run ? std::optional<bool>(true) : std::nullopt}),
      kJobLookup, std::to_string(id), d, meta);
}

ReadBack<models::ProtectionJob> JobByName(Client& client, const std::string& name, bool last_run,
                                          const tfplugin::ResourceData& d,
                                          const tfplugin::Meta& meta) {
  // A copy again: the query is replaced when the last run is wanted, while the rules for matching
  // names and the messages stay those of kJobLookup.
  NamedLookup<models::ProtectionJob> lookup = kJobLookup;
  if (last_run) {
    lookup.query = [](Client& c, const std::string& wanted) {
      return c->ProtectionJobs()->GetProtectionJobs(
          {.Names = {wanted}, .IncludeLastRunAndStats = true});
    };
  }
  return LookUpByName(client, lookup, name, d, meta, Among::kOnlyOne);
}

// The same rule as for sources: "131" is looked up as the job with id 131, "nightly" by name.
ReadBack<models::ProtectionJob> FindJob(Client& client, const std::string& text,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta) {
  if (const std::optional<int64_t> id = AsIdentifier(text)) {
    return JobById(client, *id, /*last_run=*/false, d, meta);
  }
  return JobByName(client, text, /*last_run=*/false, d, meta);
}

// Makes three requests in turn, for the policy, the storage domain and the source. Each later step
// relies on the earlier ones having returned on failure, so a JobReadBack reaches the caller
// complete or not at all.
ReadBack<JobReadBack> ReadBackJob(Client& client, const models::ProtectionJob& job,
                                  const tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  JobReadBack out;
  auto policy =
      PickById(client->ProtectionPolicies()->GetProtectionPolicies({.Ids = {job.PolicyId}}),
               kPolicyLookup, job.PolicyId, d, meta);
  if (!policy) return std::unexpected(std::move(policy.error()));
  out.policy = policy->Name.value_or("");
  out.policy_id = job.PolicyId;

  const int64_t box_id = job.ViewBoxId;
  auto box = PickById(client->ViewBoxes()->GetViewBoxes({.Ids = {box_id}}), kStorageDomainLookup,
                      std::to_string(box_id), d, meta);
  if (!box) return std::unexpected(std::move(box.error()));
  out.storage_domain = box->Name;
  out.storage_domain_id = box_id;

  // A job without a parent source is looked up as id 0, so the outcome is decided by PickById and
  // not by reading an empty optional.
  const int64_t source_id = job.ParentSourceId.value_or(0);
  auto source =
      PickById(RootSources(client, source_id), kSourceById, std::to_string(source_id), d, meta);
  if (!source) return std::unexpected(std::move(source.error()));
  out.protection_source = ReadBackSource(*source).name;
  out.protection_source_id = source_id;

  out.timezone = job.Timezone;
  out.qos_type = EnumAttributeText(job.QosType);
  out.priority = EnumAttributeText(job.Priority);
  out.full_sla = job.FullProtectionSlaTimeMins;
  out.incremental_sla = job.IncrementalProtectionSlaTimeMins;
  return out;
}

// One request for the tree and one walk for the names serve both lists. Resolving the names again
// is a further walk for each list that has any.
ReadBack<JobObjects> ReadBackJobObjects(Client& client, const models::ProtectionJob& job,
                                        const tfplugin::ResourceData& d,
                                        const tfplugin::Meta& meta) {
  const int64_t parent = job.ParentSourceId.value_or(0);
  auto tree = client->ProtectionSources()->ListProtectionSources({.Id = parent});
  if (!tree) {
    return std::unexpected(
        FailedCall("Failed to get the protection source", tree.error(), d, meta));
  }
  // A list missing from the job counts as empty, so a job without exclusions needs no special
  // case.
  const std::vector<int64_t> included = job.SourceIds.value_or(std::vector<int64_t>{});
  const std::vector<int64_t> excluded = job.ExcludeSourceIds.value_or(std::vector<int64_t>{});
  // The source itself, or nothing: the whole source.
  const bool whole = included.empty() || (included.size() == 1 && included.front() == parent);
  // The included ids join only when single objects are protected. With parent 5 and included {5}
  // the job covers the whole source: 5 is not below itself, so looking it up would report it as
  // missing. `include` stays empty in that case.
  std::set<int64_t> ids(excluded.begin(), excluded.end());
  if (!whole) ids.insert(included.begin(), included.end());
  const std::map<int64_t, std::string> names = NamesOf(*tree, ids);

  JobObjects out;
  if (!whole) {
    auto include = Named(names, included, "protects", job, d, meta);
    if (!include) return std::unexpected(std::move(include.error()));
    out.include = std::move(*include);
    // Protected and excluded objects are checked apart, because a name counts as resolved only if
    // it leads to an object of its own list.
    out.resolve_elsewhere = ResolveElsewhere(*tree, names, included);
  }
  // Exclusions are read even when the whole source is protected, since objects can be left out of
  // it.
  auto exclude = Named(names, excluded, "excludes", job, d, meta);
  if (!exclude) return std::unexpected(std::move(exclude.error()));
  out.exclude = std::move(*exclude);
  // Appended after the names of the protected objects, so a name that fails in both lists appears
  // twice.
  for (std::string& name : ResolveElsewhere(*tree, names, excluded)) {
    out.resolve_elsewhere.push_back(std::move(name));
  }
  return out;
}

// The names here have to match the keys that RunValue writes; a new attribute needs a line in
// both.
tfplugin::Schema RunSchema() {
  return {
      {"id", Attribute::String().Description("The run's identifier, in decimal")},
      {"run_type", Attribute::String().Description("Regular, Full, Log or System")},
      {"status", Attribute::String().Description(
                     "Accepted, Running, Canceling, Canceled, Success or Failure")},
      {"start_time", Attribute::String().Description("When the run started (RFC 3339, UTC)")},
      {"start_time_usecs",
       Attribute::Int().Description("When the run started, in microseconds since the epoch")},
      {"end_time", Attribute::String().Description("When the run ended (RFC 3339, UTC)")},
      {"end_time_usecs",
       Attribute::Int().Description("When the run ended, in microseconds since the epoch")},
  };
}

tfplugin::Value RunValue(const models::ProtectionRunInstance& run) {
  const std::optional<models::BackupRun>& b = run.BackupRun;
  // These start out empty, so a run without a backup part, or one without stats, gives null for
  // what is missing instead of failing.
  std::optional<int64_t> id, start, end;
  std::optional<std::string> type, status;
  if (b) {
    id = b->JobRunId;
    type = EnumAttributeText(b->RunType);
    status = EnumAttributeText(b->Status);
    if (b->Stats) {
      start = b->Stats->StartTimeUsecs;
      end = b->Stats->EndTimeUsecs;
    }
  }
  // All seven keys are written in any case, with null for what is unknown. The text and the number
  // of a time come from the same field, so they are null together.
  return Value::Object({
      {"id", IdTextOrNull(id)},
      {"run_type", TextOrNull(type)},
      {"status", TextOrNull(status)},
      {"start_time", TextOrNull(Rfc3339(start))},
      {"start_time_usecs", IntOrNull(start)},
      {"end_time", TextOrNull(Rfc3339(end))},
      {"end_time_usecs", IntOrNull(end)},
  });
}

}  // namespace trelvane
