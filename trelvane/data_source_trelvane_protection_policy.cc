#include <string>

#include "models/protection_job.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"

namespace trelvane {

using tfplugin::Attribute;

tfplugin::DataSource dataSourceTrelvaneProtectionPolicy() {
  return tfplugin::DataSource{
      .schema =
          {
              {"name",
               Attribute::String().Required().Description("The name of the protection policy")},
              {"description",
               Attribute::String().Computed().Description("The policy's description")},
              {"type", Attribute::String().Computed().Description("Regular or RPO")},
              {"days_to_keep", Attribute::Int().Computed().Description(
                                   "How many days the snapshots of a regular run are kept")},
              {"days_to_keep_log", Attribute::Int().Computed().Description(
                                       "How many days the snapshots of a log run are kept")},
              {"days_to_keep_system", Attribute::Int().Computed().Description(
                                          "How many days the snapshots of a system run are kept")},
              {"retries",
               Attribute::Int().Computed().Description("How often a failed run is retried")},
              {"retry_interval_mins", Attribute::Int().Computed().Description(
                                          "Minutes between the retries of a failed run")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string name = d.GetString("name");
        tfplugin::Logf("[INFO] Read the protection policy %s", name);
        auto policy = LookUpByName(*client, kPolicyLookup, name, d, meta, Among::kOnlyOne);
        if (!policy) return policy.error();
        d.Set("description", TextOrNull(policy->Description));
        d.Set("type", TextOrNull(EnumAttributeText(policy->Type)));
        d.Set("days_to_keep", IntOrNull(policy->DaysToKeep));
        d.Set("days_to_keep_log", IntOrNull(policy->DaysToKeepLog));
        d.Set("days_to_keep_system", IntOrNull(policy->DaysToKeepSystem));
        d.Set("retries", IntOrNull(policy->Retries));
        d.Set("retry_interval_mins", IntOrNull(policy->RetryIntervalMins));
        d.SetId(policy->Id.value_or(""));
        return tfplugin::Ok();
      },
  };
}

}  // namespace trelvane
