#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/read_back.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::Value;

constexpr int64_t kDefaultLimit = 10;

void ValidateRuns(const Value& config, tfplugin::Diagnostics& diags) {
  const Value limit = config.GetAttr("limit");
  if (limit.IsKnown() && !limit.IsNull() && limit.AsInt() < 1) {
    diags.push_back(tfplugin::Error(
        "limit must be at least 1",
        absl::StrCat("limit is ", limit.AsInt(), ": at least one run is listed."), "limit"));
  }
}

}  // namespace

tfplugin::DataSource dataSourceTrelvaneJobRuns() {
  return tfplugin::DataSource{
      .schema =
          {
              {"job_name",
               Attribute::String().Required().Description("The name of the protection job")},
              {"limit", Attribute::Int()
                            .Optional()
                            .Default(kDefaultLimit)
                            .Description("At most how many runs to list, the newest first")},
              {"job_id", Attribute::Int().Computed().Description("The job's id")},
              {"runs",
               Attribute::BlockList(RunSchema()).Description("The job's runs, the newest first")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string name = d.GetString("job_name");
        const int64_t limit = d.GetInt("limit");
        tfplugin::Logf("[INFO] Read the runs of the protection job %s", name);
        auto job = JobByName(*client, name, /*last_run=*/false, d, meta);
        if (!job) return job.error();
        const int64_t job_id = job->Id.value_or(0);
        auto runs =
            (*client)->ProtectionRuns()->GetProtectionRuns({.JobId = job_id, .NumRuns = limit});
        if (!runs) {
          return FailedCall("Failed to get the protection job runs", runs.error(), d, meta);
        }
        // The cluster lists a job's runs newest first; it may list more.
        std::vector<Value> listed;
        for (const models::ProtectionRunInstance& run : *runs) {
          if (static_cast<int64_t>(listed.size()) >= limit) break;
          listed.push_back(RunValue(run));
        }
        d.Set("job_id", Value::Int(job_id));
        d.Set("runs", Value::Tuple(std::move(listed)));
        d.SetId(std::to_string(job_id));
        return tfplugin::Ok();
      },
      .validate = ValidateRuns,
  };
}

}  // namespace trelvane
