#include <utility>

#include "operation/controller.h"
#include "protectionsources/protectionsources.h"

namespace protectionsources {
namespace {

using apihelper::Value;
using operation::BodyKind;
using operation::Operation;
using operation::ResultKind;
using unirest::HttpMethod;

// A list query parameter: one pair per element, nothing when empty.
template <models::Enumeration E>
Value EnumList(const std::vector<E>& values) {
  // The enumerators become their wire strings first, so {kTag, kDatastore} under excludeTypes
  // gives the pairs excludeTypes=kTag and excludeTypes=kDatastore.
  return apihelper::StringList{models::EnumArrayToWire(values)};
}
Value Strings(const std::vector<std::string>& values) { return apihelper::StringList{values}; }

}  // namespace

struct PROTECTIONSOURCES_IMPL final : operation::Controller<PROTECTIONSOURCES> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::ProtectionSourceNode>> ListProtectionSources(
      const ListProtectionSourcesParams& p) override {
    return operation::CallForList<models::ProtectionSourceNode>(
        *config, operation::Named(kTypedOperations, "ListProtectionSources"),
        {.query = {{"id", Value::RefTo(p.Id)},
                   {"excludeTypes", EnumList(p.ExcludeTypes)},
                   {"excludeOffice365Types", EnumList(p.ExcludeOffice365Types)},
                   {"includeDatastores", Value::RefTo(p.IncludeDatastores)},
                   {"includeNetworks", Value::RefTo(p.IncludeNetworks)},
                   {"includeVMFolders", Value::RefTo(p.IncludeVMFolders)},
                   {"environments", EnumList(p.Environments)},
                   {"environment", Value::RefTo(p.Environment)},
                   {"includeEntityPermissionInfo", Value::RefTo(p.IncludeEntityPermissionInfo)},
                   {"sids", Strings(p.Sids)},
                   {"tenantIds", Strings(p.TenantIds)},
                   {"allUnderHierarchy", Value::RefTo(p.AllUnderHierarchy)}}});
  }

  apihelper::Result<std::vector<models::ProtectionSourceNode>> ListProtectionSourcesRootNodes(
      const ListProtectionSourcesRootNodesParams& p) override {
    return operation::CallForList<models::ProtectionSourceNode>(
        *config, operation::Named(kTypedOperations, "ListProtectionSourcesRootNodes"),
        {.query = {{"id", Value::RefTo(p.Id)},
                   {"environments", EnumList(p.Environments)},
                   {"environment", Value::RefTo(p.Environment)}}});
  }

  apihelper::Result<std::shared_ptr<models::ProtectionSource>> CreateRegisterProtectionSource(
      const models::RegisterProtectionSourceParameters* body) override {
    return operation::CallForRecord<models::ProtectionSource>(
        *config, operation::Named(kTypedOperations, "CreateRegisterProtectionSource"),
        {.required = {{body != nullptr, "body"}}, .body = operation::JsonBody(body)});
  }

  apihelper::Result<std::shared_ptr<models::ProtectionSourceNode>> UpdateProtectionSource(
      int64_t id, const models::UpdateProtectionSourceParameters* body) override {
    return operation::CallForRecord<models::ProtectionSourceNode>(
        *config, operation::Named(kTypedOperations, "UpdateProtectionSource"),
        {.path = {{"id", id}}, .body = operation::JsonBody(body)});
  }

  apihelper::Status DeleteUnregisterProtectionSource(int64_t id) override {
    return operation::CallForStatus(
        *config, operation::Named(kTypedOperations, "DeleteUnregisterProtectionSource"),
        {.path = {{"id", id}}});
  }
};

TRELVANE_DEFINE_NEW_CONTROLLER(PROTECTIONSOURCES)

}  // namespace protectionsources
