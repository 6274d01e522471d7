// Snapshot search, recover tasks and their progress.
#include <algorithm>
#include <map>
#include <set>

#include "absl/strings/ascii.h"
#include "simulator/enums.h"
#include "simulator/state.h"
#include "simulator/tree.h"

namespace simulator {

namespace {

// Wraps any JSON value as an answer, with the serialized text as its body; the status is 200
// unless the caller passes another, as task creation does with 201.
ApiAnswer Json(const bjson::value& v, int status = 200) {
  return ApiAnswer{status, bjson::serialize(v)};
}

// Folds ASCII letters only, so "VM-A" matches "vm-a" while accented letters still have to match
// exactly. The view is rebuilt from pointer and length, which works whether or not
// absl::string_view is the same type as std::string_view.
std::string Lower(std::string_view s) {
  return absl::AsciiStrToLower(absl::string_view(s.data(), s.size()));
}

// A run counts only if its backup status is exactly kSuccess and its snapshots still exist; an
// absent snapshotsDeleted flag is read as not deleted. Search and task creation share this test,
// so a run that search offers is also one that a recover task accepts. The at() call throws if
// backupRun is missing.
bool Restorable(const bjson::object& run) {
  const bjson::object& br = run.at("backupRun").get_object();
  return StringOr(br, "status", "") == "kSuccess" && !BoolOr(br, "snapshotsDeleted", false);
}

int64_t RunStart(const bjson::object& run) {
  return IntOr(run.at("backupRun").get_object().at("stats").get_object(), "startTimeUsecs", 0);
}

// Linear search. Both arguments must deduce the same T, which is why callers wrap string literals
// in std::string.
template <typename T>
bool In(const std::vector<T>& list, const T& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

// Filters jobs, then their runs, then the VMs in each run, and groups the snapshots into one entry
// per job and VM. An empty filter list places no limit. Parameters are read and checked before the
// lock is taken; the pointers gathered afterwards refer to stored state and are good only while
// mu_ is held.
ApiAnswer ClusterState::SearchObjects(const ApiCall& c) {
  auto search = c.query.Get("search");
  std::vector<int64_t> job_ids = c.query.IntList("jobIds");
  std::vector<int64_t> source_ids = c.query.IntList("registeredSourceIds");
  std::vector<int64_t> view_box_ids = c.query.IntList("viewBoxIds");
  std::vector<std::string> envs = c.query.All("environments");
  for (const std::string& e : envs) {
    if (!IsEnvironment(e)) throw HttpError(400, "Unknown environment " + e);
  }
  auto start_after = c.query.Int("startTimeUsecs");
  auto start_before = c.query.Int("endTimeUsecs");
  int64_t start_index = c.query.Int("startIndex").value_or(0);
  auto page_count = c.query.Int("pageCount");
  std::vector<std::string> os_types = c.query.All("operatingSystems");
  c.query.Int("ownerEntityId");
  c.query.Bool("allUnderHierarchy");
  if (start_index < 0 || (page_count && *page_count < 0)) {
    throw HttpError(400, "startIndex and pageCount must not be negative");
  }
  std::string needle = Lower(search.value_or(""));

  std::lock_guard lock(mu_);
  bjson::array found;
  // Every result is a VMware object, so an environment filter that leaves out kVMware can match
  // nothing and the scan is skipped.
  if (!envs.empty() && !In(envs, std::string("kVMware"))) {
    return Json(bjson::object{{"objectSnapshotInfo", bjson::array()}, {"totalCount", 0}});
  }
  std::vector<const bjson::object*> jobs;
  for (const bjson::value& j : List("jobs")) jobs.push_back(&j.get_object());
  // Sorting by id gives results a repeatable order, which startIndex needs if successive pages are
  // to line up.
  std::sort(jobs.begin(), jobs.end(), [](const bjson::object* a, const bjson::object* b) {
    return IntOr(*a, "id", 0) < IntOr(*b, "id", 0);
  });
  for (const bjson::object* job : jobs) {
    int64_t job_id = IntOr(*job, "id", 0);
    int64_t parent = IntOr(*job, "parentSourceId", 0);
    int64_t view_box = IntOr(*job, "viewBoxId", 0);
    if (!job_ids.empty() && !In(job_ids, job_id)) continue;
    if (!source_ids.empty() && !In(source_ids, parent)) continue;
    if (!view_box_ids.empty() && !In(view_box_ids, view_box)) continue;
    std::vector<const bjson::object*> runs;
    for (const bjson::value& r : List("runs")) {
      const bjson::object& run = r.get_object();
      if (IntOr(run, "jobId", 0) != job_id || !Restorable(run)) continue;
      int64_t start = RunStart(run);
      // Both time bounds are inclusive: a run starting exactly at either limit is kept.
      if (start_after && start < *start_after) continue;
      if (start_before && start > *start_before) continue;
      runs.push_back(&run);
    }
    // Newest first. This decides the order of versions and also which run supplies an entry's name
    // and source, since the first run seen for a VM fills those in. Runs with equal start times
    // keep their stored order.
    std::stable_sort(runs.begin(), runs.end(), [](const bjson::object* a, const bjson::object* b) {
      return RunStart(*a) > RunStart(*b);
    });
    bjson::object registered = bjson::object{{"environment", "kVMware"}, {"id", parent}};
    // If the registered source is no longer found, the entry still carries a minimal object with
    // the environment and the parent id.
    if (bjson::object* root = FindSource(parent)) registered = RenderSource(*root, 0);
    // The map is keyed by VM id, so this list preserves first-seen order. Both are local to one
    // job, so a VM protected by two jobs gives two entries.
    std::vector<int64_t> order;
    std::map<int64_t, bjson::object> by_vm;
    for (const bjson::object* run : runs) {
      const bjson::object& br = run->at("backupRun").get_object();
      for (const bjson::value& s : br.at("sourceBackupStatus").get_array()) {
        const bjson::object& sbs = s.get_object();
        const bjson::object& src = sbs.at("source").get_object();
        int64_t vm = IntOr(src, "id", 0);
        std::string name = StringOr(src, "name", "");
        // The name tested is the one recorded in this run. A VM renamed between runs may therefore
        // match in some of them only, and its entry lists just those versions.
        if (!needle.empty() && Lower(name).find(needle) == std::string::npos) continue;
        int64_t parent_id = 0;
        const bjson::object* node = FindObject(vm, nullptr, &parent_id);
        // A VM that has left the source tree can still have snapshots; it is then treated as
        // kLinux, for the filter as well as the output.
        std::string os = node ? StringOr(*node, "osType", "kLinux") : "kLinux";
        if (!os_types.empty() && !In(os_types, os)) continue;
        auto [it, fresh] = by_vm.try_emplace(vm);
        if (fresh) {
          order.push_back(vm);
          bjson::object& info = it->second;
          info["clusterPartitionId"] = 3;
          info["jobId"] = job_id;
          info["jobName"] = StringOr(*job, "name", "");
          info["jobUid"] = UniversalId(job_id);
          info["objectName"] = name;
          info["osType"] = os;
          info["registeredSource"] = registered;
          info["snapshottedSource"] = src;
          info["versions"] = bjson::array();
          info["viewBoxId"] = view_box;
        }
        // Sizes are derived from the VM id, so they repeat across calls and versions. For id 10,
        // 10 % 7 is 3, giving 11 GiB logical, 2.75 GiB physical and about 1.1 GiB delta.
        int64_t size = (int64_t{8} + vm % 7) << 30;
        it->second["versions"].get_array().push_back(
            bjson::object{{"attemptNumber", 1},
                          {"deltaSizeBytes", size / 10},
                          {"isAppConsistent", false},
                          {"isFullBackup", BoolOr(sbs, "isFullBackup", false)},
                          {"jobRunId", IntOr(br, "jobRunId", 0)},
                          {"logicalSizeBytes", size},
                          {"physicalSizeBytes", size / 4},
                          {"primaryPhysicalSizeBytes", size / 4},
                          {"startedTimeUsecs", RunStart(*run)}});
      }
    }
    for (int64_t vm : order) found.push_back(std::move(by_vm[vm]));
  }
  // Counted before paging, so totalCount covers all matches. With 5 matches, startIndex 3 and
  // pageCount 10, the page holds the last two and totalCount is 5. A startIndex past the end gives
  // an empty page, as does a pageCount of 0.
  int64_t total = static_cast<int64_t>(found.size());
  bjson::array page;
  for (int64_t i = start_index; i < total; ++i) {
    if (page_count && static_cast<int64_t>(page.size()) >= *page_count) break;
    page.push_back(std::move(found[static_cast<size_t>(i)]));
  }
  return Json(bjson::object{{"objectSnapshotInfo", std::move(page)}, {"totalCount", total}});
}

// Returns a pointer into the stored array, or null if no id matches. Callers hold mu_ while using
// it, and appending a task may invalidate it.
bjson::object* ClusterState::FindTask(int64_t id) {
  for (bjson::value& v : List("restoreTasks")) {
    if (IntOr(v.get_object(), "id", 0) == id) return &v.get_object();
  }
  return nullptr;
}

// Moves a task one step along its simulated life. With remaining at 2, two calls report
// kInProgress and the third finishes the task. Once "_sim" is gone the task is final and further
// calls change nothing.
void ClusterState::AdvanceTask(bjson::object& task) {
  auto it = task.find("_sim");
  if (it == task.end()) return;
  bjson::object& sim = it->value().get_object();
  int64_t remaining = IntOr(sim, "remaining", 0);
  if (remaining > 0) {
    sim["remaining"] = remaining - 1;
    task["status"] = "kInProgress";
    return;
  }
  // A pending cancel overrides the configured outcome, even an error. The result is copied out of
  // sim here because adding keys to the task below may move its stored values.
  std::string outcome =
      BoolOr(sim, "canceling", false) ? "kCancelled" : StringOr(sim, "outcome", "kFinished");
  // A failed restore also ends as kFinished; the failure shows in the error object and in the
  // kError state of each restored object.
  task["status"] = outcome == "kCancelled" ? "kCancelled" : "kFinished";
  if (outcome == "kFinishedWithError") {
    task["error"] = bjson::object{{"errorCode", 1}, {"message", "Simulated restore failure"}};
  }
  // Keeps the end from falling before the start if the clock has moved back.
  task["endTimeUsecs"] = std::max(Now(), IntOr(task, "startTimeUsecs", 0));
  if (auto st = task.find("restoreObjectState"); st != task.end()) {
    for (bjson::value& s : st->value().get_array()) {
      s.get_object()["objectStatus"] = outcome == "kFinished"    ? "kFinished"
                                       : outcome == "kCancelled" ? "kCancelled"
                                                                 : "kError";
    }
  }
  // Erased last, since the absence of this key is what marks the task as done for this method and
  // for cancelling.
  task.erase("_sim");
}

// Checks the whole request before storing anything, so a rejected one leaves no partial task and
// takes no id. The objects and vmware pointers refer into body, which has to outlive them.
ApiAnswer ClusterState::CreateRecoverTask(const ApiCall& c) {
  bjson::object body = *ParseBodyObject(c.body, false);
  auto name = OptString(body, "name");
  if (!name || name->empty()) throw HttpError(400, "name is required");
  auto type = OptString(body, "type");
  if (!type) throw HttpError(400, "type is required");
  if (*type != "kRecoverVMs") {
    throw HttpError(400, "Task type " + *type + " is not supported by this cluster");
  }
  const bjson::array* objects = OptArray(body, "objects");
  if (objects == nullptr || objects->empty()) throw HttpError(400, "objects is required");
  OptBool(body, "continueOnError");
  OptInt(body, "newParentId");
  const bjson::object* vmware = OptObject(body, "vmwareParameters");
  if (vmware != nullptr) {
    OptString(*vmware, "prefix");
    OptString(*vmware, "suffix");
    OptBool(*vmware, "poweredOn");
    OptBool(*vmware, "disableNetwork");
    for (const char* key : {"datastoreId", "networkId", "resourcePoolId", "vmFolderId"}) {
      OptInt(*vmware, key);
    }
  }

  std::lock_guard lock(mu_);
  bjson::array stored_objects;
  bjson::array states;
  for (const bjson::value& v : *objects) {
    if (!v.is_object()) throw HttpError(400, "objects: expected objects");
    // Copied so that a default environment can be added before the object is stored.
    bjson::object obj = v.get_object();
    auto job_id = OptInt(obj, "jobId");
    auto run_id = OptInt(obj, "jobRunId");
    auto started = OptInt(obj, "startedTimeUsecs");
    auto vm_id = OptInt(obj, "protectionSourceId");
    if (auto env = OptString(obj, "environment"); env && !IsEnvironment(*env)) {
      throw HttpError(400, "Unknown environment " + *env);
    }
    if (!job_id || !run_id) throw HttpError(400, "objects: jobId and jobRunId are required");
    if (FindJob(*job_id, true) == nullptr) {
      throw HttpError(400, "No protection job with id " + std::to_string(*job_id));
    }
    const bjson::object* run = nullptr;
    // The run id is matched together with the job id, so a run belonging to another job is not
    // accepted.
    for (const bjson::value& r : List("runs")) {
      const bjson::object& cand = r.get_object();
      if (IntOr(cand, "jobId", 0) == *job_id &&
          IntOr(cand.at("backupRun").get_object(), "jobRunId", 0) == *run_id) {
        run = &cand;
      }
    }
    if (run == nullptr || !Restorable(*run)) {
      throw HttpError(400, "Run " + std::to_string(*run_id) + " of job " + std::to_string(*job_id) +
                               " has no restorable snapshot");
    }
    // The start time is optional, but when given it must equal the run's own, which catches a
    // request that pairs a run id with the wrong snapshot.
    if (started && *started != RunStart(*run)) {
      throw HttpError(
          400, "Run " + std::to_string(*run_id) + " did not start at " + std::to_string(*started));
    }
    bool matched = false;
    for (const bjson::value& s :
         run->at("backupRun").get_object().at("sourceBackupStatus").get_array()) {
      const bjson::object& src = s.get_object().at("source").get_object();
      int64_t id = IntOr(src, "id", 0);
      // Without protectionSourceId the object stands for every VM in the run: a run of three VMs
      // adds three states, while naming one VM adds a single state.
      if (vm_id && id != *vm_id) continue;
      matched = true;
      states.push_back(bjson::object{{"objectStatus", "kInProgress"}, {"sourceObjectId", id}});
    }
    if (vm_id && !matched) {
      throw HttpError(400, "Object " + std::to_string(*vm_id) + " has no snapshot in run " +
                               std::to_string(*run_id));
    }
    if (!obj.contains("environment")) obj["environment"] = "kVMware";
    stored_objects.push_back(std::move(obj));
  }
  bjson::object task;
  task["id"] = NextId();
  task["name"] = *name;
  task["objects"] = std::move(stored_objects);
  task["restoreObjectState"] = std::move(states);
  task["startTimeUsecs"] = Now();
  task["status"] = "kReadyToSchedule";
  task["type"] = "kRecoverVMs";
  if (vmware != nullptr) task["vmwareParameters"] = *vmware;
  // Countdown and outcome are captured at creation, so later changes to these settings do not
  // affect this task. With restoreQueries at 1, the first read shows kInProgress and the second
  // the end state.
  task["_sim"] = bjson::object{{"remaining", Setting("restoreQueries")},
                               {"outcome", SettingText("restoreOutcome")}};
  // With no countdown the task completes at once and the 201 answer already shows its final state.
  // This has to precede the push, which stores a copy.
  if (Setting("restoreQueries") <= 0) AdvanceTask(task);
  List("restoreTasks").push_back(task);
  return Json(Public(task), 201);
}

// Reading has a side effect: each task returned advances by one step. Polling the list and
// fetching by id draw on the same countdown.
ApiAnswer ClusterState::GetRestoreTasks(const ApiCall& c) {
  std::vector<int64_t> ids = c.query.IntList("taskIds");
  auto start_after = c.query.Int("startTimeUsecs");
  auto start_before = c.query.Int("endTimeUsecs");
  auto page_count = c.query.Int("pageCount");
  std::vector<std::string> types = c.query.All("taskTypes");
  auto env = c.query.Get("environment");
  if (env && !IsEnvironment(*env)) throw HttpError(400, "Unknown environment " + *env);
  if (page_count && *page_count < 0) throw HttpError(400, "pageCount must not be negative");
  std::lock_guard lock(mu_);
  bjson::array out;
  if (env && *env != "kVMware") return Json(out);
  for (bjson::value& v : List("restoreTasks")) {
    bjson::object& task = v.get_object();
    int64_t start = IntOr(task, "startTimeUsecs", 0);
    if (!ids.empty() && !In(ids, IntOr(task, "id", 0))) continue;
    if (start_after && start < *start_after) continue;
    if (start_before && start > *start_before) continue;
    if (!types.empty() && !In(types, StringOr(task, "type", ""))) continue;
    // The filters and this page limit come before AdvanceTask, so tasks left out of the answer do
    // not progress. Tasks appear in creation order, so a small page shows the oldest matches.
    if (page_count && static_cast<int64_t>(out.size()) >= *page_count) break;
    AdvanceTask(task);
    out.push_back(Public(task));
  }
  return Json(out);
}

ApiAnswer ClusterState::GetRestoreTaskById(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::lock_guard lock(mu_);
  bjson::object* task = FindTask(id);
  if (task == nullptr) throw HttpError(404, "No restore task with id " + std::to_string(id));
  AdvanceTask(*task);
  return Json(Public(*task));
}

// Starts a cancellation that later reads complete; the answer is an empty 204. Cancelling again
// while the countdown runs is accepted and restarts it.
ApiAnswer ClusterState::CancelRestoreTask(const ApiCall& c) {
  int64_t id = PathInt(c.params, "id");
  std::lock_guard lock(mu_);
  bjson::object* task = FindTask(id);
  if (task == nullptr) throw HttpError(404, "No restore task with id " + std::to_string(id));
  std::string status = StringOr(*task, "status", "");
  if (status == "kFinished" || status == "kCancelled" || !task->contains("_sim")) {
    throw HttpError(400, "The restore task has already finished or been cancelled");
  }
  bjson::object& sim = (*task)["_sim"].get_object();
  sim["canceling"] = true;
  // Replaces whatever was left of the restore countdown. At 1, the next read still shows
  // kInProgress and the one after it kCancelled; at 0 or below the task is cancelled before this
  // call returns.
  sim["remaining"] = Setting("restoreCancelQueries");
  if (Setting("restoreCancelQueries") <= 0) AdvanceTask(*task);
  return ApiAnswer{204, ""};
}

}  // namespace simulator
