#include "trelvane/resource_trelvane_job_run.h"

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "models/protection_run.h"
#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using models::StatusBackupRunEnum;
using tfplugin::CallbackError;

constexpr std::chrono::seconds kPauseAfterStart{5};

// The run type a `run_type` text asks for; none for any other text, so the
// request leaves the choice to the cluster.
models::RunTypeRunProtectionJobParamEnum RunTypeFrom(std::string_view text) {
  if (text == "Regular") return models::RunTypeRunProtectionJobParamEnum_kRegular;
  if (text == "Full") return models::RunTypeRunProtectionJobParamEnum_kFull;
  if (text == "Log") return models::RunTypeRunProtectionJobParamEnum_kLog;
  if (text == "System") return models::RunTypeRunProtectionJobParamEnum_kSystem;
  return models::RunTypeRunProtectionJobParamEnum_Unset;
}

// The latest run of a listing (the cluster lists newest first), or nullptr
// when there is none or it carries no backup run.
const models::BackupRun* LatestRun(const std::vector<models::ProtectionRunInstance>& runs) {
  if (runs.empty() || !runs.front().BackupRun.has_value()) return nullptr;
  return &*runs.front().BackupRun;
}

// Status of the latest run; unset (matching no status) when there is none.
StatusBackupRunEnum LatestStatus(const std::vector<models::ProtectionRunInstance>& runs) {
  const models::BackupRun* latest = LatestRun(runs);
  return latest != nullptr ? latest->Status : models::StatusBackupRunEnum_Unset;
}

bool InProgress(StatusBackupRunEnum s) {
  return s == models::StatusBackupRunEnum_kAccepted || s == models::StatusBackupRunEnum_kRunning;
}

void Log(const absl::FormatSpec<std::string>& format, const std::string& name) {
  tfplugin::LogLine(absl::StrFormat(format, name));
}

// What one wait works with.
struct JobRunStep {
  managementsdk::TRELVANEMANAGEMENTSDK& client;
  const std::string& name;
  int64_t job_id;
  int64_t budget_seconds;

  // The job's runs, newest first; a failed listing gives nothing.
  std::optional<std::vector<models::ProtectionRunInstance>> Runs() const {
    auto runs = client.ProtectionRuns()->GetProtectionRuns({.JobId = job_id});
    if (!runs) return std::nullopt;
    return std::move(*runs);
  }

  // Waits for the latest run to finish. A failed listing, an empty one and a
  // latest run without a backup run all count as not finished yet.
  std::expected<int64_t, CallbackError> WaitForCompletion() const {
    std::optional<CallbackError> failed;
    PollUntil({.budget_seconds = budget_seconds}, [&] {
      Log("[INFO] Wait for protection job (%s) run completion", name);
      auto runs = Runs();
      if (!runs) return false;
      switch (LatestStatus(*runs)) {
        case models::StatusBackupRunEnum_kSuccess:
          Log("[INFO] The protection job (%s) run is successfull", name);
          return true;
        case models::StatusBackupRunEnum_kCanceled:
          failed = CallbackError{"The protection job run is canceled"};
          return true;
        case models::StatusBackupRunEnum_kFailure:
          failed = CallbackError{"The protection job run failed"};
          return true;
        default:
          return false;
      }
    });
    if (failed) return std::unexpected(std::move(*failed));
    return job_id;
  }

  // Waits for the cancelled run to be kCanceled. A run that has reached
  // kSuccess or kFailure instead can change no more, so the wait ends there
  // too rather than spending the rest of the budget.
  int64_t WaitForStop() const {
    PollUntil({.budget_seconds = budget_seconds}, [&] {
      Log("[INFO] Wait for the protection job (%s) run to be stopped", name);
      auto runs = Runs();
      if (!runs) return false;
      switch (LatestStatus(*runs)) {
        case models::StatusBackupRunEnum_kCanceled:
          Log("[INFO] The protection job run (%s) is stopped successfully", name);
          return true;
        case models::StatusBackupRunEnum_kSuccess:
        case models::StatusBackupRunEnum_kFailure:
          Log("[INFO] The protection job (%s) run ended before it could be stopped", name);
          return true;
        default:
          return false;
      }
    });
    return job_id;
  }
};

}  // namespace

std::expected<int64_t, CallbackError> jobStartStopUtil(tfplugin::ResourceData& d,
                                                       const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta, {.announce = true});
  if (!client) return std::unexpected(client.error());
  const std::string name = d.GetString(kJobRunName);
  const int64_t timeout = d.GetInt(kJobRunOperationTimeout);

  Log("[INFO] Get the protection job (%s) details", name);
  auto jobs = (*client)->ProtectionJobs()->GetProtectionJobs({.Names = {name}});
  if (!jobs) {
    LogCallbackError(jobs.error().text(), d, meta);
    return std::unexpected(CallbackError{"Failed to find the protection job"});
  }
  if (jobs->empty()) return std::unexpected(CallbackError{"Failed to find the protection job"});
  // The cluster filters by name; its first match is the job.
  if (!jobs->front().Id.has_value()) {
    Log("[WARN] The protection job (%s) found carries no identifier", name);
    return std::unexpected(CallbackError{"Failed to find the protection job"});
  }
  const JobRunStep step{.client = **client,
                        .name = name,
                        .job_id = *jobs->front().Id,
                        .budget_seconds = BudgetSeconds(timeout)};

  Log("[INFO] Get the protection job runs for %s", name);
  auto runs = (*client)->ProtectionRuns()->GetProtectionRuns({.JobId = step.job_id});
  if (!runs) {
    LogCallbackError(runs.error().text(), d, meta);
    return std::unexpected(CallbackError{"Failed to get the protection job runs"});
  }
  const models::BackupRun* latest = LatestRun(*runs);
  const bool in_progress = latest != nullptr && InProgress(latest->Status);

  const std::string state = d.GetString(kJobRunState);
  if (state == "start") {
    // A run in progress is waited for instead of being started again.
    if (!in_progress) {
      Log("[INFO] Start the protection job %s", name);
      models::RunProtectionJobParam body{.RunType = RunTypeFrom(d.GetString(kJobRunRunType))};
      apihelper::Status started =
          (*client)->ProtectionJobs()->CreateRunProtectionJob(step.job_id, &body);
      // The new run takes a moment to show in the listing; a Stop during
      // the pause is seen by the wait that follows.
      tfplugin::GetClock().Sleep(kPauseAfterStart);
      if (!started) {
        LogCallbackError(started.error().text(), d, meta);
        return std::unexpected(CallbackError{"Failed to run the protection job"});
      }
    }
    return step.WaitForCompletion();
  }
  if (state == "stop" && in_progress) {
    Log("[INFO] Stop the protection job run (%s)", name);
    models::CancelProtectionJobRunParam body{.JobRunId = latest->JobRunId};
    apihelper::Status cancelled =
        (*client)->ProtectionRuns()->CreateCancelProtectionJobRun(step.job_id, &body);
    if (!cancelled) {
      LogCallbackError(cancelled.error().text(), d, meta);
      return std::unexpected(CallbackError{"Failed to stop the protection job run"});
    }
    return step.WaitForStop();
  }
  // "stop" with no run in progress, or a state that asks for nothing.
  return step.job_id;
}

tfplugin::CallbackResult resourceTrelvaneJobRunCreate(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta) {
  auto job_id = jobStartStopUtil(d, meta);
  if (!job_id) return job_id.error();
  d.SetId(std::to_string(*job_id));
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneJobRunRead(tfplugin::ResourceData&,
                                                    const tfplugin::Meta&) {
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneJobRunUpdate(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta) {
  // A start or stop that failed must not be stored as done: with the prior
  // values kept (the new `timestamp` above all), the next apply asks again.
  d.Partial(true);
  auto job_id = jobStartStopUtil(d, meta);
  if (!job_id) return job_id.error();
  d.Partial(false);
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneJobRunDelete(tfplugin::ResourceData&,
                                                      const tfplugin::Meta&) {
  return tfplugin::Ok();
}

void validateTrelvaneJobRun(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  WarnUnlessOneOf(
      config, kJobRunRunType, {"Regular", "Full", "Log", "System"},
      "the run request then names no run type, so the cluster runs the job's default type", diags);
  WarnUnlessOneOf(config, kJobRunState, {"start", "stop"},
                  "the resource then neither starts nor stops a run", diags);
  WarnNegativeTimeout(config, kJobRunOperationTimeout, "for the run to finish or to stop", diags);
}

}  // namespace trelvane
