// trelvane_job_run: a trigger that starts or stops a run of an existing
// protection job and blocks until the run has finished or stopped. It owns
// nothing on the cluster: read and delete do nothing, and a changed
// `timestamp` asks for another start or stop.
#ifndef TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_RUN_H_
#define TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_RUN_H_

#include <cstdint>

#include "tfplugin/diagnostics.h"
#include "tfplugin/resource.h"
#include "tfplugin/value.h"

namespace trelvane {

// Attribute names of the resource (its schema is built in Provider).
inline constexpr char kJobRunName[] = "name";
inline constexpr char kJobRunRunType[] = "run_type";
inline constexpr char kJobRunState[] = "state";
inline constexpr char kJobRunOperationTimeout[] = "operation_timeout";
inline constexpr char kJobRunTimestamp[] = "timestamp";

// Why the job run offers no import.
inline constexpr char kJobRunNoImport[] =
    "A job run is an action, not an object that stays on the cluster: there is nothing to "
    "import. The trelvane_job_runs data source lists the runs of a job.";

// What the start-or-stop step ended with.
struct JobRunOutcome {
  // Success or the error, either way with the warnings for the host (a wait
  // that gave up).
  tfplugin::CallbackResult result = {};
  // The job's identifier, on success, and on a failure after a run was
  // started.
  int64_t job_id = 0;
  // A run was started: it exists on the cluster whatever became of it.
  bool started = false;
};

// The start-or-stop step of create and update. Looks the job up by `name`
// (the first job the cluster lists under exactly that name, else the first
// whose name equals it ignoring letter case) and reads its latest run. With
// `state` "start" it starts a run unless one is kAccepted or kRunning (then
// it waits for that one) and waits for the run to finish: kSuccess, or a
// spent budget, is success; kCanceled and kFailure are errors. The run that
// was latest before a start request is not the one started: while the
// listing still leads with it, the new run has not shown yet and the wait
// goes on. With "stop" it cancels the latest run when it is in progress and
// waits until the run is kCanceled or has ended otherwise. Any other `state`
// does nothing more. Waits check every 30 seconds for at most
// operation_timeout minutes and end early on Stop; a wait that gave up so is
// a success with a warning that says so. On failure the underlying cause is
// logged and given as the error's detail.
JobRunOutcome jobStartStopUtil(tfplugin::ResourceData& d, const tfplugin::Meta& meta);

// Runs jobStartStopUtil; on success, and on a failure after it started a run
// (so that Terraform records the resource, tainted), sets the identifier to
// the job's, in decimal.
tfplugin::CallbackResult resourceTrelvaneJobRunCreate(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta);
// Does nothing and does not contact the cluster.
tfplugin::CallbackResult resourceTrelvaneJobRunRead(tfplugin::ResourceData& d,
                                                    const tfplugin::Meta& meta);
// Runs jobStartStopUtil again; the identifier stays as it is.
tfplugin::CallbackResult resourceTrelvaneJobRunUpdate(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta);
// Does nothing: a run on the cluster is left as it is.
tfplugin::CallbackResult resourceTrelvaneJobRunDelete(tfplugin::ResourceData& d,
                                                      const tfplugin::Meta& meta);

// Warns, on the attribute, about a known `run_type` other than "Regular",
// "Full", "Log" and "System" and a known `state` other than "start" and
// "stop"; the resource accepts both and acts as it always does.
void validateTrelvaneJobRun(const tfplugin::Value& config, tfplugin::Diagnostics& diags);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESOURCE_TRELVANE_JOB_RUN_H_
