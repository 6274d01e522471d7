#include "trelvane/resource_trelvane_restore_vmware_vm.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/str_format.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/restore_point.h"
#include "trelvane/restore_timestamp.h"
#include "trelvane/validate.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::CallbackError;
using Outcome = std::expected<int64_t, CallbackError>;

constexpr char kName[] = "name";
constexpr char kJobName[] = "job_name";
constexpr char kBackupTimestamp[] = "backup_timestamp";
constexpr char kVmNames[] = "vm_names";
constexpr char kOperationTimeout[] = "operation_timeout";
constexpr char kState[] = "state";
constexpr char kVmwareParameters[] = "vmware_parameters";

constexpr char kCancelFailed[] = "Failed to cancel the restore task";
constexpr char kInvalidState[] = "Invalid restore task state. Should be start or stop";

template <typename... Args>
std::unexpected<CallbackError> Failure(const absl::FormatSpec<Args...>& format,
                                       const Args&... args) {
  return std::unexpected(CallbackError{absl::StrFormat(format, args...)});
}

// The restore task a listing names, as far as start and stop need it.
struct ListedTask {
  int64_t id;
  models::StatusRestoreTaskEnum status;
};

// The last listed VM restore task called `name`. A failed listing counts as
// an empty one; a task listed without an id is no task one can act on, and
// one with the id 0 counts as none.
std::optional<ListedTask> FindTask(restoretasks::RESTORETASKS& tasks, const std::string& name) {
  tfplugin::LogLine("[INFO] Get restore tasks");
  auto listed =
      tasks.GetRestoreTasks({.TaskTypes = {"kRecoverVMs"},
                             .Environment = models::EnvironmentGetRestoreTasksEnum_kVMware});
  std::optional<ListedTask> found;
  if (!listed) return found;
  for (const models::RestoreTask& task : *listed) {
    if (task.Name != name || !task.Id) continue;
    tfplugin::Logf("[INFO] The restore task %s exists", name);
    found = ListedTask{*task.Id, task.Status};
  }
  if (found && found->id == 0) return std::nullopt;
  return found;
}

// The recover request's VMware parameters: present as soon as the map has an
// entry, with prefix and suffix taken over when their keys are there (also
// when empty); other keys are ignored.
std::optional<models::VmwareRestoreParameters> VmwareParameters(
    const std::map<std::string, std::string>& entries) {
  if (entries.empty()) return std::nullopt;
  models::VmwareRestoreParameters params;
  if (auto it = entries.find("prefix"); it != entries.end()) params.Prefix = it->second;
  if (auto it = entries.find("suffix"); it != entries.end()) params.Suffix = it->second;
  return params;
}

Outcome Start(managementsdk::TRELVANEMANAGEMENTSDK& client, tfplugin::ResourceData& d,
              const tfplugin::Meta& meta, const std::optional<ListedTask>& existing,
              int64_t budget) {
  const std::string name = d.GetString(kName);
  tfplugin::Logf("[INFO] Creating the restore task %s", name);
  if (existing)
    return Failure("Failed to create the restore task. The restore task (%s) already exists", name);

  const std::string job_name = d.GetString(kJobName);
  tfplugin::Logf("[INFO] Get id of protection job %s", job_name);
  auto jobs = client.ProtectionJobs()->GetProtectionJobs({.Names = {job_name}});
  if (!jobs) {
    LogCallbackError(jobs.error().text(), d, meta, /*tagged=*/true);
    return Failure("Failed to get protection job from Trelvane cluster");
  }
  // A first job without an id cannot be restored from either.
  if (jobs->empty() || !jobs->front().Id)
    return Failure("Failed to find the protection job %s", job_name);
  const int64_t job_id = *jobs->front().Id;

  auto objects = selectRestoreObjects(
      client, job_id, job_name, d.GetStringList(kVmNames), d.GetString(kBackupTimestamp),
      [&](std::string_view text, bool tagged) { LogCallbackError(text, d, meta, tagged); });
  if (!objects) return std::unexpected(CallbackError{std::move(objects.error())});

  models::RecoverTaskRequest request{.Name = name,
                                     .Objects = *std::move(objects),
                                     .Type = models::TypeRecoverTaskRequestEnum_kRecoverVMs};
  tfplugin::LogLine("[INFO] Setting the VMware parameters");
  request.VmwareParameters = VmwareParameters(d.GetStringMap(kVmwareParameters));

  tfplugin::LogLine("[INFO] Request for restore task creation");
  auto created = client.RestoreTasks()->CreateRecoverTask(&request);
  if (!created) {
    LogCallbackError(created.error().text(), d, meta, /*tagged=*/true);
    return Failure("Failed to create restore task %s", name);
  }
  // Without an id the task cannot be followed, nor named as the resource.
  if (*created == nullptr || !(*created)->Id) {
    tfplugin::Logf("[ERROR] The answer to creating restore task %s carries no task id", name);
    return Failure("Failed to create restore task %s: the cluster's answer carries no task id",
                   name);
  }
  const int64_t id = *(*created)->Id;

  tfplugin::LogLine("[INFO] Wait till restore task is complete");
  std::optional<CallbackError> failed;
  PollUntil({.budget_seconds = budget}, [&] {
    auto task = client.RestoreTasks()->GetRestoreTaskById(id);
    if (!task || *task == nullptr) return false;
    switch ((*task)->Status) {
      case models::StatusRestoreTaskEnum_kFinished:
        if ((*task)->Error) {
          failed = CallbackError{"The restore task is created but the task run errored out"};
        } else {
          tfplugin::Logf("[INFO] The restore task (%s) is successful", name);
        }
        return true;
      case models::StatusRestoreTaskEnum_kCancelled:
        failed = CallbackError{"The restore task is started, but eventually cancelled"};
        return true;
      default:
        return false;
    }
  });
  if (failed) return std::unexpected(*std::move(failed));
  return id;
}

Outcome Stop(managementsdk::TRELVANEMANAGEMENTSDK& client, tfplugin::ResourceData& d,
             const tfplugin::Meta& meta, const std::optional<ListedTask>& existing,
             int64_t budget) {
  tfplugin::Logf("[INFO] Cancel the restore task %s", d.GetString(kName));
  if (!existing) return Failure("The restore task doesn't exist");
  if (existing->status == models::StatusRestoreTaskEnum_kCancelled ||
      existing->status == models::StatusRestoreTaskEnum_kFinished) {
    return Failure("The restore task is already finished or cancelled");
  }
  const int64_t id = existing->id;
  apihelper::Status cancelled = client.RestoreTasks()->UpdateCancelRestoreTask(id);
  if (!cancelled) {
    LogCallbackError(cancelled.error().text(), d, meta, /*tagged=*/true);
    return Failure(kCancelFailed);
  }

  tfplugin::LogLine("[INFO] Wait till the restore task is cancelled");
  bool finished_instead = false;
  PollUntil({.budget_seconds = budget}, [&] {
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
  if (finished_instead) return Failure(kCancelFailed);
  return id;
}

// Warnings for texts that can never work and for a wait that cannot happen;
// the apply outcome stays the same.
void ValidateRestore(const tfplugin::Value& config, tfplugin::Diagnostics& diags) {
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

Outcome restoreStartStopUtil(tfplugin::ResourceData& d, const tfplugin::Meta& meta) {
  auto client = AuthenticatedClient(meta, PrologueOptions{.announce = true, .tag_failure = true});
  if (!client) return std::unexpected(client.error());
  const int64_t timeout = d.GetInt(kOperationTimeout);
  const std::optional<ListedTask> existing =
      FindTask(*(*client)->RestoreTasks(), d.GetString(kName));
  const std::string state = d.GetString(kState);
  const int64_t budget = BudgetSeconds(timeout);
  if (state == "start") return Start(**client, d, meta, existing, budget);
  if (state == "stop") return Stop(**client, d, meta, existing, budget);
  return Failure(kInvalidState);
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
  };
}

tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMCreate(tfplugin::ResourceData& d,
                                                               const tfplugin::Meta& meta) {
  Outcome id = restoreStartStopUtil(d, meta);
  if (!id) return id.error();
  d.SetId(std::to_string(*id));
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMRead(tfplugin::ResourceData&,
                                                             const tfplugin::Meta&) {
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMUpdate(tfplugin::ResourceData&,
                                                               const tfplugin::Meta&) {
  return tfplugin::Ok();
}

tfplugin::CallbackResult resourceTrelvaneRestoreVMwareVMDelete(tfplugin::ResourceData&,
                                                               const tfplugin::Meta&) {
  return tfplugin::Ok();
}

}  // namespace trelvane
