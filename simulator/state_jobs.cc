// Policies, storage domains (view boxes), jobs and their runs.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "simulator/enums.h"
#include "simulator/state.h"
#include "simulator/tree.h"

namespace simulator {

namespace {

ApiAnswer Json(const bjson::value& v, int status = 200) {
  return ApiAnswer{status, bjson::serialize(v)};
}

// A run being canceled still counts as in progress until FinishRun gives it an end state. An empty
// or unknown status does not count.
bool InProgress(std::string_view status) {
  return status == "kAccepted" || status == "kRunning" || status == "kCanceling";
}

std::string RunStatus(const bjson::object& run) {
  return StringOr(run.at("backupRun").get_object(), "status", "");
}

bool Contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

bool IsTimezone(std::string_view tz) {
  // An absolute path would replace the zoneinfo directory when joined to it, and ".." could lead
  // out of it, so both are refused before the file system is asked.
  if (tz.empty() || tz.find("..") != std::string_view::npos || tz.front() == '/') return false;
  std::error_code ec;
  // Only a regular file counts: "Europe/Berlin" passes where that file is installed, while the
  // directory "Europe" does not. The error code overload makes a failed lookup return false
  // instead of throwing.
  return std::filesystem::is_regular_file(
      std::filesystem::path("/usr/share/zoneinfo") / std::string(tz), ec);
}

// Ordering of run listings: newest first.
bool NewerRun(const bjson::value& a, const bjson::value& b) {
  const bjson::object& ra = a.get_object().at("backupRun").get_object();
  const bjson::object& rb = b.get_object().at("backupRun").get_object();
  int64_t sa = IntOr(ra.at("stats").get_object(), "startTimeUsecs", 0);
  int64_t sb = IntOr(rb.at("stats").get_object(), "startTimeUsecs", 0);
  // Runs with the same start time, which a fixed clock easily produces, are ordered by the higher
  // run id. Two equal runs compare false both ways, as the sort requires.
  if (sa != sb) return sa > sb;
  return IntOr(ra, "jobRunId", 0) > IntOr(rb, "jobRunId", 0);
}

// The filters of a job listing, read from its query (an unknown
// environment is refused).
struct JobQuery {
  // An empty list means no filter. A job must pass every filter given, but within one list a
  // single match is enough.
  std::vector<int64_t> ids;
  std::vector<std::string> names;
  std::vector<std::string> policy_ids;
  std::vector<std::string> envs;
  // Unset means that active and inactive jobs are both listed, unlike `is_deleted`, which always
  // filters.
  std::optional<bool> is_active;
  // False hides deleted jobs, and true lists deleted jobs only, never a mix of both.
  bool is_deleted = false;
  bool basic = false;
  bool last_run = false;
  // Not looked at by Matches, since it depends on the job's newest run; GetProtectionJobs applies
  // it.
  std::optional<bool> sla_violated;
  bool migration_only = false;

  explicit JobQuery(const Query& q)
      : ids(q.IntList("ids")),
        names(q.All("names")),
        policy_ids(q.All("policyIds")),
        envs(q.All("environments")),
        is_active(q.Bool("isActive")),
        is_deleted(q.Bool("isDeleted").value_or(false)),
        basic(q.Bool("onlyReturnBasicSummary").value_or(false)),
        last_run(q.Bool("includeLastRunAndStats").value_or(false)),
        sla_violated(q.Bool("isLastRunSlaViolated")),
        migration_only(q.Bool("onlyReturnDataMigrationJobs").value_or(false)) {
    for (const std::string& e : envs) {
      if (!IsEnvironment(e)) throw HttpError(400, "Unknown environment " + e);
    }
    // The values are dropped. These calls can matter only through the error they raise for a
    // malformed value.
    q.Bool("includeRpoSnapshots");
    q.Bool("allUnderHierarchy");
  }

  // Whether `job` passes the filters on its own fields.
  bool Matches(const bjson::object& job) const {
    const int64_t id = IntOr(job, "id", 0);
    if (BoolOr(job, "isDeleted", false) != is_deleted) return false;
    if (!ids.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) return false;
    if (!names.empty() && !Contains(names, StringOr(job, "name", ""))) return false;
    if (!policy_ids.empty() && !Contains(policy_ids, StringOr(job, "policyId", ""))) return false;
    if (!envs.empty() && !Contains(envs, StringOr(job, "environment", ""))) return false;
    // A job without an "isActive" member counts as active.
    return !is_active || BoolOr(job, "isActive", true) == *is_active;
  }
};

// The newest of job `id`'s runs, or nullptr.
const bjson::object* NewestRun(const bjson::array& runs, int64_t id) {
  const bjson::object* newest = nullptr;
  for (const bjson::value& r : runs) {
    if (IntOr(r.get_object(), "jobId", 0) != id) continue;
    // NewerRun takes JSON values, so the object is wrapped in a temporary for the comparison.
    // `newest` itself keeps pointing into `runs` and is good only while that array is unchanged.
    if (newest == nullptr || NewerRun(r, bjson::value(*newest))) newest = &r.get_object();
  }
  return newest;
}

// `job` as the listing shows it: its basic summary only, or the whole job;
// with `last_run` also its newest run and the counts of its finished runs.
bjson::object JobAsListed(const bjson::object& job, const bjson::array& runs,
                          const bjson::object* newest, bool basic, bool last_run) {
  bjson::object shown = job;
  if (basic) {
    bjson::object summary;
    for (const char* key : {"id", "name", "environment", "policyId", "viewBoxId", "parentSourceId",
                            "isActive", "isDeleted", "uid"}) {
      // Members that the job lacks are left out of the summary rather than shown as null.
      if (auto it = job.find(key); it != job.end()) summary[key] = it->value();
    }
    shown = std::move(summary);
  }
  if (last_run) {
    // A job that has never run gets no "lastRun", but still gets its counts, all zero. Public
    // drops the countdown members from the run shown.
    if (newest != nullptr) shown["lastRun"] = Public(*newest);
    int64_t ok = 0, failed = 0, canceled = 0;
    for (const bjson::value& r : runs) {
      if (IntOr(r.get_object(), "jobId", 0) != IntOr(job, "id", 0)) continue;
      std::string s = RunStatus(r.get_object());
      // Each comparison adds 0 or 1. Runs in progress match none of the three, so with two
      // successes, one failure and one running the counts add up to 3, not 4.
      ok += s == "kSuccess";
      failed += s == "kFailure";
      canceled += s == "kCanceled";
    }
    shown["summaryStats"] = bjson::object{
        {"numCanceledRuns", canceled}, {"numFailedRuns", failed}, {"numSuccessfulRuns", ok}};
  }
  return shown;
}

// The fields of a job body the cluster checks on their own, before it looks
// at what they refer to.
struct JobFields {
  std::string name;
  std::string policy_id;
  int64_t view_box_id = 0;
  std::optional<std::string> environment;
  // Unset means the member was not in the body. ValidateJobBody refuses both that and an empty
  // list when the job needs a source.
  std::optional<std::vector<int64_t>> source_ids;
  std::optional<std::vector<int64_t>> exclude_ids;
};

// Needs no state and therefore no lock. The checks run in a fixed order and the first failure is
// the one reported, so moving a check changes the answer to a body with several faults.
JobFields ValidateJobFields(const bjson::object& body, bool create) {
  JobFields f;
  auto name = OptString(body, "name");
  if (!name || name->empty()) throw HttpError(400, "name is required");
  f.name = *name;
  auto policy_id = OptString(body, "policyId");
  if (!policy_id || policy_id->empty()) throw HttpError(400, "policyId is required");
  f.policy_id = *policy_id;
  auto view_box_id = OptInt(body, "viewBoxId");
  if (!view_box_id) throw HttpError(400, "viewBoxId is required");
  f.view_box_id = *view_box_id;
  f.environment = OptString(body, "environment");
  if (f.environment && !IsEnvironment(*f.environment)) {
    throw HttpError(400, "Unknown environment " + *f.environment);
  }
  // An update may leave the environment out, because UpdateProtectionJob then carries over the
  // stored one.
  if (create && !f.environment) throw HttpError(400, "environment is required");
  if (auto p = OptString(body, "priority"); p && !IsPriority(*p)) {
    throw HttpError(400, "Unknown priority " + *p);
  }
  if (auto q = OptString(body, "qosType"); q && !IsQosType(*q)) {
    throw HttpError(400, "Unknown qosType " + *q);
  }
  for (const char* key : {"fullProtectionSlaTimeMins", "incrementalProtectionSlaTimeMins"}) {
    // Zero is accepted; only negative times are refused.
    if (auto n = OptInt(body, key); n && *n < 0) {
      throw HttpError(400, std::string(key) + " must not be negative");
    }
  }
  // An empty timezone is let through as if it were not given.
  if (auto tz = OptString(body, "timezone"); tz && !tz->empty() && !IsTimezone(*tz)) {
    throw HttpError(400, "Unknown timezone " + *tz);
  }
  // From here to the lists, members whose results are not kept are read just for the refusal of a
  // wrong type. They still reach the stored job, since the whole body is stored.
  OptString(body, "description");
  for (const char* key :
       {"abortInBlackoutPeriod", "continueOnQuiesceFailure", "quiesce", "createRemoteView",
        "leverageStorageSnapshots", "performSourceSideDedup"}) {
    OptBool(body, key);
  }
  f.source_ids = OptIntList(body, "sourceIds");
  f.exclude_ids = OptIntList(body, "excludeSourceIds");
  OptIntList(body, "vmTagIds");
  OptIntList(body, "excludeVmTagIds");
  OptIntList(body, "dedupDisabledSourceIds");
  return f;
}

// The filters of a run listing, read from its query (an unknown run type or
// a negative count is refused).
struct RunQuery {
  std::optional<int64_t> job_id;
  std::optional<int64_t> started;
  std::optional<int64_t> start_after;
  std::optional<int64_t> start_before;
  std::optional<int64_t> num_runs;
  bool exclude_tasks = false;
  std::optional<int64_t> source_id;
  std::vector<std::string> run_types;
  bool exclude_errors = false;
  bool restorable_only = false;

  explicit RunQuery(const Query& q)
      : job_id(q.Int("jobId")),
        started(q.Int("startedTimeUsecs")),
        start_after(q.Int("startTimeUsecs")),
        start_before(q.Int("endTimeUsecs")),
        num_runs(q.Int("numRuns")),
        exclude_tasks(q.Bool("excludeTasks").value_or(false)),
        source_id(q.Int("sourceId")),
        run_types(q.All("runTypes")),
        exclude_errors(q.Bool("excludeErrorRuns").value_or(false)),
        restorable_only(q.Bool("excludeNonRestoreableRuns").value_or(false)) {
    for (const std::string& rt : run_types) {
      if (!IsRunType(rt)) throw HttpError(400, "Unknown runTypes value " + rt);
    }
    q.Bool("includeRpoSnapshots");
    if (num_runs && *num_runs < 0) throw HttpError(400, "numRuns must not be negative");
  }

  // Whether `run` passes the filters on what it is (its job, start, type and
  // sources), before its status is asked.
  bool Matches(const bjson::object& run) const {
    const bjson::object& br = run.at("backupRun").get_object();
    const int64_t start = IntOr(br.at("stats").get_object(), "startTimeUsecs", 0);
    if (job_id && IntOr(run, "jobId", 0) != *job_id) return false;
    if (started && start != *started) return false;
    // Both time bounds are inclusive: with startTimeUsecs=100 a run started at 100 is listed and
    // one started at 99 is not.
    if (start_after && start < *start_after) return false;
    if (start_before && start > *start_before) return false;
    if (!run_types.empty() && !Contains(run_types, StringOr(br, "runType", ""))) return false;
    if (!source_id) return true;
    for (const bjson::value& s : br.at("sourceBackupStatus").get_array()) {
      const bjson::object& sbs = s.get_object();
      // The id may name a backed-up object itself or the registered source it belongs to. A run
      // without any object status therefore never matches a source filter.
      if (IntOr(sbs.at("source").get_object(), "id", 0) == *source_id ||
          IntOr(sbs, "parentSourceId", 0) == *source_id) {
        return true;
      }
    }
    return false;
  }

  // Whether a run of `status` is listed.
  bool Shows(const bjson::object& run, const std::string& status) const {
    if (exclude_errors && status == "kFailure") return false;
    // Restorable means finished with success and snapshots not deleted, so runs in progress are
    // left out too.
    return !restorable_only || (status == "kSuccess" && !BoolOr(run.at("backupRun").get_object(),
                                                                "snapshotsDeleted", false));
  }
};

}  // namespace

ApiAnswer ClusterState::GetProtectionPolicies(const ApiCall& c) {
  std::vector<std::string> ids = c.query.All("ids");
  std::vector<std::string> names = c.query.All("names");
  // Read for the refusal of malformed values only; neither parameter narrows the listing.
  c.query.IntList("vaultIds");
  c.query.Bool("allUnderHierarchy");
  std::lock_guard lock(mu_);
  bjson::array out;
  for (const bjson::value& v : List("policies")) {
    const bjson::object& p = v.get_object();
    if (!ids.empty() && !Contains(ids, StringOr(p, "id", ""))) continue;
    if (!names.empty() && !Contains(names, StringOr(p, "name", ""))) continue;
    out.push_back(p);
  }
  return Json(out);
}

ApiAnswer ClusterState::GetViewBoxes(const ApiCall& c) {
  std::vector<int64_t> ids = c.query.IntList("ids");
  std::vector<std::string> names = c.query.All("names");
  std::vector<int64_t> partitions = c.query.IntList("clusterPartitionIds");
  bool stats = c.query.Bool("fetchStats").value_or(false);
  c.query.Bool("fetchTimeSeriesSchema");
  c.query.Bool("allUnderHierarchy");
  std::lock_guard lock(mu_);
  bjson::array out;
  for (const bjson::value& v : List("viewBoxes")) {
    // A copy, so statistics added for this answer are not written into the stored record.
    bjson::object vb = v.get_object();
    int64_t id = IntOr(vb, "id", 0);
    if (!ids.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    if (!names.empty() && !Contains(names, StringOr(vb, "name", ""))) continue;
    int64_t part = IntOr(vb, "clusterPartitionId", 0);
    if (!partitions.empty() &&
        std::find(partitions.begin(), partitions.end(), part) == partitions.end()) {
      continue;
    }
    if (stats && !vb.contains("stats")) {
      // Fixed figures for a storage domain whose record brings no statistics: 10 TiB of capacity
      // with 1 TiB used.
      vb["stats"] = bjson::object{
          {"id", id},
          {"usagePerfStats", bjson::object{{"physicalCapacityBytes", int64_t{10995116277760}},
                                           {"totalPhysicalUsageBytes", int64_t{1099511627776}}}}};
    }
    out.push_back(std::move(vb));
  }
  return Json(out);
}

// Returns a pointer into the stored list, which adding to or erasing from "jobs" can invalidate.
// With `include_deleted` false, a deleted job is treated as if it did not exist, which is how the
// callers here come to answer 404.
bjson::object* ClusterState::FindJob(int64_t id, bool include_deleted) {
  for (bjson::value& v : List("jobs")) {
    bjson::object& job = v.get_object();
    if (IntOr(job, "id", 0) != id) continue;
    if (!include_deleted && BoolOr(job, "isDeleted", false)) return nullptr;
    return &job;
  }
  return nullptr;
}

ApiAnswer ClusterState::GetProtectionJobs(const ApiCall& c) {
  // Built before the lock is taken, so an invalid filter is refused without touching the state.
  const JobQuery q(c.query);
  std::lock_guard lock(mu_);
  bjson::array out;
  // None of the simulated jobs counts as a data migration job, so this filter always gives an
  // empty list.
  if (q.migration_only) return Json(out);
  const bjson::array& runs = List("runs");
  for (const bjson::value& v : List("jobs")) {
    const bjson::object& job = v.get_object();
    if (!q.Matches(job)) continue;
    const bjson::object* newest = NewestRun(runs, IntOr(job, "id", 0));
    if (q.sla_violated) {
      // A job without runs counts as not violated: it is listed for false and left out for true.
      bool violated =
          newest != nullptr && BoolOr(newest->at("backupRun").get_object(), "slaViolated", false);
      if (violated != *q.sla_violated) continue;
    }
    out.push_back(JobAsListed(job, runs, newest, q.basic, q.last_run));
  }
  return Json(out);
}

// Checks the body's own fields first and then what they refer to. It expects mu_ to be held and
// changes no job, so callers can run it before they store anything. `self_id` is 0 for a new job.
void ClusterState::ValidateJobBody(const bjson::object& body, bool create, int64_t self_id) {
  const JobFields f = ValidateJobFields(body, create);

  bool found_policy = false;
  for (const bjson::value& p : List("policies")) {
    found_policy |= StringOr(p.get_object(), "id", "") == f.policy_id;
  }
  if (!found_policy) throw HttpError(400, "No protection policy with id " + f.policy_id);
  bool found_vb = false;
  for (const bjson::value& vb : List("viewBoxes")) {
    found_vb |= IntOr(vb.get_object(), "id", 0) == f.view_box_id;
  }
  if (!found_vb) throw HttpError(400, "No storage domain with id " + std::to_string(f.view_box_id));

  for (const bjson::value& j : List("jobs")) {
    const bjson::object& other = j.get_object();
    // Names must be unique among jobs that are not deleted, so the name of a deleted job can be
    // used again. Skipping `self_id` lets an update keep its own name.
    if (IntOr(other, "id", 0) != self_id && !BoolOr(other, "isDeleted", false) &&
        StringOr(other, "name", "") == f.name) {
      throw HttpError(409, "A protection job named " + f.name + " already exists");
    }
  }

  std::optional<int64_t> parent = OptInt(body, "parentSourceId");
  if (!create && !parent) {
    // An update that does not name the source is checked against the stored job's source, so its
    // object ids are still verified.
    if (bjson::object* self = FindJob(self_id, false)) parent = OptInt(*self, "parentSourceId");
  }
  // A body without an environment is treated as kVMware here. For other environments the objects
  // are checked only when a source is named.
  if (f.environment.value_or("kVMware") == "kVMware" || parent) {
    if (!parent) throw HttpError(400, "parentSourceId is required");
    bjson::object* root = FindSource(*parent);
    if (root == nullptr)
      throw HttpError(400, "No registered source with id " + std::to_string(*parent));
    if (!f.source_ids || f.source_ids->empty()) throw HttpError(400, "sourceIds is required");
    // Runs the same test over both lists; a missing exclude list becomes a null pointer and is
    // skipped.
    for (const auto* list : {&*f.source_ids, f.exclude_ids ? &*f.exclude_ids : nullptr}) {
      if (list == nullptr) continue;
      for (int64_t id : *list) {
        // Each id has to be found in the tree of this one source. An id that exists only under
        // another registered source is refused as well.
        if (FindNode(*root, id, nullptr) == nullptr) {
          throw HttpError(400, "Object " + std::to_string(id) + " is not part of source " +
                                   std::to_string(*parent));
        }
      }
    }
  }
}

ApiAnswer ClusterState::CreateProtectionJob(const ApiCall& c) {
  bjson::object body = *ParseBodyObject(c.body, false);
  std::lock_guard lock(mu_);
  // Runs before the environment test below, so a body with an unknown policy gets that error even
  // when its environment is unsupported too.
  ValidateJobBody(body, true, 0);
  if (StringOr(body, "environment", "") != "kVMware") {
    throw HttpError(400, "Environment " + StringOr(body, "environment", "") +
                             " is not supported by this cluster");
  }
  bjson::object job = std::move(body);
  // Taken only after every check has passed, so a refused request uses up no id.
  int64_t id = NextId();
  // From here on the server's own values overwrite whatever the client sent under the same names.
  job["id"] = id;
  job["uid"] = UniversalId(id);
  job["creationTimeUsecs"] = Now();
  job["modificationTimeUsecs"] = Now();
  job["isActive"] = true;
  job["isPaused"] = false;
  // Stores a copy, because `job` is still needed for the answer.
  List("jobs").push_back(job);
  return Json(job, 201);
}

ApiAnswer ClusterState::UpdateProtectionJob(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  bjson::object body = *ParseBodyObject(c.body, false);
  std::lock_guard lock(mu_);
  bjson::object* job = FindJob(id, false);
  if (job == nullptr) throw HttpError(404, "No protection job with id " + std::to_string(id));
  // `job` stays usable across this call, since validation does not add or remove jobs.
  ValidateJobBody(body, false, id);
  if (auto env = OptString(body, "environment"); env && *env != StringOr(*job, "environment", "")) {
    throw HttpError(400, "The environment of a protection job cannot change");
  }
  if (auto parent = OptInt(body, "parentSourceId");
      parent && *parent != IntOr(*job, "parentSourceId", 0)) {
    throw HttpError(400, "The source of a protection job cannot change");
  }
  // An update replaces the record instead of merging into it: a stored "description" that the body
  // leaves out is gone afterwards. Only the members listed below are carried over, and only when
  // the body lacks them.
  bjson::object next = std::move(body);
  for (const char* key : {"id", "uid", "environment", "parentSourceId", "creationTimeUsecs",
                          "isActive", "isPaused"}) {
    if (auto it = job->find(key); it != job->end() && !next.contains(key)) {
      next[key] = it->value();
    }
  }
  // The id from the path wins over one in the body, so an update cannot renumber a job.
  next["id"] = id;
  next["modificationTimeUsecs"] = Now();
  *job = next;
  return Json(next);
}

ApiAnswer ClusterState::DeleteProtectionJob(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::optional<bjson::object> body = ParseBodyObject(c.body, true);
  bool delete_snapshots = body ? OptBool(*body, "deleteSnapshots").value_or(false) : false;
  std::lock_guard lock(mu_);
  bjson::object* job = FindJob(id, false);
  if (job == nullptr) throw HttpError(404, "No protection job with id " + std::to_string(id));
  bjson::array& runs = List("runs");
  for (bjson::value& r : runs) {
    bjson::object& run = r.get_object();
    // Runs still in progress are ended first. FinishRun also removes their countdown, so later
    // listings cannot turn them into successes of a deleted job.
    if (IntOr(run, "jobId", 0) == id && InProgress(RunStatus(run))) FinishRun(run, "kCanceled");
  }
  if (delete_snapshots) {
    bjson::array kept;
    for (bjson::value& r : runs) {
      // Runs of other jobs are moved over in their old order; those of this job disappear with the
      // old array.
      if (IntOr(r.get_object(), "jobId", 0) != id) kept.push_back(std::move(r));
    }
    runs = std::move(kept);
    bjson::array& jobs = List("jobs");
    // The search cannot miss, because FindJob found the job under this same lock. Erasing
    // invalidates `job`, which is used only in the other branch.
    jobs.erase(std::find_if(jobs.begin(), jobs.end(), [id](const bjson::value& j) {
      return IntOr(j.get_object(), "id", 0) == id;
    }));
  } else {
    // The snapshots stay restorable; the job only leaves the default listing.
    (*job)["isDeleted"] = true;
    (*job)["isActive"] = false;
  }
  return ApiAnswer{204, ""};
}

// --- runs -------------------------------------------------------------------

bjson::object ClusterState::NewRun(const bjson::object& job, std::string run_type, int64_t start) {
  int64_t job_id = IntOr(job, "id", 0);
  // Pairs of an object and its parent's id. The pointers lead into the stored source tree, so they
  // hold only while the lock is held and the tree is unchanged.
  std::vector<std::pair<const bjson::object*, int64_t>> vms;
  std::set<int64_t> excluded;
  // When the source is no longer registered, the run is still built, but without any object to
  // back up.
  if (bjson::object* root = FindSource(IntOr(job, "parentSourceId", 0))) {
    auto collect = [&](std::string_view key, auto* out) {
      const bjson::array* ids = OptArray(job, key);
      if (ids == nullptr) return;
      for (const bjson::value& v : *ids) {
        int64_t parent = 0;
        // An id that is no longer in the tree is skipped silently, so a job outlives the removal
        // of an object.
        if (const bjson::object* n = FindNode(*root, AsInt64(v).value_or(0), &parent)) {
          CollectVms(*n, parent, out);
        }
      }
    };
    collect("sourceIds", &vms);
    std::vector<std::pair<const bjson::object*, int64_t>> ex;
    collect("excludeSourceIds", &ex);
    for (const auto& [vm, p] : ex) excluded.insert(IntOr(*vm, "id", 0));
  }
  bool full = run_type == "kFull";
  if (!full) {
    // The first backup of a job is full whatever type was asked for. It becomes incremental once
    // the job has a successful run; failed or canceled runs do not count, so after one failure the
    // next run is full again.
    full = true;
    for (const bjson::value& r : List("runs")) {
      if (IntOr(r.get_object(), "jobId", 0) == job_id && RunStatus(r.get_object()) == "kSuccess") {
        full = false;
      }
    }
  }
  bjson::array statuses;
  std::set<int64_t> seen;
  for (const auto& [vm, parent] : vms) {
    int64_t vm_id = IntOr(*vm, "id", 0);
    // `insert` reports false for an id seen before, so an object reached twice, say by its own id
    // and through a listed parent, gets one entry. Exclusion wins over inclusion.
    if (excluded.contains(vm_id) || !seen.insert(vm_id).second) continue;
    statuses.push_back(bjson::object{{"isFullBackup", full},
                                     {"numRestarts", 0},
                                     {"parentSourceId", IntOr(job, "parentSourceId", 0)},
                                     {"source", RenderSource(*vm, parent)},
                                     {"status", "kAccepted"}});
  }
  bjson::object br;
  br["environment"] = StringOr(job, "environment", "kVMware");
  // Taken from the counter that also numbers jobs, so run ids grow with every new run; NewerRun
  // relies on that to break ties.
  br["jobRunId"] = NextId();
  br["runType"] = run_type;
  br["slaViolated"] = false;
  br["snapshotsDeleted"] = false;
  br["sourceBackupStatus"] = std::move(statuses);
  br["stats"] = bjson::object{{"admittedTimeUsecs", start}, {"startTimeUsecs", start}};
  br["status"] = "kAccepted";
  bjson::object run;
  run["backupRun"] = std::move(br);
  run["copyRun"] = bjson::array();
  run["jobId"] = job_id;
  run["jobName"] = StringOr(job, "name", "");
  run["jobUid"] = UniversalId(job_id);
  run["viewBoxId"] = IntOr(job, "viewBoxId", 0);
  // The simulator's own plan for the run: how many queries still see it in progress and how it
  // ends. Both are copied from the settings now, so changing those later does not affect a run
  // already started.
  run["_sim"] =
      bjson::object{{"remaining", Setting("runQueries")}, {"outcome", SettingText("runOutcome")}};
  return run;
}

// Gives the run and all its objects the same end status, then derives the statistics. It must be
// called with a status that InProgress does not accept, since nothing advances the run afterwards.
void ClusterState::FinishRun(bjson::object& run, std::string_view status) {
  bjson::object& br = run["backupRun"].get_object();
  br["status"] = status;
  bjson::object& stats = br["stats"].get_object();
  int64_t start = IntOr(stats, "startTimeUsecs", 0);
  // Keeps the end from falling before the start when the clock setting has been moved back, so the
  // duration is never negative.
  int64_t end = std::max(Now(), start);
  int64_t ok = 0, failed = 0, canceled = 0, bytes = 0;
  for (bjson::value& s : br["sourceBackupStatus"].get_array()) {
    bjson::object& sbs = s.get_object();
    sbs["status"] = status;
    int64_t vm = IntOr(sbs["source"].get_object(), "id", 0);
    // A made-up size that depends only on the id, so it repeats from run to run: 8 to 14 GiB. For
    // id 104, 104 % 7 is 6, which gives 14 GiB.
    int64_t size = (int64_t{8} + vm % 7) << 30;
    bytes += size;
    if (status == "kSuccess") {
      ++ok;
    } else if (status == "kFailure") {
      ++failed;
      sbs["error"] = "Simulated backup failure";
    } else {
      ++canceled;
    }
  }
  if (status == "kFailure") br["error"] = "Simulated backup failure";
  stats["endTimeUsecs"] = end;
  stats["timeTakenUsecs"] = end - start;
  stats["numSuccessfulTasks"] = ok;
  stats["numFailedTasks"] = failed;
  stats["numCanceledTasks"] = canceled;
  stats["totalSourceSizeBytes"] = bytes;
  // Only a successful run reports data read and stored, while the source size above is set for
  // every end status. One object of 14 GiB gives 14 GiB read and 3.5 GiB physical.
  stats["totalBytesReadFromSource"] = status == "kSuccess" ? bytes : 0;
  stats["totalLogicalBackupSizeBytes"] = status == "kSuccess" ? bytes : 0;
  stats["totalPhysicalBackupSizeBytes"] = status == "kSuccess" ? bytes / 4 : 0;
  // Without this member AdvanceRun returns at once, which makes the end state final.
  run.erase("_sim");
}

// Counts as one status query. With "remaining" at 2, two calls lower it to 1 and 0 and leave the
// run in progress; the third finishes it.
void ClusterState::AdvanceRun(bjson::object& run) {
  auto it = run.find("_sim");
  if (it == run.end()) return;
  bjson::object& sim = it->value().get_object();
  int64_t remaining = IntOr(sim, "remaining", 0);
  if (remaining <= 0) {
    // A requested cancel takes precedence over the planned outcome. `sim` is gone after this call,
    // because FinishRun erases the member it refers to.
    FinishRun(run,
              BoolOr(sim, "canceling", false) ? "kCanceled" : StringOr(sim, "outcome", "kSuccess"));
    return;
  }
  sim["remaining"] = remaining - 1;
}

ApiAnswer ClusterState::RunProtectionJob(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::optional<bjson::object> body = ParseBodyObject(c.body, true);
  std::string run_type = "kRegular";
  if (body) {
    if (auto rt = OptString(*body, "runType")) {
      if (!IsRunType(*rt)) throw HttpError(400, "Unknown runType " + *rt);
      run_type = *rt;
    }
    // These members have no effect on the run: it covers the job's own sources whatever the
    // request lists.
    OptIntList(*body, "sourceIds");
    OptArray(*body, "runNowParameters");
    OptArray(*body, "copyRunTargets");
  }
  std::lock_guard lock(mu_);
  bjson::object* job = FindJob(id, false);
  if (job == nullptr) throw HttpError(404, "No protection job with id " + std::to_string(id));
  for (const bjson::value& r : List("runs")) {
    const bjson::object& run = r.get_object();
    std::string status = RunStatus(run);
    // A run in kCanceling does not block a new one. A run that listings still hide does, because
    // this looks at the stored runs directly.
    if (IntOr(run, "jobId", 0) == id && (status == "kAccepted" || status == "kRunning")) {
      throw HttpError(
          409, "A run of protection job " + StringOr(*job, "name", "") + " is already in progress");
    }
  }
  bjson::object run = NewRun(*job, run_type, Now());
  if (Setting("runQueries") <= 0) {
    // Finished before it is stored, so no listing ever sees it in progress.
    FinishRun(run, SettingText("runOutcome"));
  }
  // A cluster that is slow to list a new run: the first listings leave it out.
  if (int64_t late = Setting("runListedAfterQueries"); late > 0) run["_simHidden"] = late;
  List("runs").push_back(std::move(run));
  return ApiAnswer{204, ""};
}

ApiAnswer ClusterState::GetProtectionRuns(const ApiCall& c) {
  const RunQuery q(c.query);
  std::lock_guard lock(mu_);
  bjson::array selected;
  for (bjson::value& r : List("runs")) {
    bjson::object& run = r.get_object();
    // Tested before anything moves: a query for one job does not use up the countdown of another
    // job's runs.
    if (!q.Matches(run)) continue;
    // Not listed yet: this answer leaves the run out and does not move it on.
    if (int64_t hidden = IntOr(run, "_simHidden", 0); hidden > 0) {
      // With a count of 2, the first listing lowers it to 1 and the second removes it, both
      // leaving the run out; the third shows it.
      if (hidden == 1) {
        run.erase("_simHidden");
      } else {
        run["_simHidden"] = hidden - 1;
      }
      continue;
    }
    // This answer is a status query for the run: it may move on.
    AdvanceRun(run);
    // Read after the advance, so the status filters and the answer see the state this query has
    // produced.
    std::string status = RunStatus(run);
    // A run dropped here has still been moved on by this query.
    if (!q.Shows(run, status)) continue;
    // Copied before the status changes below, so the answer still says kAccepted. With
    // "runQueries" at 2 the listings show kAccepted, kRunning and then the end state.
    bjson::object shown = Public(run);
    if (q.exclude_tasks) shown["backupRun"].get_object().erase("sourceBackupStatus");
    selected.push_back(std::move(shown));
    // Shown in progress now; the next query sees it running.
    if (run.contains("_sim") && status == "kAccepted") {
      run["backupRun"].get_object()["status"] = "kRunning";
    }
  }
  // Sorting has to come before the cut, so that numRuns keeps the newest runs. Those cut off have
  // been advanced all the same.
  std::stable_sort(selected.begin(), selected.end(), NewerRun);
  if (q.num_runs && static_cast<size_t>(*q.num_runs) < selected.size()) {
    selected.resize(static_cast<size_t>(*q.num_runs));
  }
  return Json(selected);
}

ApiAnswer ClusterState::CancelProtectionJobRun(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::optional<bjson::object> body = ParseBodyObject(c.body, true);
  // Without a run id, every run of the job that is in progress is canceled.
  std::optional<int64_t> run_id;
  if (body) {
    run_id = OptInt(*body, "jobRunId");
    OptObject(*body, "copyTaskUid");
  }
  std::lock_guard lock(mu_);
  if (FindJob(id, false) == nullptr) {
    throw HttpError(404, "No protection job with id " + std::to_string(id));
  }
  int found = 0;
  for (bjson::value& r : List("runs")) {
    bjson::object& run = r.get_object();
    if (IntOr(run, "jobId", 0) != id) continue;
    bjson::object& br = run["backupRun"].get_object();
    if (run_id && IntOr(br, "jobRunId", 0) != *run_id) continue;
    std::string status = RunStatus(run);
    // Finished runs are passed over when no id was given; when one was, they go on to the 400
    // below.
    if (!run_id && !InProgress(status)) continue;
    ++found;
    // Counted as found but left alone, so repeating a cancel succeeds without starting its
    // countdown again.
    if (status == "kCanceling") continue;
    if (!InProgress(status)) {
      throw HttpError(400, "Run " + std::to_string(*run_id) + " is not in progress");
    }
    br["status"] = "kCanceling";
    // Relies on every run in progress having "_sim": NewRun adds it, and FinishRun removes it
    // together with setting the end status.
    run["_sim"].get_object()["canceling"] = true;
    // Replaces what was left of the run's own countdown. With a setting of 1, one listing shows
    // kCanceling and the next shows kCanceled.
    run["_sim"].get_object()["remaining"] = Setting("runCancelQueries");
    if (Setting("runCancelQueries") <= 0) FinishRun(run, "kCanceled");
  }
  if (found == 0) {
    // A named run that does not exist is a 404, while a job with nothing to cancel is a 400.
    throw HttpError(run_id ? 404 : 400,
                    run_id ? "No run " + std::to_string(*run_id) + " of job " + std::to_string(id)
                           : "No run of the job is in progress");
  }
  return ApiAnswer{204, ""};
}

}  // namespace simulator
