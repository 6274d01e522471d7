#include <utility>

#include "operation/controller.h"
#include "protectionpolicies/protectionpolicies.h"

namespace protectionpolicies {
struct PROTECTIONPOLICIES_IMPL final : operation::Controller<PROTECTIONPOLICIES> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::ProtectionPolicy>> GetProtectionPolicies(
      const GetProtectionPoliciesParams& p) override {
    return operation::CallForList<models::ProtectionPolicy>(
        *config, operation::Named(kTypedOperations, "GetProtectionPolicies"),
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
};

TRELVANE_DEFINE_NEW_CONTROLLER(PROTECTIONPOLICIES)

}  // namespace protectionpolicies
