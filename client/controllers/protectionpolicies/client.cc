#include <utility>

#include "operation/operation.h"
#include "protectionpolicies/protectionpolicies.h"

namespace protectionpolicies {
struct PROTECTIONPOLICIES_IMPL final : PROTECTIONPOLICIES {
  explicit PROTECTIONPOLICIES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c)
      : config(std::move(c)) {}

  apihelper::Result<std::vector<models::ProtectionPolicy>> GetProtectionPolicies(
      const GetProtectionPoliciesParams& p) override {
    return operation::CallForList<models::ProtectionPolicy>(
        *config, kGetProtectionPolicies,
        {.query = {
             {"ids", apihelper::StringList{p.Ids}},
             {"names", apihelper::StringList{p.Names}},
             {"environments",
              apihelper::StringList{
                  models::EnvironmentGetProtectionPoliciesEnumArrayToValue(p.Environments)}},
             {"vaultIds", apihelper::Int64List{p.VaultIds}},
             {"tenantIds", apihelper::StringList{p.TenantIds}},
             {"allUnderHierarchy", apihelper::Value::RefTo(p.AllUnderHierarchy)},
         }});
  }

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONPOLICIES> NewPROTECTIONPOLICIES(
    std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONPOLICIES_IMPL>(std::move(config));
}

}  // namespace protectionpolicies
