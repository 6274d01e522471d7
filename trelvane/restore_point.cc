#include "trelvane/restore_point.h"

#include <optional>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/restore_timestamp.h"

namespace trelvane {
namespace {

using tfplugin::CallbackError;
using tfplugin::Sv;
using Selection = std::expected<std::vector<models::RestoreObjectDetails>, CallbackError>;

// Returning std::unexpected rather than a Selection lets callers write a plain return, which
// converts to the error side. With no detail given, the error carries only its summary.
std::unexpected<CallbackError> Failure(std::string summary, std::string detail = "") {
  return std::unexpected(CallbackError{std::move(summary), std::move(detail)});
}

// The timestamp, read at the first candidate that needs it; "" asks for no
// particular minute.
class Timestamp {
 public:
  explicit Timestamp(std::string_view text) : text_(text) {}
  bool given() const { return !text_.empty(); }
  std::string_view text() const { return text_; }
  // The first call stores the parse result, success or error, and later calls return that same
  // object. References and pointers into it therefore stay valid for as long as this Timestamp
  // lives.
  const std::expected<WantedMinute, std::string>& wanted() {
    if (!parsed_) parsed_ = ParseBackupTimestamp(text_);
    return *parsed_;
  }

 private:
  // A view, not a copy: the caller's text must outlive this object.
  std::string_view text_;
  // Empty until wanted() first runs, which keeps "not parsed yet" apart from "parsed with an
  // error".
  std::optional<std::expected<WantedMinute, std::string>> parsed_;
};

// The object to restore from `version` of `vm`, or none when the version
// lacks its run or start.
std::optional<models::RestoreObjectDetails> FromVersion(int64_t job_id, int64_t vm,
                                                        const models::SnapshotVersion& version) {
  // Both values are optional in the answer, and a restore object is built only when both are
  // present.
  if (!version.JobRunId || !version.StartedTimeUsecs) return std::nullopt;
  return models::RestoreObjectDetails{.JobId = job_id,
                                      .JobRunId = version.JobRunId,
                                      .ProtectionSourceId = vm,
                                      .StartedTimeUsecs = version.StartedTimeUsecs};
}

// What a search for the machine `name` found when none of its results gave a
// snapshot: `answered` results, `exact` of them of exactly that name.
std::string NoSnapshotDetail(std::string_view name, const Timestamp& timestamp, size_t exact,
                             size_t answered) {
  // Checked first because the later messages would mislead if no result bore the name. For
  // example, a search for "web" that returns "web-01" and "Web" has answered = 2 and exact = 0, so
  // this text reports 2 objects.
  if (exact == 0) {
    return absl::StrFormat(
        "The search for \"%s\" in the job's snapshots found %d objects, none named exactly "
        "\"%s\" (letter case included).",
        Sv(name), answered, Sv(name));
  }
  if (timestamp.given()) {
    return absl::StrFormat("No snapshot of \"%s\" started in the minute %s.", Sv(name),
                           Sv(timestamp.text()));
  }
  return absl::StrFormat("The search lists \"%s\" without a snapshot that can be restored.",
                         Sv(name));
}

Selection NamedMachines(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                        const std::vector<std::string>& vm_names, Timestamp& timestamp,
                        const FailedCallFn& failed_call) {
  tfplugin::LogLine("[INFO] Start searching for given vm's snapshots");
  std::vector<models::RestoreObjectDetails> objects;
  for (const std::string& name : vm_names) {
    auto found = client.RestoreTasks()->SearchObjects({.Search = name, .JobIds = {job_id}});
    if (!found) {
      return std::unexpected(
          failed_call(absl::StrFormat("Error in getting the snapshot object for vm %s", name),
                      found.error(), /*tagged=*/false));
    }
    const size_t before = objects.size();
    const std::vector<models::ObjectSnapshotInfo> none;
    const std::vector<models::ObjectSnapshotInfo>& results =
        *found ? (*found)->ObjectSnapshotInfo : none;
    const size_t answered = results.size();
    size_t exact = 0;
    for (const models::ObjectSnapshotInfo& info : results) {
      if (info.ObjectName != name) continue;
      ++exact;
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
      if (!wanted) return Failure(wanted.error());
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
      return Failure(absl::StrFormat("Failed to find the snapshot for vm %s", name),
                     NoSnapshotDetail(name, timestamp, exact, answered));
    }
  }
  return objects;
}

Selection WholeRun(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                   std::string_view job_name, Timestamp& timestamp,
                   const FailedCallFn& failed_call) {
  tfplugin::LogLine("[INFO] No VM's are given. All vm's backed by the job run are restored");
  tfplugin::LogLine("[INFO] Get the protection job runs");
  auto runs =
      client.ProtectionRuns()->GetProtectionRuns({.JobId = job_id, .ExcludeErrorRuns = true});
  if (!runs) {
    return std::unexpected(
        failed_call("Failed to get the protection job runs", runs.error(), /*tagged=*/true));
  }
  if (runs->empty()) {
    return Failure(
        absl::StrFormat("There are no successful job runs for protection job %s", Sv(job_name)));
  }
  for (const models::ProtectionRunInstance& run : *runs) {
    const WantedMinute* wanted = nullptr;
    if (timestamp.given()) {
      if (!timestamp.wanted()) return Failure(timestamp.wanted().error());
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
  return Failure(
      "Failed to find job run for restore",
      absl::StrFormat("None of the %d runs the cluster lists for the protection job \"%s\" (runs "
                      "with errors left out) is a successful run with an id and a start time%s.",
                      runs->size(), Sv(job_name),
                      timestamp.given() ? absl::StrCat(" in the minute ", Sv(timestamp.text()))
                                        : std::string()));
}

}  // namespace

// An empty vm_names selects a whole run rather than nothing. The Timestamp lives on this stack
// frame and views backup_timestamp, which is enough because the returned objects hold no reference
// to it.
Selection selectRestoreObjects(managementsdk::TRELVANEMANAGEMENTSDK& client, int64_t job_id,
                               std::string_view job_name, const std::vector<std::string>& vm_names,
                               std::string_view backup_timestamp, const FailedCallFn& failed_call) {
  Timestamp timestamp(backup_timestamp);
  if (vm_names.empty()) return WholeRun(client, job_id, job_name, timestamp, failed_call);
  return NamedMachines(client, job_id, vm_names, timestamp, failed_call);
}

}  // namespace trelvane
