// The simulated cluster's state and the modelled operations of the API:
// users and tokens, the cluster's basic information, sources with their
// object trees, policies, storage domains, jobs, runs and restore tasks, all
// held as wire-level JSON under one lock. Each operation validates its
// request as the cluster does and refuses it with an HttpError; work the
// cluster finishes later advances by status queries, not by time, so a test
// never waits for it.
#ifndef SIMULATOR_STATE_H_
#define SIMULATOR_STATE_H_

#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/http_target.h"
#include "simulator/json_util.h"

namespace simulator {

// One API request as the state sees it: the query, the path parameters of the
// matched route, the raw body and the authenticated user.
struct ApiCall {
  const Query& query;
  const std::map<std::string, std::string>& params;
  std::string_view body;
};

// An answer: status and JSON text (empty for 204).
struct ApiAnswer {
  int status = 200;
  std::string body;
};

// The simulated cluster: users and tokens, the cluster's basic information,
// the registered sources with their object trees, policies, storage domains
// (view boxes), jobs, runs and restore tasks, all held as wire-level JSON.
//
// Work that a real cluster finishes later (forming, dissolving, runs, restore
// tasks) advances by status queries: with a transition count of N, the first
// N queries that see the work show it in progress and the next one shows its
// end state (0 = done at once). The counts and outcomes are settings.
//
// Thread safe: every public member takes the one lock.
class ClusterState {
 public:
  ClusterState();

  // Replaces the whole state with `seed` (the seed/state format documented in
  // docs/simulator.md). On error the state is unchanged and the text says
  // what is wrong. `faults`, when given, receives the seed's "faults" array.
  std::optional<std::string> Load(const bjson::value& seed, bjson::array* faults = nullptr);
  // The state in the same format (passwords and tokens left out).
  bjson::object Dump() const;
  // Merges `patch` into the settings; unknown keys or wrong types are refused.
  std::optional<std::string> UpdateSettings(const bjson::object& patch);
  bjson::object Settings() const;
  void RevokeTokens();
  // Every token handed out and not revoked, in no particular order.
  std::vector<std::string> Tokens() const;

  // True when `authorization` is "<type> <token>" for a token handed out.
  bool Authorized(std::string_view authorization) const;

  // Operations of the management API. Each throws HttpError for a refused
  // request.
  ApiAnswer CreateAccessToken(const ApiCall& c);
  ApiAnswer GetBasicClusterInfo(const ApiCall& c);
  ApiAnswer CreateCloudCluster(const ApiCall& c);
  ApiAnswer CreateVirtualCluster(const ApiCall& c);
  ApiAnswer CreatePhysicalCluster(const ApiCall& c);
  ApiAnswer DestroyCluster(const ApiCall& c);

  ApiAnswer ListProtectionSources(const ApiCall& c);
  ApiAnswer ListProtectionSourcesRootNodes(const ApiCall& c);
  ApiAnswer RegisterProtectionSource(const ApiCall& c);
  ApiAnswer UpdateProtectionSource(const ApiCall& c);
  ApiAnswer UnregisterProtectionSource(const ApiCall& c);

  ApiAnswer GetProtectionPolicies(const ApiCall& c);
  ApiAnswer GetViewBoxes(const ApiCall& c);
  ApiAnswer GetProtectionJobs(const ApiCall& c);
  ApiAnswer CreateProtectionJob(const ApiCall& c);
  ApiAnswer UpdateProtectionJob(const ApiCall& c);
  ApiAnswer DeleteProtectionJob(const ApiCall& c);

  ApiAnswer RunProtectionJob(const ApiCall& c);
  ApiAnswer GetProtectionRuns(const ApiCall& c);
  ApiAnswer CancelProtectionJobRun(const ApiCall& c);

  ApiAnswer GetRestoreTasks(const ApiCall& c);
  ApiAnswer SearchObjects(const ApiCall& c);
  ApiAnswer CreateRecoverTask(const ApiCall& c);
  ApiAnswer GetRestoreTaskById(const ApiCall& c);
  ApiAnswer CancelRestoreTask(const ApiCall& c);

 private:
  // All helpers expect mu_ to be held.
  bjson::array& List(std::string_view key);
  int64_t NextId();
  int64_t Now() const;
  int64_t Setting(std::string_view key) const;
  std::string SettingText(std::string_view key) const;
  bjson::object UniversalId(int64_t id) const;

  ApiAnswer CreateCluster(const ApiCall& c, std::string_view edition);
  void AdvanceCluster();

  bjson::object* FindSource(int64_t id);
  const bjson::object* FindVcenter(std::string_view endpoint) const;
  bjson::object RenderRoot(const bjson::object& source, bool with_children,
                           const struct TreeFilter& filter) const;
  const bjson::object* FindObject(int64_t id, int64_t* root_id, int64_t* parent_id) const;

  bjson::object* FindJob(int64_t id, bool include_deleted);
  const bjson::object& PolicyById(std::string_view id) const;
  void ValidateJobBody(const bjson::object& body, bool create, int64_t self_id);
  bjson::object NewRun(const bjson::object& job, std::string run_type, int64_t start);
  void FinishRun(bjson::object& run, std::string_view status);
  void AdvanceRun(bjson::object& run);
  bjson::array RunSnapshots(const bjson::object& run) const;

  bjson::object* FindTask(int64_t id);
  void AdvanceTask(bjson::object& task);

  // Seed loading helpers (state_seed.cc).
  void NormalizeSeed(bjson::object& s);
  void NormalizeSeedJob(bjson::object& job);
  bjson::object SeedRun(const bjson::object& spec);

  mutable std::mutex mu_;
  bjson::object root_;
  std::map<std::string, std::string, std::less<>> tokens_;  // token -> user
};

// Copy of a stored record without its simulator-only members ("_sim", "_simHidden").
bjson::object Public(const bjson::object& record);

}  // namespace simulator

#endif  // SIMULATOR_STATE_H_
