// Loading a seed or a replacement state, and the settings.
#include <cstdlib>
#include <map>
#include <set>

#include "simulator/state.h"
#include "simulator/tree.h"

namespace simulator {

namespace {

// One row of the settings table. CheckSetting takes the permitted type from is_text and
// DefaultSettings takes the starting value, so a new setting needs a row here before a seed or a
// patch may name it. The default that does not match is_text is a filler: default_text is null in
// the number rows and must not be read there.
struct SettingSpec {
  std::string_view key;
  bool is_text;
  const char* default_text;
  int64_t default_number;
};

constexpr SettingSpec kSettings[] = {
    {"clusterFormQueries", false, nullptr, 0},
    {"clusterDestroyQueries", false, nullptr, 0},
    {"runQueries", false, nullptr, 2},
    {"runOutcome", true, "kSuccess", 0},
    {"runCancelQueries", false, nullptr, 1},
    {"runListedAfterQueries", false, nullptr, 0},
    {"restoreQueries", false, nullptr, 2},
    {"restoreOutcome", true, "kFinished", 0},
    {"restoreCancelQueries", false, nullptr, 1},
    {"clockUsecs", false, nullptr, -1},  // -1: follow the real clock
};

// Returns the error text, or nullopt when the value fits. It touches no state, so UpdateSettings
// can call it before taking the lock.
std::optional<std::string> CheckSetting(std::string_view key, const bjson::value& v) {
  for (const SettingSpec& spec : kSettings) {
    if (spec.key != key) continue;
    // Null has to be let through before the type checks below, which want a number here.
    // UpdateSettings erases the member on null, and Load leaves it unset.
    if (key == "clockUsecs" && v.is_null()) return std::nullopt;
    if (spec.is_text) {
      if (!v.is_string()) return std::string(key) + ": expected a string";
      std::string_view s = v.get_string();
      // Whatever text setting is not runOutcome is checked against the restore outcomes. A third
      // text row in the table would need its own branch here.
      bool ok = key == "runOutcome"
                    ? (s == "kSuccess" || s == "kFailure")
                    : (s == "kFinished" || s == "kFinishedWithError" || s == "kCancelled");
      if (!ok) return std::string(key) + ": unknown outcome " + std::string(s);
      return std::nullopt;
    }
    auto n = AsInt64(v);
    if (!n) return std::string(key) + ": expected an integer";
    // clockUsecs is exempt because -1 has a meaning for it. So -1 for runQueries is refused, while
    // -1 for clockUsecs passes.
    if (*n < 0 && key != "clockUsecs") return std::string(key) + ": must not be negative";
    return std::nullopt;
  }
  return "unknown setting " + std::string(key);
}

bjson::object DefaultSettings() {
  bjson::object s;
  for (const SettingSpec& spec : kSettings) {
    // clockUsecs is left out of the defaults, so the stored settings hold it only when a seed or a
    // patch gave it a value.
    if (spec.key == "clockUsecs") continue;
    if (spec.is_text) {
      s[spec.key] = spec.default_text;
    } else {
      s[spec.key] = spec.default_number;
    }
  }
  return s;
}

const bjson::array& ArrayMember(const bjson::object& o, std::string_view key) {
  // The result is a reference, so the empty array needs static storage; a local one would be gone
  // by the time the caller iterates over it.
  static const bjson::array kEmpty;
  const bjson::array* a = OptArray(o, key);
  return a == nullptr ? kEmpty : *a;
}

// Turns a wrongly shaped list entry into a 400 that names the list. The reference points into v,
// so edits made through it change the stored state.
bjson::object& ObjectAt(bjson::value& v, std::string_view what) {
  if (!v.is_object()) throw HttpError(400, std::string(what) + ": expected objects");
  return v.get_object();
}

// The highest id a seed gives: of its sources (and their objects), storage
// domains, jobs, restore tasks, the objects of its vCenters and its runs.
int64_t HighestSeedId(const bjson::object& s) {
  int64_t max_id = 0;
  for (const char* key : {"sources", "viewBoxes", "jobs", "restoreTasks"}) {
    for (const bjson::value& v : ArrayMember(s, key)) {
      if (!v.is_object()) throw HttpError(400, std::string(key) + ": expected objects");
      max_id = std::max(max_id, IntOr(v.get_object(), "id", 0));
      // The comparison goes through string_view because key is a plain char pointer, and == on two
      // of those would compare addresses instead of text.
      if (std::string_view(key) == "sources") MaxTreeId(v.get_object(), &max_id);
    }
  }
  // Registering a source copies a vCenter's tree with the ids it gives, so those ids count as
  // taken even while no source uses them. An entry that is not an object is passed over here, and
  // NormalizeSeed refuses it later.
  for (const bjson::value& v : ArrayMember(s, "vcenters")) {
    if (v.is_object()) MaxTreeId(v.get_object(), &max_id);
  }
  for (const bjson::value& v : ArrayMember(s, "runs")) {
    // Short run specs have no backupRun and add nothing to the maximum; their runs are built after
    // the counter has been set.
    if (v.is_object()) {
      if (const bjson::object* br = OptObject(v.get_object(), "backupRun")) {
        max_id = std::max(max_id, IntOr(*br, "jobRunId", 0));
      }
    }
  }
  return max_id;
}

}  // namespace

// Applies a patch as a whole or not at all, and returns the text of the first error found. Members
// the patch does not name keep their values.
std::optional<std::string> ClusterState::UpdateSettings(const bjson::object& patch) {
  // The whole patch is checked before the first write. With {"runQueries": 3, "runOutcome": "x"}
  // the second member fails, and runQueries keeps its old value.
  for (const auto& kv : patch) {
    if (auto err = CheckSetting(kv.key(), kv.value())) return err;
  }
  std::lock_guard lock(mu_);
  bjson::object& s = root_["settings"].get_object();
  for (const auto& kv : patch) {
    // Of the known settings, CheckSetting lets null through for clockUsecs alone, so this branch
    // removes a fixed clock and no other setting.
    if (kv.value().is_null()) {
      s.erase(kv.key());
    } else {
      s[kv.key()] = kv.value();
    }
  }
  return std::nullopt;
}

// Replaces the entire state with the seed, or returns an error text and leaves the previous state
// in place. The seed is copied, so the caller's value stays as it was. Settings from the earlier
// state are not carried over.
std::optional<std::string> ClusterState::Load(const bjson::value& seed, bjson::array* faults) {
  if (!seed.is_object()) return "the seed must be a JSON object";
  // An unset variable and an empty one both end up as the empty string, which further down means
  // that there is no password to give out. The null check is needed because a std::string must not
  // be built from a null pointer.
  const std::string env_password = [] {
    const char* p = std::getenv("TRELVANE_SIM_PASSWORD");
    return std::string(p == nullptr ? "" : p);
  }();
  bjson::object next = seed.get_object();
  std::lock_guard lock(mu_);
  // A replacement state (as GET /simulator/state gives it, without
  // passwords) keeps the passwords of the users it names again.
  std::map<std::string, bjson::value> old_passwords;
  if (auto it = root_.find("users"); it != root_.end() && it->value().is_array()) {
    for (const bjson::value& u : it->value().get_array()) {
      const bjson::object& user = u.get_object();
      if (auto p = user.find("password"); p != user.end()) {
        old_passwords[StringOr(user, "username", "")] = p->value();
      }
    }
  }
  // The old passwords must have been collected by now, since this move takes the contents out of
  // root_.
  bjson::object saved = std::move(root_);
  auto saved_tokens = tokens_;
  root_ = std::move(next);
  // The new state is built in place, because helpers such as List, NextId and FindJob work on the
  // member and not on a local copy. An exception from here on leads to the handler that puts the
  // saved state back.
  try {
    // A misspelt member, such as "viewboxes" for "viewBoxes", is refused instead of being silently
    // ignored.
    for (const auto& kv : root_) {
      static const std::set<std::string_view> kKnown = {
          "cluster",   "clusterId", "incarnationId", "clusterChange", "users",
          "settings",  "nextId",    "vcenters",      "sources",       "policies",
          "viewBoxes", "jobs",      "runs",          "restoreTasks",  "faults"};
      if (!kKnown.contains(kv.key())) {
        throw HttpError(400, "unknown seed member " + std::string(kv.key()));
      }
    }
    for (const char* key : {"users", "vcenters", "sources", "policies", "viewBoxes", "jobs", "runs",
                            "restoreTasks", "faults"}) {
      // contains() comes first because operator[] on a missing key would insert a null member.
      if (root_.contains(key) && !root_[key].is_array()) {
        throw HttpError(400, std::string(key) + ": expected an array");
      }
    }
    if (root_.contains("cluster") && !root_["cluster"].is_object()) {
      throw HttpError(400, "cluster: expected an object");
    }
    // Starting from the defaults means a seed need name just the settings it changes. A null
    // clockUsecs is skipped below, which leaves the member absent.
    bjson::object settings = DefaultSettings();
    if (const bjson::object* given = OptObject(root_, "settings")) {
      for (const auto& kv : *given) {
        if (auto err = CheckSetting(kv.key(), kv.value())) throw HttpError(400, *err);
        if (!kv.value().is_null()) settings[kv.key()] = kv.value();
      }
    }
    // The settings must be in place before NormalizeSeed runs: SeedRun reads runCancelQueries for
    // a run that is being cancelled.
    root_["settings"] = std::move(settings);
    for (bjson::value& u : List("users")) {
      bjson::object& user = ObjectAt(u, "users");
      if (!OptString(user, "username")) throw HttpError(400, "users: username is required");
      OptString(user, "domain");
      // A user without a password in the seed takes TRELVANE_SIM_PASSWORD,
      // so that no password is built into the program or its default seed.
      if (!OptString(user, "password")) {
        // The order of preference is the seed's own password, then the one remembered for this
        // username, then the environment's. A user for whom none of these exists is stored without
        // a password member.
        auto old = old_passwords.find(StringOr(user, "username", ""));
        if (old != old_passwords.end()) {
          user["password"] = old->second;
        } else if (!env_password.empty()) {
          user["password"] = env_password;
        }
      }
      // Leaving out the list grants the full set below. A list that is present, even an empty one,
      // is kept as given.
      if (!user.contains("privileges")) {
        user["privileges"] = bjson::array{"kClusterView",      "kClusterModify", "kProtectionView",
                                          "kProtectionModify", "kRestoreView",   "kRestoreModify"};
      }
    }
    if (faults != nullptr) {
      *faults = ArrayMember(root_, "faults");
    }
    // The state itself does not keep the fault list, even when the caller passed a null pointer
    // for it.
    root_.erase("faults");
    NormalizeSeed(root_);
  } catch (const std::exception& e) {
    root_ = std::move(saved);
    tokens_ = std::move(saved_tokens);
    return e.what();
  }
  return std::nullopt;
}

// Fills in and checks a seed in order of dependence: the id counter, then vCenters, sources,
// policies, storage domains, jobs and runs, as later steps look up what earlier ones completed.
// Call it with root_ itself and with mu_ held, since it mixes access through s with List and
// NextId. Bad input throws, and the undoing is left to Load.
void ClusterState::NormalizeSeed(bjson::object& s) {
  if (!s.contains("cluster")) s["cluster"] = bjson::object();
  if (!OptInt(s, "clusterId")) s["clusterId"] = int64_t{5550001234567};
  if (!OptInt(s, "incarnationId")) s["incarnationId"] = int64_t{1700000000000};

  // Every id below the counter is taken: start above the highest one given.
  s["nextId"] = std::max(IntOr(s, "nextId", 1), HighestSeedId(s) + 1);
  auto next_id = [this] { return NextId(); };

  for (bjson::value& v : List("vcenters")) {
    bjson::object& vc = ObjectAt(v, "vcenters");
    auto endpoint = OptString(vc, "endpoint");
    if (!endpoint) throw HttpError(400, "vcenters: endpoint is required");
    if (!vc.contains("name")) vc["name"] = *endpoint;
    if (!vc.contains("type")) vc["type"] = "kVCenter";
    // The check runs on a copy without ids, and the constant id it hands out is thrown away with
    // that copy. Stored inventory nodes without an id stay that way until a source is made from
    // them.
    bjson::object probe = StripIds(vc);
    NormalizeTree(probe, [] { return int64_t{1}; });  // checks the shape only
  }

  for (bjson::value& v : List("sources")) {
    bjson::object& src = ObjectAt(v, "sources");
    auto endpoint = OptString(src, "endpoint");
    if (!endpoint) throw HttpError(400, "sources: endpoint is required");
    // A source without children takes its tree from the vCenter with the same endpoint, which is
    // why the vCenters were checked first. Members written on the source win over the inventory's:
    // a source named "B" over a vCenter named "A" stays "B".
    if (!src.contains("children")) {
      const bjson::object* vc = FindVcenter(*endpoint);
      if (vc == nullptr) throw HttpError(400, "sources: no vcenter with endpoint " + *endpoint);
      bjson::object tree = *vc;
      tree.erase("password");
      if (auto id = OptInt(src, "id")) tree["id"] = *id;
      for (const auto& kv : src) tree[kv.key()] = kv.value();
      src = std::move(tree);
    }
    if (!src.contains("name")) src["name"] = *endpoint;
    if (!src.contains("type")) src["type"] = "kVCenter";
    if (!src.contains("environment")) src["environment"] = "kVMware";
    if (!src.contains("registrationTimeUsecs")) src["registrationTimeUsecs"] = Now();
    // Covers a password written on the source itself; the inventory's was dropped when the tree
    // was copied.
    src.erase("password");
    NormalizeTree(src, next_id);
  }

  for (bjson::value& v : List("policies")) {
    bjson::object& p = ObjectAt(v, "policies");
    if (!OptString(p, "name")) throw HttpError(400, "policies: name is required");
    if (!OptString(p, "id")) {
      // The generated id is text in three parts. With the default cluster members and a next id of
      // 41 it is "5550001234567:1700000000000:41", so clusterId and incarnationId must be filled
      // in before this loop.
      p["id"] = std::to_string(IntOr(s, "clusterId", 0)) + ":" +
                std::to_string(IntOr(s, "incarnationId", 0)) + ":" + std::to_string(NextId());
    }
  }
  for (bjson::value& v : List("viewBoxes")) {
    bjson::object& vb = ObjectAt(v, "viewBoxes");
    if (!OptString(vb, "name")) throw HttpError(400, "viewBoxes: name is required");
    if (!OptInt(vb, "id")) vb["id"] = NextId();
    if (!vb.contains("clusterPartitionId")) vb["clusterPartitionId"] = 3;
    if (!vb.contains("clusterPartitionName")) vb["clusterPartitionName"] = "DefaultPartition";
  }

  // Jobs come after policies, storage domains and sources because NormalizeSeedJob looks those up
  // by name and reads their finished ids.
  for (bjson::value& v : List("jobs")) NormalizeSeedJob(ObjectAt(v, "jobs"));

  // Runs may be given in full (as a state dump holds them) or as a short
  // spec: {"job": "<name>", "startTimeUsecs": ..., "status": ..., "runType": ...}.
  // Each run built is visible to the next (the first successful one is full).
  bjson::array specs = std::move(List("runs"));
  s["runs"] = bjson::array();
  for (bjson::value& v : specs) {
    bjson::object& r = ObjectAt(v, "runs");
    if (r.contains("backupRun")) {
      if (!OptObject(r, "backupRun")->contains("stats") ||
          !OptObject(r, "backupRun")->at("stats").is_object() ||
          !OptArray(*OptObject(r, "backupRun"), "sourceBackupStatus")) {
        throw HttpError(400, "runs: a full run needs backupRun.stats and sourceBackupStatus");
      }
      List("runs").push_back(r);
    } else {
      List("runs").push_back(SeedRun(r));
    }
  }

  // A restore task given without a status counts as already finished.
  for (bjson::value& v : List("restoreTasks")) {
    bjson::object& t = ObjectAt(v, "restoreTasks");
    if (!OptInt(t, "id")) t["id"] = NextId();
    if (!t.contains("name")) t["name"] = "";
    if (!t.contains("status")) t["status"] = "kFinished";
    if (!t.contains("type")) t["type"] = "kRecoverVMs";
  }
}

// A seed's job as the state holds it: the names of its policy, storage domain,
// source and machines replaced by their identifiers, and the members a
// created job has filled in.
void ClusterState::NormalizeSeedJob(bjson::object& job) {
  if (!OptString(job, "name")) throw HttpError(400, "jobs: name is required");
  // Readable seeds name things; the stored job holds identifiers.
  if (auto policy = OptString(job, "policy")) {
    bool found = false;
    // The loop does not stop at a match, so among policies with equal names the last one supplies
    // the id. A policy name also replaces a policyId given next to it.
    for (const bjson::value& p : List("policies")) {
      if (StringOr(p.get_object(), "name", "") == *policy) {
        job["policyId"] = p.get_object().at("id");
        found = true;
      }
    }
    if (!found) throw HttpError(400, "jobs: no policy named " + *policy);
    job.erase("policy");
  }
  if (auto vb_name = OptString(job, "viewBox")) {
    bool found = false;
    for (const bjson::value& vb : List("viewBoxes")) {
      if (StringOr(vb.get_object(), "name", "") == *vb_name) {
        job["viewBoxId"] = vb.get_object().at("id");
        found = true;
      }
    }
    if (!found) throw HttpError(400, "jobs: no view box named " + *vb_name);
    job.erase("viewBox");
  }
  if (auto parent = OptString(job, "parentSource")) {
    const bjson::object* root = nullptr;
    for (const bjson::value& src : List("sources")) {
      // The source may be named by its endpoint or by its display name; if several match, the last
      // one is used.
      if (StringOr(src.get_object(), "endpoint", "") == *parent ||
          StringOr(src.get_object(), "name", "") == *parent) {
        root = &src.get_object();
      }
    }
    if (root == nullptr) throw HttpError(400, "jobs: no source " + *parent);
    job["parentSourceId"] = IntOr(*root, "id", 0);
    // The ids of the virtual machines of the source named by `key`.
    auto vm_ids = [&](std::string_view key) {
      // These pointers refer into the stored source tree, which stays unchanged while a job is
      // being normalized.
      std::vector<std::pair<const bjson::object*, int64_t>> vms;
      CollectVms(*root, 0, &vms);
      bjson::array ids;
      for (const bjson::value& n : ArrayMember(job, key)) {
        bool found = false;
        for (const auto& [vm, parent_id] : vms) {
          // Here the first machine with the name wins. An entry that is not a string matches
          // nothing and ends in the error below, which serialize() can print whatever its type.
          if (n.is_string() && StringOr(*vm, "name", "") == n.get_string()) {
            ids.push_back(IntOr(*vm, "id", 0));
            found = true;
            break;
          }
        }
        if (!found) throw HttpError(400, "jobs: no virtual machine named " + bjson::serialize(n));
      }
      return ids;
    };
    bjson::array ids = vm_ids("sourceNames");
    // With no machine names the job covers the whole source, written as the root's own id. Names
    // given next to an explicit sourceIds are still checked, but the explicit list is kept.
    if (ids.empty()) ids.push_back(IntOr(*root, "id", 0));
    if (!job.contains("sourceIds")) job["sourceIds"] = std::move(ids);
    bjson::array excluded = vm_ids("excludeNames");
    if (!excluded.empty() && !job.contains("excludeSourceIds")) {
      job["excludeSourceIds"] = std::move(excluded);
    }
    job.erase("parentSource");
    job.erase("sourceNames");
    job.erase("excludeNames");
  }
  if (!OptInt(job, "id")) job["id"] = NextId();
  if (!job.contains("environment")) job["environment"] = "kVMware";
  // Checked only after the names were resolved, so a seed may give either the name or the id.
  if (!job.contains("policyId")) throw HttpError(400, "jobs: policy or policyId is required");
  if (!job.contains("viewBoxId")) throw HttpError(400, "jobs: viewBox or viewBoxId is required");
  if (!job.contains("creationTimeUsecs")) job["creationTimeUsecs"] = Now();
  if (!job.contains("isActive")) job["isActive"] = true;
  if (!job.contains("isPaused")) job["isPaused"] = false;
  // The uid is rebuilt from the id even when the seed carries one, so the two agree.
  job["uid"] = UniversalId(IntOr(job, "id", 0));
}

// Expands a short run spec into a full run for a job that must already be normalized. It returns
// the run without storing it; NormalizeSeed appends it, so later specs can see it.
bjson::object ClusterState::SeedRun(const bjson::object& spec) {
  bjson::object* job = nullptr;
  // A job name takes precedence over jobId when a spec has both.
  if (auto name = OptString(spec, "job")) {
    for (bjson::value& j : List("jobs")) {
      if (StringOr(j.get_object(), "name", "") == *name) job = &j.get_object();
    }
    if (job == nullptr) throw HttpError(400, "runs: no job named " + *name);
  } else if (auto id = OptInt(spec, "jobId")) {
    job = FindJob(*id, true);
    if (job == nullptr) throw HttpError(400, "runs: no job with id " + std::to_string(*id));
  } else {
    throw HttpError(400, "runs: job or jobId is required");
  }
  int64_t start = OptInt(spec, "startTimeUsecs").value_or(Now());
  bjson::object run = NewRun(*job, OptString(spec, "runType").value_or("kRegular"), start);
  std::string status = OptString(spec, "status").value_or("kSuccess");
  static const std::set<std::string_view> kStatuses = {"kAccepted", "kRunning", "kCanceling",
                                                       "kCanceled", "kSuccess", "kFailure"};
  if (!kStatuses.contains(status)) throw HttpError(400, "runs: unknown status " + status);
  if (status == "kAccepted" || status == "kRunning") {
    run["backupRun"].get_object()["status"] = status;
  } else if (status == "kCanceling") {
    // A run being cancelled also needs its countdown, taken from runCancelQueries, which is 1
    // unless the seed's settings change it.
    run["backupRun"].get_object()["status"] = status;
    run["_sim"].get_object()["canceling"] = true;
    run["_sim"].get_object()["remaining"] = Setting("runCancelQueries");
  } else {
    FinishRun(run, status);
    // Without an end time a run lasts 600000000 microseconds, which is ten minutes: a start of
    // 1700000000000000 gives an end of 1700000600000000. The times are written after FinishRun so
    // that the spec's values are the ones that stand.
    int64_t end = OptInt(spec, "endTimeUsecs").value_or(start + 600000000);
    bjson::object& stats = run["backupRun"].get_object()["stats"].get_object();
    stats["endTimeUsecs"] = end;
    stats["timeTakenUsecs"] = end - start;
  }
  return run;
}

}  // namespace simulator
