#include <utility>

#include "operation/operation.h"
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

struct PROTECTIONJOBS_IMPL final : PROTECTIONJOBS {
  explicit PROTECTIONJOBS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c)
      : config(std::move(c)) {}

  apihelper::Result<std::vector<models::ProtectionJob>> GetProtectionJobs(
      const GetProtectionJobsParams& p) override {
    return operation::CallForList<models::ProtectionJob>(
        *config, kGetProtectionJobs,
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
        *config, kCreateProtectionJob,
        {.required = {{body != nullptr, "body"}}, .body = JsonBody(body)});
  }

  apihelper::Result<std::shared_ptr<models::ProtectionJob>> UpdateProtectionJob(
      const models::ProtectionJobRequestBody* body, int64_t id) override {
    return operation::CallForRecord<models::ProtectionJob>(
        *config, kUpdateProtectionJob,
        {.required = {{body != nullptr, "body"}}, .path = {{"id", id}}, .body = JsonBody(body)});
  }

  apihelper::Status DeleteProtectionJob(int64_t id,
                                        const models::DeleteProtectionJobParam* body) override {
    return operation::CallForStatus(*config, kDeleteProtectionJob,
                                    {.path = {{"id", id}}, .body = JsonBody(body)});
  }

  apihelper::Status CreateRunProtectionJob(int64_t id,
                                           const models::RunProtectionJobParam* body) override {
    return operation::CallForStatus(
        *config, kCreateRunProtectionJob,
        {.required = {{body != nullptr, "body"}}, .path = {{"id", id}}, .body = JsonBody(body)});
  }

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONJOBS> NewPROTECTIONJOBS(
    std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONJOBS_IMPL>(std::move(config));
}

}  // namespace protectionjobs
