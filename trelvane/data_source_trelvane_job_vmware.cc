#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "tfplugin/log.h"
#include "tfplugin/str.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"

namespace trelvane {
namespace {

using tfplugin::Attribute;
using tfplugin::Value;

// A job is named by its name or by its id: one of them, not both.
void ValidateJobLookup(const Value& config, tfplugin::Diagnostics& diags) {
  const Value name = config.GetAttr("name"), id = config.GetAttr("id");
  if (!name.IsKnown() || !id.IsKnown()) return;
  if (name.IsNull() == id.IsNull()) {
    diags.push_back(
        tfplugin::Error("Name the protection job by name or by id",
                        name.IsNull() ? "Neither name nor id is given; give one of them."
                                      : "Both name and id are given; give only one of them.",
                        name.IsNull() ? tfplugin::AttributePath() : tfplugin::AttributePath("id")));
    return;
  }
  if (!id.IsNull() && !AsIdentifier(id.AsString())) {
    diags.push_back(tfplugin::Error(
        "Invalid protection job id",
        absl::StrCat("\"", tfplugin::Sv(id.AsString()), "\" is no id: an id is a decimal number."),
        "id"));
  }
}

}  // namespace

tfplugin::DataSource dataSourceTrelvaneJobVMware() {
  return tfplugin::DataSource{
      .schema =
          {
              {"name", Attribute::String().Optional().Computed().Description(
                           "The name of the protection job; or give its id")},
              {"id", Attribute::String().Optional().Computed().Description(
                         "The job's identifier, in decimal; or give its name")},
              {"policy", Attribute::String().Computed().Description(
                             "The name of the job's protection policy")},
              {"policy_id", Attribute::String().Computed().Description("The policy's id")},
              {"storage_domain", Attribute::String().Computed().Description(
                                     "The name of the storage domain the job writes to")},
              {"storage_domain_id",
               Attribute::Int().Computed().Description("The storage domain's id")},
              {"protection_source", Attribute::String().Computed().Description(
                                        "The name of the registered source the job protects")},
              {"protection_source_id", Attribute::Int().Computed().Description("The source's id")},
              {"timezone", Attribute::String().Computed().Description("The job's time zone")},
              {"qos_type", Attribute::String().Computed().Description("BackupHDD or BackupSSD")},
              {"priority", Attribute::String().Computed().Description("Low, Medium or High")},
              {"full_sla",
               Attribute::Int().Computed().Description("The SLA of a full run, in minutes")},
              {"incremental_sla", Attribute::Int().Computed().Description(
                                      "The SLA of an incremental run, in minutes")},
              {"last_run", Attribute::BlockList(RunSchema())
                               .Description("The job's latest run; empty when it has none")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string id_text = d.Id();
        const std::string name = d.GetString("name");
        tfplugin::Logf("[INFO] Read the protection job %s", id_text.empty() ? name : id_text);
        ReadBack<models::ProtectionJob> job;
        if (id_text.empty()) {
          job = JobByName(*client, name, /*last_run=*/true, d, meta);
        } else {
          const std::optional<int64_t> id = AsIdentifier(id_text);
          if (!id) {
            return tfplugin::Fail("Invalid protection job id",
                                  "An id is a decimal number: \"" + id_text + "\" is none.");
          }
          job = JobById(*client, *id, /*last_run=*/true, d, meta);
        }
        if (!job) return job.error();
        auto named = ReadBackJob(*client, *job, d, meta);
        if (!named) return named.error();
        // What the configuration gave stays as it was written.
        if (!id_text.empty()) d.Set("name", Value::String(job->Name));
        d.Set("policy", Value::String(named->policy));
        d.Set("policy_id", Value::String(named->policy_id));
        d.Set("storage_domain", Value::String(named->storage_domain));
        d.Set("storage_domain_id", Value::Int(named->storage_domain_id));
        d.Set("protection_source", Value::String(named->protection_source));
        d.Set("protection_source_id", Value::Int(named->protection_source_id));
        d.Set("timezone", TextOrNull(named->timezone));
        d.Set("qos_type", TextOrNull(named->qos_type));
        d.Set("priority", TextOrNull(named->priority));
        d.Set("full_sla", IntOrNull(named->full_sla));
        d.Set("incremental_sla", IntOrNull(named->incremental_sla));
        std::vector<Value> last;
        if (job->LastRun) last.push_back(RunValue(*job->LastRun));
        d.Set("last_run", Value::Tuple(std::move(last)));
        if (id_text.empty()) d.SetId(std::to_string(job->Id.value_or(0)));
        return tfplugin::Ok();
      },
      .validate = ValidateJobLookup,
  };
}

}  // namespace trelvane
