#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/time.h"
#include "apihelper/json_writer.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"
#include "trelvane/restore_timestamp.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::Value;

// The zone the times are written in when neither the configuration nor the
// job names one.
constexpr char kDefaultZone[] = "UTC";

struct Snapshot {
  int64_t started = 0;
  std::optional<int64_t> run_id;
  std::optional<int64_t> vm_id;
};

}  // namespace

tfplugin::DataSource dataSourceTrelvaneVMwareVMSnapshots() {
  return tfplugin::DataSource{
      .schema =
          {
              {"job_name", Attribute::String().Required().Description(
                               "The name of the protection job that backs the machine up")},
              {"vm_name",
               Attribute::String().Required().Description(
                   "The name of the virtual machine, compared exactly, as a restore compares it")},
              {"timezone",
               Attribute::String().Optional().Computed().Description(
                   "The IANA time zone of backup_timestamp; the job's when left out, else UTC")},
              {"job_id", Attribute::Int().Computed().Description("The job's id")},
              {"snapshots",
               Attribute::BlockList(
                   {
                       {"run_id",
                        Attribute::String().Description("The run that took the snapshot")},
                       {"vm_id", Attribute::Int().Description("The id of the virtual machine")},
                       {"started_at",
                        Attribute::String().Description("When its run started (RFC 3339, UTC)")},
                       {"started_time_usecs", Attribute::Int().Description(
                                                  "When its run started, in microseconds since the "
                                                  "epoch")},
                       {"backup_timestamp",
                        Attribute::String().Description("The minute its run started, in the form "
                                                        "backup_timestamp of a restore takes")},
                   })
                   .Description("The machine's snapshots in the job, the newest first")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string job_name = d.GetString("job_name");
        const std::string vm = d.GetString("vm_name");
        tfplugin::Logf("[INFO] Read the snapshots of vm %s in the protection job %s", vm, job_name);
        auto job = JobByName(*client, job_name, /*last_run=*/false, d, meta);
        if (!job) return job.error();
        std::string zone_name = d.GetString("timezone");
        if (zone_name.empty()) zone_name = job->Timezone.value_or("");
        if (zone_name.empty()) zone_name = kDefaultZone;
        const std::optional<absl::TimeZone> zone = LoadZone(zone_name);
        if (!zone) {
          return tfplugin::Fail(
              "Unknown time zone",
              absl::StrCat("\"", zone_name,
                           "\" is not a zone of the IANA time-zone database (such as "
                           "Europe/Berlin or UTC)."));
        }
        const int64_t job_id = job->Id.value_or(0);
        auto found = (*client)->RestoreTasks()->SearchObjects({.Search = vm, .JobIds = {job_id}});
        if (!found) {
          return FailedCall(absl::StrFormat("Error in getting the snapshot object for vm %s", vm),
                            found.error(), d, meta);
        }
        std::vector<Snapshot> snapshots;
        std::vector<std::string_view> answered;
        if (*found != nullptr) {
          for (const models::ObjectSnapshotInfo& object : (*found)->ObjectSnapshotInfo) {
            const std::string_view object_name =
                object.ObjectName ? std::string_view(*object.ObjectName) : std::string_view();
            answered.push_back(object_name);
            if (object_name != vm) continue;  // byte for byte, as a restore compares
            for (const models::SnapshotVersion& version : object.Versions) {
              if (!version.StartedTimeUsecs) continue;
              snapshots.push_back(
                  {*version.StartedTimeUsecs, version.JobRunId,
                   object.SnapshottedSource ? object.SnapshottedSource->Id : std::nullopt});
            }
          }
        }
        if (snapshots.empty()) {
          return NotFound(absl::StrFormat("Failed to find the snapshot for vm %s", vm),
                          absl::StrCat("The protection job \"", job->Name,
                                       "\" holds no snapshot of a virtual "
                                       "machine named \"",
                                       vm, "\" (compared exactly); the search answered ",
                                       QuotedList(answered), "."),
                          d, meta);
        }
        std::stable_sort(
            snapshots.begin(), snapshots.end(),
            [](const Snapshot& a, const Snapshot& b) { return a.started > b.started; });
        std::vector<Value> listed;
        for (const Snapshot& s : snapshots) {
          listed.push_back(Value::Object({
              {"run_id", IdTextOrNull(s.run_id)},
              {"vm_id", IntOrNull(s.vm_id)},
              {"started_at",
               Value::String(apihelper::FormatRfc3339(absl::FromUnixMicros(s.started)))},
              {"started_time_usecs", Value::Int(s.started)},
              {"backup_timestamp", Value::String(BackupTimestampOf(s.started, *zone, zone_name))},
          }));
        }
        d.Set("timezone", Value::String(zone_name));
        d.Set("job_id", Value::Int(job_id));
        d.Set("snapshots", Value::Tuple(std::move(listed)));
        d.SetId(absl::StrCat(job_id, "/", vm));
        return tfplugin::Ok();
      },
  };
}

}  // namespace trelvane
