#include <utility>

#include "operation/controller.h"
#include "protectionjobs/protectionjobs.h"

namespace protectionjobs {
namespace {

using apihelper::Int64List;
using apihelper::StringList;
using apihelper::Value;
using operation::BodyKind;
using operation::JsonBody;
using operation::Operation;
using operation::ResultKind;
using unirest::HttpMethod;

}  // namespace

struct PROTECTIONJOBS_IMPL final : operation::Controller<PROTECTIONJOBS> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::ProtectionJob>> GetProtectionJobs(
      const GetProtectionJobsParams& p) override {
    return operation::CallForList<models::ProtectionJob>(
        *config, operation::Named(kTypedOperations, "GetProtectionJobs"),
        {.query = {
             {"ids", Int64List{p.Ids}},
             {"names", StringList{p.Names}},
             {"policyIds", StringList{p.PolicyIds}},
             {"environments",
              StringList{models::EnvironmentGetProtectionJobsEnumArrayToValue(p.Environments)}},
             {"isActive", Value::RefTo(p.IsActive)},
             {"isDeleted", Value::RefTo(p.IsDeleted)},
             {"onlyReturnBasicSummary", Value::RefTo(p.OnlyReturnBasicSummary)},
             {"includeLastRunAndStats", Value::RefTo(p.IncludeLastRunAndStats)},
             {"includeRpoSnapshots", Value::RefTo(p.IncludeRpoSnapshots)},
             {"isLastRunSlaViolated", Value::RefTo(p.IsLastRunSlaViolated)},
             {"onlyReturnDataMigrationJobs", Value::RefTo(p.OnlyReturnDataMigrationJobs)},
             {"tenantIds", StringList{p.TenantIds}},
             {"allUnderHierarchy", Value::RefTo(p.AllUnderHierarchy)},
         }});
  }

  apihelper::Result<std::shared_ptr<models::ProtectionJob>> CreateProtectionJob(
      const models::ProtectionJobRequestBody* body) override {
    return operation::CallForRecord<models::ProtectionJob>(
        *config, operation::Named(kTypedOperations, "CreateProtectionJob"),
        {.required = {{body != nullptr, "body"}}, .body = JsonBody(body)});
  }

  apihelper::Result<std::shared_ptr<models::ProtectionJob>> UpdateProtectionJob(
      const models::ProtectionJobRequestBody* body, int64_t id) override {
    return operation::CallForRecord<models::ProtectionJob>(
        *config, operation::Named(kTypedOperations, "UpdateProtectionJob"),
        {.required = {{body != nullptr, "body"}}, .path = {{"id", id}}, .body = JsonBody(body)});
  }

  apihelper::Status DeleteProtectionJob(int64_t id,
                                        const models::DeleteProtectionJobParam* body) override {
    return operation::CallForStatus(*config,
                                    operation::Named(kTypedOperations, "DeleteProtectionJob"),
                                    {.path = {{"id", id}}, .body = JsonBody(body)});
  }

  apihelper::Status CreateRunProtectionJob(int64_t id,
                                           const models::RunProtectionJobParam* body) override {
    return operation::CallForStatus(
        *config, operation::Named(kTypedOperations, "CreateRunProtectionJob"),
        {.required = {{body != nullptr, "body"}}, .path = {{"id", id}}, .body = JsonBody(body)});
  }
};

TRELVANE_DEFINE_NEW_CONTROLLER(PROTECTIONJOBS)

}  // namespace protectionjobs
