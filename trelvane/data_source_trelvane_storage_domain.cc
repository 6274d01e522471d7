#include <string>

#include "models/protection_job.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"

namespace trelvane {

using tfplugin::Attribute;

tfplugin::DataSource dataSourceTrelvaneStorageDomain() {
  return tfplugin::DataSource{
      .schema =
          {
              {"name",
               Attribute::String().Required().Description("The name of the storage domain")},
              {"cluster_partition_id", Attribute::Int().Computed().Description(
                                           "The cluster partition the storage domain is on")},
              {"cluster_partition_name",
               Attribute::String().Computed().Description("The name of that cluster partition")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string name = d.GetString("name");
        tfplugin::Logf("[INFO] Read the storage domain %s", name);
        auto box = LookUpByName(*client, kStorageDomainLookup, name, d, meta, Among::kOnlyOne);
        if (!box) return box.error();
        d.Set("cluster_partition_id", tfplugin::Value::Int(box->ClusterPartitionId));
        d.Set("cluster_partition_name", TextOrNull(box->ClusterPartitionName));
        d.SetId(box->Id ? std::to_string(*box->Id) : std::string());
        return tfplugin::Ok();
      },
  };
}

}  // namespace trelvane
