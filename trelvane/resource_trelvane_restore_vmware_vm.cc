#include "trelvane/resource_trelvane_restore_vmware_vm.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "models/protection_job.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/lookup.h"
#include "trelvane/restore_point.h"
#include "trelvane/restore_timestamp.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::CallbackError;

// Attribute keys used by the schema, by the reads from the resource data and by ValidateRestore. A
// key changed here changes in all of them at once, but it also renames the attribute users write.
constexpr char kName[] = "name";
constexpr char kJobName[] = "job_name";
constexpr char kBackupTimestamp[] = "backup_timestamp";
constexpr char kVmNames[] = "vm_names";
constexpr char kOperationTimeout[] = "operation_timeout";
constexpr char kState[] = "state";
constexpr char kVmwareParameters[] = "vmware_parameters";

// Summary for two different endings of Stop: the cancel request was refused, or the task finished
// before the cancellation took effect. The detail tells them apart.
constexpr char kCancelFailed[] = "Failed to cancel the restore task";
// Also quoted by the validation warning, so the text a user sees at plan time is the one the apply
// would fail with.
constexpr char kInvalidState[] = "Invalid restore task state. Should be start or stop";

// The restore task a listing names, as far as start and stop need it.
struct ListedTask {
  // Copied out of the listing, so a ListedTask stays valid after FindTask returns and the listing
  // is gone.
  int64_t id;
  // The status at the moment of listing. It can be out of date by the time Stop acts, which is why
  // Stop watches for a finished task again while polling.
  models::StatusRestoreTaskEnum status;
};

// The last listed VM restore task called `name`: a task listed without an id
// is no task one can act on, and one with the id 0 counts as none. A listing
// that fails is an error: without it, a start could not tell whether a task
// of that name exists already (and would create a second one), nor a stop
// which task to cancel.
std::expected<std::optional<ListedTask>, CallbackError> FindTask(restoretasks::RESTORETASKS& tasks,
                                                                 const std::string& name,
                                                                 const tfplugin::ResourceData& d,
                                                                 const tfplugin::Meta& meta) {
  tfplugin::LogLine("[INFO] Get restore tasks");
  auto listed =
      tasks.GetRestoreTasks({.TaskTypes = {"kRecoverVMs"},
                             .Environment = models::EnvironmentGetRestoreTasksEnum_kVMware});
  if (!listed) {
    return std::unexpected(FailedCall("Failed to get the restore tasks from Trelvane cluster",
                                      listed.error(), d, meta, /*tagged=*/true));
  }
  std::optional<ListedTask> found;
  for (const models::RestoreTask& task : *listed) {
    if (task.Name != name || !task.Id) continue;
    tfplugin::Logf("[INFO] The restore task %s exists", name);
    found = ListedTask{*task.Id, task.Status};
  }
  if (found && found->id == 0) return std::nullopt;
  return found;
}

// The detail of a task that finished with an error: what the cluster says.
std::string TaskErrorDetail(int64_t id, const models::RequestError& error,
                            const tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  // Built in three pieces so the sentence closes properly with or without a message: for id 7 and
  // the message "disk full" it reads "The cluster reports restore task 7 as finished with an
  // error: disk full."
  std::string detail =
      absl::StrFormat("The cluster reports restore task %d as finished with an error", id);
  if (error.Message && !error.Message->empty()) absl::StrAppend(&detail, ": ", *error.Message);
  absl::StrAppend(&detail, ".");
  return ErrorDetail(detail, d, meta);
}

// The recover request's VMware parameters: present as soon as the map has an
// entry, with prefix and suffix taken over when their keys are there (also
// when empty); other keys are ignored.
std::optional<models::VmwareRestoreParameters> VmwareParameters(
    const std::map<std::string, std::string>& entries) {
  // An absent optional leaves the member out of the request. A map holding only an unrelated key
  // passes this test and yields an empty parameters object instead, so the two inputs produce
  // different requests.
  if (entries.empty()) return std::nullopt;
  models::VmwareRestoreParameters params;
  if (auto it = entries.find("prefix"); it != entries.end()) params.Prefix = it->second;
  if (auto it = entries.find("suffix"); it != entries.end()) params.Suffix = it->second;
  return params;
}

// What start and stop work with: the callback's client and data, the
// resource's name, the task of that name the listing showed, and the wait's
// budget in seconds.
struct RestoreStep {
  managementsdk::TRELVANEMANAGEMENTSDK& client;
  tfplugin::ResourceData& d;
  const tfplugin::Meta& meta;
  std::string name;
  std::optional<ListedTask> existing;
  int64_t budget;

  RestoreOutcome Start() const;
  RestoreOutcome Stop() const;
};

RestoreOutcome RestoreStep::Start() const {
  tfplugin::Logf("[INFO] Creating the restore task %s", name);
  if (existing) {
    return {CallbackError{absl::StrFormat(
        "Failed to create the restore task. The restore task (%s) already exists", name)}};
  }

  const std::string job_name = d.GetString(kJobName);
  tfplugin::Logf("[INFO] Get id of protection job %s", job_name);
  auto jobs = client.ProtectionJobs()->GetProtectionJobs({.Names = {job_name}});
  if (!jobs) {
    return {FailedCall("Failed to get protection job from Trelvane cluster", jobs.error(), d, meta,
                       /*tagged=*/true)};
  }
  // The cluster filters by name, but the job restored from is the one of
  // that name; one without an id cannot be restored from either.
  const std::string not_found = absl::StrFormat("Failed to find the protection job %s", job_name);
  const models::ProtectionJob* job = FindByName(*jobs, job_name, JobName);
  if (job == nullptr) {
    return {NotFound(not_found, NoneNamed("protection job", job_name, *jobs, JobName), d, meta)};
  }
  if (!job->Id) {
    return {NotFound(not_found,
                     absl::StrFormat("The protection job \"%s\" that the cluster answered carries "
                                     "no identifier.",
                                     job->Name),
                     d, meta)};
  }
  const int64_t job_id = *job->Id;

  auto objects = selectRestoreObjects(
      client, job_id, job_name, d.GetStringList(kVmNames), d.GetString(kBackupTimestamp),
      [&](std::string summary, const apihelper::Error& error, bool tagged) {
        return FailedCall(std::move(summary), error, d, meta, tagged);
      });
  if (!objects) return {std::move(objects.error())};

  models::RecoverTaskRequest request{.Name = name,
                                     .Objects = *std::move(objects),
                                     .Type = models::TypeRecoverTaskRequestEnum_kRecoverVMs};
  tfplugin::LogLine("[INFO] Setting the VMware parameters");
  request.VmwareParameters = VmwareParameters(d.GetStringMap(kVmwareParameters));

  tfplugin::LogLine("[INFO] Request for restore task creation");
  const std::string create_failed = absl::StrFormat("Failed to create restore task %s", name);
  auto created = client.RestoreTasks()->CreateRecoverTask(&request);
  if (!created && !created.error().accepted()) {
    return {FailedCall(create_failed, created.error(), d, meta, /*tagged=*/true)};
  }
  std::optional<int64_t> created_id;
  if (created && *created != nullptr) created_id = (*created)->Id;
  if (!created_id) {
    // Without an id, or with an answer that could not be read, the task can
    // be neither followed nor named as the resource: take its id from the
    // listing, where no other task had the name.
    std::string why = "named no id";
    std::string summary = create_failed;
    if (created) {
      tfplugin::Logf("[WARN] The answer to creating restore task %s carries no task id", name);
      absl::StrAppend(&summary, ": the cluster's answer carries no task id");
    } else {
      why = AcceptedButUnreadable(
          created.error(),
          absl::StrCat("[WARN] The answer to creating restore task ", name,
                       " could not be read; its id is taken from the listing"),
          d, meta, /*tagged=*/true);
    }
    auto listed = FindTask(*client.RestoreTasks(), name, d, meta);
    if (!listed || !*listed) {
      return {NotFound(
          std::move(summary),
          absl::StrCat("The cluster accepted the restore task \"", name, "\" but ", why, ", ",
                       listed ? std::string("and its listing shows no task of that name with an id")
                              : absl::StrCat("and its listing of restore tasks failed (",
                                             listed.error().detail, ")"),
                       ". The task may exist on the cluster without being in Terraform's state."),
          d, meta)};
    }
    created_id = (*listed)->id;
  }
  const int64_t id = *created_id;

  tfplugin::LogLine("[INFO] Wait till restore task is complete");
  std::optional<CallbackError> failed;
  const PollEnd end = PollUntil({.budget_seconds = budget}, [&] {
    auto task = client.RestoreTasks()->GetRestoreTaskById(id);
    if (!task || *task == nullptr) return false;
    switch ((*task)->Status) {
      case models::StatusRestoreTaskEnum_kFinished:
        if ((*task)->Error) {
          failed = CallbackError{"The restore task is created but the task run errored out",
                                 TaskErrorDetail(id, *(*task)->Error, d, meta)};
        } else {
          tfplugin::Logf("[INFO] The restore task (%s) is successful", name);
        }
        return true;
      case models::StatusRestoreTaskEnum_kCancelled:
        failed.emplace();
        failed->summary = "The restore task is started, but eventually cancelled";
        return true;
      default:
        return false;
    }
  });
  if (failed) return {.result = *std::move(failed), .task_id = id, .created = true};
  RestoreOutcome done{.task_id = id, .created = true};
  WarnWaitGaveUp(done.result, end, absl::StrFormat("the restore task \"%s\" to finish", name),
                 budget);
  return done;
}

RestoreOutcome RestoreStep::Stop() const {
  tfplugin::Logf("[INFO] Cancel the restore task %s", name);
  if (!existing) {
    return {NotFound("The restore task doesn't exist",
                     absl::StrFormat("The cluster lists no VM restore task named \"%s\".", name), d,
                     meta)};
  }
  if (existing->status == models::StatusRestoreTaskEnum_kCancelled ||
      existing->status == models::StatusRestoreTaskEnum_kFinished) {
    return {CallbackError{"The restore task is already finished or cancelled"}};
  }
  const int64_t id = existing->id;
  apihelper::Status cancelled = client.RestoreTasks()->UpdateCancelRestoreTask(id);
  if (!cancelled && !cancelled.error().accepted()) {
    return {FailedCall(kCancelFailed, cancelled.error(), d, meta, /*tagged=*/true)};
  }
  if (!cancelled) {
    // The cluster accepted the cancel request: the wait below tells whether
    // the task is being cancelled.
    AcceptedButUnreadable(cancelled.error(),
                          absl::StrCat("[WARN] The answer to cancelling restore task ", name,
                                       " could not be read; the task is taken as being cancelled"),
                          d, meta, /*tagged=*/true);
  }

  tfplugin::LogLine("[INFO] Wait till the restore task is cancelled");
  bool finished_instead = false;
  const PollEnd end = PollUntil({.budget_seconds = budget}, [&] {
    auto task = client.RestoreTasks()->GetRestoreTaskById(id);
    if (!task || *task == nullptr) return false;
    if ((*task)->Status == models::StatusRestoreTaskEnum_kFinished) {
      finished_instead = true;
      return true;
    }
    if ((*task)->Status == models::StatusRestoreTaskEnum_kCancelled) {
      tfplugin::LogLine("[INFO] Successfully cancelled the restore task");
      return true;
    }
    return false;
  });
  if (finished_instead) {
    return {CallbackError{
        kCancelFailed,
        absl::StrFormat("The restore task %d finished before it could be cancelled.", id)}};
  }
  RestoreOutcome done{.task_id = id};
  WarnWaitGaveUp(done.result, end, absl::StrFormat("the restore task \"%s\" to be cancelled", name),
                 budget);
  return done;
}

// Warnings for texts that can never work and for a wait that cannot happen;
// the apply outcome stays the same.
void ValidateRestore(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
  // A timestamp that is not known yet, or is empty, is skipped: the first cannot be judged before
  // apply, and the second asks for no particular time.
  if (std::optional<std::string> timestamp = KnownString(config, kBackupTimestamp);
      timestamp && !timestamp->empty()) {
    if (std::optional<TimestampProblem> problem = BackupTimestampProblem(*timestamp)) {
      diags.push_back(tfplugin::Warning(std::move(problem->summary), std::move(problem->detail),
                                        kBackupTimestamp));
    }
  }
  WarnUnlessOneOf(config, kState, {"start", "stop"},
                  absl::StrFormat("after listing the restore tasks the restore fails with \"%s\"",
                                  kInvalidState),
                  diags);
  WarnNegativeTimeout(config, kOperationTimeout,
                      "for the restore task to finish or to be cancelled", diags);
}

}  // namespace

RestoreOutcome restoreStartStopUtil(tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta, PrologueOptions{.announce = true, .tag_failure = true});
  if (!client) return {client.error()};
  const int64_t timeout = d.GetInt(kOperationTimeout);
  std::string name = d.GetString(kName);
  auto existing = FindTask(*(*client)->RestoreTasks(), name, d, meta);
  if (!existing) return {std::move(existing.error())};
  const std::string state = d.GetString(kState);
  const RestoreStep step{.client = **client,
                         .d = d,
                         .meta = meta,
                         .name = std::move(name),
                         .existing = *std::move(existing),
                         .budget = BudgetSeconds(timeout)};
  if (state == "start") return step.Start();
  if (state == "stop") return step.Stop();
  return {CallbackError{kInvalidState}};
}

tfplugin::Resource resourceTrelvaneRestoreVMwareVM() {
  return tfplugin::Resource{
      .schema =
          {
              {kName, Attribute::String().Required().ForceNew().Description(
                          "Specifies the name of the restore task")},
              {kJobName, Attribute::String().Required().ForceNew().Description(
                             "Specifies the name of the protection job that backed up the objects "
                             "to be restored")},
              {kBackupTimestamp, Attribute::String().Optional().ForceNew().Description(
                                     "Specifies the time of the protection job run.\n\t\t\t\t "
                                     "Should be in the format YYYY-MM-DD "
                                     "HH:MM Area/Location")},
              {kVmNames, Attribute::StringSet().Optional().ForceNew().Description(
                             "Specifies the names of the virtual machines to restore")},
              {kOperationTimeout,
               Attribute::Int()
                   .Optional()
                   .Default(int64_t{120})
                   .Description(
                       "The time to wait in minutes for restore task start/stop operation")},
              {kState, Attribute::String()
                           .Optional()
                           .Default(std::string("start"))
                           .ForceNew()
                           .Description("Specifies whether to start or stop a restore task")},
              {kVmwareParameters, Attribute::StringMap().Optional().ForceNew().Description(
                                      "Specifies vmware parameters for the restore task")},
          },
      .create = resourceTrelvaneRestoreVMwareVMCreate,
      .read = resourceTrelvaneRestoreVMwareVMRead,
      .update = resourceTrelvaneRestoreVMwareVMUpdate,
      .del = resourceTrelvaneRestoreVMwareVMDelete,
      .validate = ValidateRestore,
      .no_import =
          "A restore is an action, not an object that stays on the cluster: there is nothing to "
          "import. The trelvane_vmware_vm_snapshots data source finds the snapshots a restore "
          "can start from.",
  };
}

tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMCreate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta) {
  RestoreOutcome outcome = restoreStartStopUtil(d, meta);
  if (outcome.result || outcome.created) d.SetId(std::to_string(outcome.task_id));
  return std::move(outcome.result);
}

// Leaves the stored state as it is, so a task that has since vanished from the cluster is not
// noticed and does not trigger a new restore.
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMRead(tfplugin::ResourceData&,
                                                             const tfplugin::Meta&) {
  return tfplugin::Ok();
}

// Reached for a change of operation_timeout alone, as the other attributes force replacement.
// Success lets the new value be stored for a later create.
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMUpdate(tfplugin::ResourceData&,
                                                               const tfplugin::Meta&) {
  return tfplugin::Ok();
}

// Sends nothing, so destroying the resource neither cancels a running task nor removes restored
// machines. It just drops the resource from the state.
tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMDelete(tfplugin::ResourceData&,
                                                               const tfplugin::Meta&) {
  return tfplugin::Ok();
}

}  // namespace trelvane
