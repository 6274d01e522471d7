#include "trelvane/resource_trelvane_job_run.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "models/protection_job.h"
#include "models/protection_run.h"
#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/lookup.h"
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

bool InProgress(StatusBackupRunEnum s) {
  return s == models::StatusBackupRunEnum_kAccepted || s == models::StatusBackupRunEnum_kRunning;
}

void Log(const absl::FormatSpec<std::string>& format, const std::string& name) {
  tfplugin::LogLine(absl::StrFormat(format, name));
}

constexpr char kJobNotFound[] = "Failed to find the protection job";

// What tells one run from another in a listing: its id, or, for a run
// listed without one, its start time.
struct RunIdentity {
  std::optional<int64_t> id;
  std::optional<int64_t> start_usecs;

  static std::optional<RunIdentity> Of(const models::BackupRun* run) {
    if (run == nullptr) return std::nullopt;
    RunIdentity identity{.id = run->JobRunId,
                         .start_usecs = run->Stats ? run->Stats->StartTimeUsecs : std::nullopt};
    if (!identity.id && !identity.start_usecs) return std::nullopt;
    return identity;
  }
  bool Is(const models::BackupRun& run) const {
    if (id && run.JobRunId) return *id == *run.JobRunId;
    const std::optional<int64_t> start = run.Stats ? run.Stats->StartTimeUsecs : std::nullopt;
    return start_usecs && start && *start_usecs == *start;
  }
};

// What one wait works with.
struct JobRunStep {
  managementsdk::TRELVANEMANAGEMENTSDK& client;
  const tfplugin::ResourceData& d;
  const tfplugin::Meta& meta;
  const std::string& name;
  int64_t job_id;
  int64_t budget_seconds;

  // The job's runs, newest first; a failed listing gives nothing.
  std::optional<std::vector<models::ProtectionRunInstance>> Runs() const {
    auto runs = client.ProtectionRuns()->GetProtectionRuns({.JobId = job_id});
    if (!runs) return std::nullopt;
    return std::move(*runs);
  }

  // The error of a run that ended `status`, with what the cluster says of it.
  CallbackError Ended(std::string summary, const models::BackupRun& run,
                      std::string_view status) const {
    std::string detail =
        run.JobRunId
            ? absl::StrFormat("The cluster reports run %d of the protection job \"%s\" as %s",
                              *run.JobRunId, name, status)
            : absl::StrFormat(
                  "The cluster reports the latest run of the protection job \"%s\" as %s", name,
                  status);
    const std::optional<std::string>& why = run.Error ? run.Error : run.Message;
    if (why && !why->empty()) absl::StrAppend(&detail, ": ", *why);
    absl::StrAppend(&detail, ".");
    return CallbackError{std::move(summary), ErrorDetail(detail, d, meta)};
  }

  // Waits for the latest run to finish. A failed listing, an empty one and a
  // latest run without a backup run all count as not finished yet, and so
  // does `previous`, the run that was latest before a start request: until
  // the new run shows, the listing still leads with it, and its outcome says
  // nothing about the new one.
  JobRunOutcome WaitForCompletion(const std::optional<RunIdentity>& previous) const {
    std::optional<CallbackError> failed;
    const PollEnd end = PollUntil({.budget_seconds = budget_seconds}, [&] {
      Log("[INFO] Wait for protection job (%s) run completion", name);
      auto runs = Runs();
      if (!runs) return false;
      const models::BackupRun* latest = LatestRun(*runs);
      if (latest == nullptr) return false;
      if (previous && previous->Is(*latest)) {
        Log("[INFO] The protection job (%s) run has not started yet: the latest run listed is "
            "still the one before the start request",
            name);
        return false;
      }
      switch (latest->Status) {
        case models::StatusBackupRunEnum_kSuccess:
          Log("[INFO] The protection job (%s) run is successfull", name);
          return true;
        case models::StatusBackupRunEnum_kCanceled:
          failed = Ended("The protection job run is canceled", *latest, "kCanceled");
          return true;
        case models::StatusBackupRunEnum_kFailure:
          failed = Ended("The protection job run failed", *latest, "kFailure");
          return true;
        default:
          return false;
      }
    });
    if (failed) return {*std::move(failed)};
    JobRunOutcome done{.job_id = job_id};
    WarnWaitGaveUp(done.result, end,
                   absl::StrFormat("the protection job run of \"%s\" to finish", name),
                   budget_seconds);
    return done;
  }

  // Waits for the cancelled run to be kCanceled. A run that has reached
  // kSuccess or kFailure instead can change no more, so the wait ends there
  // too rather than spending the rest of the budget.
  JobRunOutcome WaitForStop() const {
    const PollEnd end = PollUntil({.budget_seconds = budget_seconds}, [&] {
      Log("[INFO] Wait for the protection job (%s) run to be stopped", name);
      auto runs = Runs();
      if (!runs) return false;
      const models::BackupRun* latest = LatestRun(*runs);
      switch (latest != nullptr ? latest->Status : models::StatusBackupRunEnum_Unset) {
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
    JobRunOutcome done{.job_id = job_id};
    WarnWaitGaveUp(done.result, end,
                   absl::StrFormat("the protection job run of \"%s\" to stop", name),
                   budget_seconds);
    return done;
  }
};

}  // namespace

JobRunOutcome jobStartStopUtil(tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta, {.announce = true});
  if (!client) return {client.error()};
  const std::string name = d.GetString(kJobRunName);
  const int64_t timeout = d.GetInt(kJobRunOperationTimeout);

  Log("[INFO] Get the protection job (%s) details", name);
  auto jobs = (*client)->ProtectionJobs()->GetProtectionJobs({.Names = {name}});
  if (!jobs) return {FailedCall(kJobNotFound, jobs.error(), d, meta)};
  // The cluster filters by name, but the job started is the one of that name.
  const models::ProtectionJob* job = FindByName(*jobs, name, JobName);
  if (job == nullptr) {
    return {NotFound(kJobNotFound, NoneNamed("protection job", name, *jobs, JobName), d, meta)};
  }
  if (!job->Id.has_value()) {
    return {NotFound(kJobNotFound,
                     absl::StrFormat("The protection job \"%s\" that the cluster answered carries "
                                     "no identifier.",
                                     job->Name),
                     d, meta)};
  }
  const JobRunStep step{.client = **client,
                        .d = d,
                        .meta = meta,
                        .name = name,
                        .job_id = *job->Id,
                        .budget_seconds = BudgetSeconds(timeout)};

  Log("[INFO] Get the protection job runs for %s", name);
  auto runs = (*client)->ProtectionRuns()->GetProtectionRuns({.JobId = step.job_id});
  if (!runs) return {FailedCall("Failed to get the protection job runs", runs.error(), d, meta)};
  const models::BackupRun* latest = LatestRun(*runs);
  const bool in_progress = latest != nullptr && InProgress(latest->Status);

  const std::string state = d.GetString(kJobRunState);
  if (state == "start") {
    // A run in progress is waited for instead of being started again.
    std::optional<RunIdentity> previous;
    if (!in_progress) {
      previous = RunIdentity::Of(latest);
      Log("[INFO] Start the protection job %s", name);
      models::RunProtectionJobParam body{.RunType = RunTypeFrom(d.GetString(kJobRunRunType))};
      apihelper::Status started =
          (*client)->ProtectionJobs()->CreateRunProtectionJob(step.job_id, &body);
      // The new run takes a moment to show in the listing; a Stop during
      // the pause is seen by the wait that follows.
      tfplugin::GetClock().Sleep(kPauseAfterStart);
      if (!started && !started.error().accepted())
        return {FailedCall("Failed to run the protection job", started.error(), d, meta)};
      if (!started) {
        // The cluster accepted the run request: the run was started, and
        // the wait below follows it.
        AcceptedButUnreadable(
            started.error(),
            absl::StrFormat("[WARN] The answer to the run request of protection job %s could not "
                            "be read; the run is taken as started",
                            name),
            d, meta);
      }
    }
    JobRunOutcome outcome = step.WaitForCompletion(previous);
    outcome.job_id = step.job_id;
    outcome.started = !in_progress;
    return outcome;
  }
  if (state == "stop" && in_progress) {
    Log("[INFO] Stop the protection job run (%s)", name);
    models::CancelProtectionJobRunParam body{.JobRunId = latest->JobRunId};
    apihelper::Status cancelled =
        (*client)->ProtectionRuns()->CreateCancelProtectionJobRun(step.job_id, &body);
    if (!cancelled && !cancelled.error().accepted()) {
      return {FailedCall("Failed to stop the protection job run", cancelled.error(), d, meta)};
    }
    if (!cancelled) {
      // The cluster accepted the cancel request: the wait below tells
      // whether the run is stopping.
      AcceptedButUnreadable(
          cancelled.error(),
          absl::StrFormat("[WARN] The answer to the stop request of protection job %s could not "
                          "be read; the run is taken as stopping",
                          name),
          d, meta);
    }
    return step.WaitForStop();
  }
  // "stop" with no run in progress, or a state that asks for nothing.
  JobRunOutcome nothing_to_do;
  nothing_to_do.job_id = step.job_id;
  return nothing_to_do;
}

tfplugin::CallbackResult resourceTrelvaneJobRunCreate(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta) {
  JobRunOutcome outcome = jobStartStopUtil(d, meta);
  if (outcome.result || outcome.started) d.SetId(std::to_string(outcome.job_id));
  return std::move(outcome.result);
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
  JobRunOutcome outcome = jobStartStopUtil(d, meta);
  if (outcome.result) d.Partial(false);
  return std::move(outcome.result);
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
