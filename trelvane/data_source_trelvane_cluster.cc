#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "models/cluster.h"
#include "tfplugin/log.h"
#include "trelvane/callback.h"
#include "trelvane/data_sources.h"
#include "trelvane/lookup.h"
#include "trelvane/read_back.h"

namespace trelvane {

using tfplugin::Attribute;
using tfplugin::Value;

tfplugin::DataSource dataSourceTrelvaneCluster() {
  return tfplugin::DataSource{
      .schema =
          {
              {"name", Attribute::String().Computed().Description("The cluster's name")},
              {"cluster_software_version",
               Attribute::String().Computed().Description("The software version it runs")},
              {"cluster_type", Attribute::String().Computed().Description(
                                   "Physical, VirtualRobo, MicrosoftCloud, AmazonCloud or "
                                   "GoogleCloud")},
              {"authentication_type",
               Attribute::String().Computed().Description("PasswordOnly, CertificateOnly or "
                                                          "PasswordAndCertificate")},
              {"domains",
               Attribute::StringSet().Computed().Description("The domains its users sign in with")},
              {"language_locale",
               Attribute::String().Computed().Description("The language of its interface")},
              {"multi_tenancy_enabled",
               Attribute::Bool().Computed().Description("Whether it serves several tenants")},
          },
      .read = [](tfplugin::ResourceData& d,
                 const tfplugin::Meta& meta) -> tfplugin::CallbackResult {
        auto client = AuthenticatedClient(meta);
        if (!client) return client.error();
        const std::string vip = ConfigFromMeta(meta).clusterVip;
        tfplugin::Logf("[INFO] Read the basic information of the cluster at %s", vip);
        auto info = (*client)->Cluster()->GetBasicClusterInfo();
        if (!info) {
          return FailedCall("Error in getting the cluster's basic information", info.error(), d,
                            meta);
        }
        if (*info == nullptr || !(*info)->Name) {
          return NotFound("The node is not part of a cluster",
                          absl::StrCat("The node at ", vip,
                                       " answered its basic information without a cluster name: "
                                       "no cluster has formed there."),
                          d, meta);
        }
        const models::BasicClusterInfo& c = **info;
        d.Set("name", Value::String(*c.Name));
        d.Set("cluster_software_version", TextOrNull(c.ClusterSoftwareVersion));
        d.Set("cluster_type", TextOrNull(EnumAttributeText(c.ClusterType)));
        d.Set("authentication_type", TextOrNull(EnumAttributeText(c.AuthenticationType)));
        d.Set("domains", NamesOrNull(c.Domains.value_or(std::vector<std::string>{})));
        d.Set("language_locale", TextOrNull(c.LanguageLocale));
        d.Set("multi_tenancy_enabled", c.MultiTenancyEnabled ? Value::Bool(*c.MultiTenancyEnabled)
                                                             : Value::Null(tfplugin::Type::Bool()));
        d.SetId(*c.Name);
        return tfplugin::Ok();
      },
  };
}

}  // namespace trelvane
