#include "trelvane/restore_point.h"

#include <optional>
#include <utility>

#include "absl/strings/str_format.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/restore_timestamp.h"

namespace trelvane {
namespace {

using tfplugin::Sv;
using Selection = std::expected<std::vector<models::RestoreObjectDetails>, std::string>;

// The timestamp, read at the first candidate that needs it; "" asks for no
// particular minute.
class Timestamp {
 public:
  explicit Timestamp(std::string_view text) : text_(text) {}
  bool given() const { return !text_.empty(); }
  const std::expected<WantedMinute, std::string>& wanted() {
    if (!parsed_) parsed_ = ParseBackupTimestamp(text_);
    return *parsed_;
  }

 private:
  std::string_view text_;
  std::optional<std::expected<WantedMinute, std::string>> parsed_;
};

// The object to restore from `version` of `vm`, or none when the version
// lacks its run or start.
std::optional<models::RestoreObjectDetails> FromVersion(int64_t job_id, int64_t vm,
                                                        const models::SnapshotVersion& version) {
  if (!version.JobRunId || !version.StartedTimeUsecs) return std::nullopt;
  return models::RestoreObjectDetails{.JobId = job_id,
                                      .JobRunId = version.JobRunId,
                                      .ProtectionSourceId = vm,
                                      .StartedTimeUsecs = version.StartedTimeUsecs};
}

Selection NamedMachines(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                        const std::vector<std::string>& vm_names, Timestamp& timestamp,
                        const ErrorLog& log_error) {
  tfplugin::LogLine("[INFO] Start searching for given vm's snapshots");
  std::vector<models::RestoreObjectDetails> objects;
  for (const std::string& name : vm_names) {
    auto found = client.RestoreTasks()->SearchObjects({.Search = name, .JobIds = {job_id}});
    if (!found) {
      log_error(found.error().text(), /*tagged=*/false);
      return std::unexpected(
          absl::StrFormat("Error in getting the snapshot object for vm %s", name));
    }
    const size_t before = objects.size();
    const std::vector<models::ObjectSnapshotInfo> none;
    for (const models::ObjectSnapshotInfo& info : *found ? (*found)->ObjectSnapshotInfo : none) {
      if (info.ObjectName != name) continue;
      if (!info.SnapshottedSource || !info.SnapshottedSource->Id) continue;
      const int64_t vm = *info.SnapshottedSource->Id;
      if (!timestamp.given()) {
        if (info.Versions.empty()) continue;
        std::optional<models::RestoreObjectDetails> object =
            FromVersion(job_id, vm, info.Versions.front());
        if (!object) continue;
        tfplugin::Logf("[INFO] Found the snapshot for vm %s", name);
        objects.push_back(*std::move(object));
        break;
      }
      const auto& wanted = timestamp.wanted();
      if (!wanted) return std::unexpected(wanted.error());
      for (const models::SnapshotVersion& version : info.Versions) {
        if (!version.StartedTimeUsecs || !StartedIn(*wanted, *version.StartedTimeUsecs)) continue;
        std::optional<models::RestoreObjectDetails> object = FromVersion(job_id, vm, version);
        if (!object) continue;
        tfplugin::Logf("[INFO] Found the snapshot for vm %s", name);
        objects.push_back(*std::move(object));
        break;
      }
    }
    if (objects.size() == before) {
      return std::unexpected(absl::StrFormat("Failed to find the snapshot for vm %s", name));
    }
  }
  return objects;
}

Selection WholeRun(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                   std::string_view job_name, Timestamp& timestamp, const ErrorLog& log_error) {
  tfplugin::LogLine("[INFO] No VM's are given. All vm's backed by the job run are restored");
  tfplugin::LogLine("[INFO] Get the protection job runs");
  auto runs =
      client.ProtectionRuns()->GetProtectionRuns({.JobId = job_id, .ExcludeErrorRuns = true});
  if (!runs) {
    log_error(runs.error().text(), /*tagged=*/true);
    return std::unexpected("Failed to get the protection job runs");
  }
  if (runs->empty()) {
    return std::unexpected(
        absl::StrFormat("There are no successful job runs for protection job %s", Sv(job_name)));
  }
  for (const models::ProtectionRunInstance& run : *runs) {
    const WantedMinute* wanted = nullptr;
    if (timestamp.given()) {
      if (!timestamp.wanted()) return std::unexpected(timestamp.wanted().error());
      wanted = &*timestamp.wanted();
    }
    if (!run.BackupRun || !run.BackupRun->JobRunId || !run.BackupRun->Stats ||
        !run.BackupRun->Stats->StartTimeUsecs) {
      continue;
    }
    const models::BackupRun& backup = *run.BackupRun;
    const int64_t started = *backup.Stats->StartTimeUsecs;
    if (backup.Status != models::StatusBackupRunEnum_kSuccess) continue;
    if (wanted != nullptr) {
      if (!StartedIn(*wanted, started)) continue;
      tfplugin::LogLine("[INFO] Found a protection job run with given timestamp");
    } else {
      tfplugin::LogLine("[INFO] Latest successful protection job run is used for restore");
    }
    return std::vector<models::RestoreObjectDetails>{
        {.JobId = job_id, .JobRunId = backup.JobRunId, .StartedTimeUsecs = started}};
  }
  return std::unexpected("Failed to find job run for restore");
}

}  // namespace

Selection selectRestoreObjects(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                               std::string_view job_name, const std::vector<std::string>& vm_names,
                               std::string_view backup_timestamp, const ErrorLog& log_error) {
  Timestamp timestamp(backup_timestamp);
  if (vm_names.empty()) return WholeRun(client, job_id, job_name, timestamp, log_error);
  return NamedMachines(client, job_id, vm_names, timestamp, log_error);
}

}  // namespace trelvane
