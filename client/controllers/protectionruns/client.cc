#include <utility>

#include "operation/operation.h"
#include "protectionruns/protectionruns.h"

namespace protectionruns {
namespace {

using apihelper::Value;

}  // namespace

struct PROTECTIONRUNS_IMPL final : PROTECTIONRUNS {
  explicit PROTECTIONRUNS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c)
      : config(std::move(c)) {}

  apihelper::Result<std::vector<models::ProtectionRunInstance>> GetProtectionRuns(
      const GetProtectionRunsParams& p) override {
    return operation::CallForList<models::ProtectionRunInstance>(
        *config, kGetProtectionRuns,
        {.query = {
             {"jobId", Value::RefTo(p.JobId)},
             {"includeRpoSnapshots", Value::RefTo(p.IncludeRpoSnapshots)},
             {"startedTimeUsecs", Value::RefTo(p.StartedTimeUsecs)},
             {"startTimeUsecs", Value::RefTo(p.StartTimeUsecs)},
             {"endTimeUsecs", Value::RefTo(p.EndTimeUsecs)},
             {"numRuns", Value::RefTo(p.NumRuns)},
             {"excludeTasks", Value::RefTo(p.ExcludeTasks)},
             {"sourceId", Value::RefTo(p.SourceId)},
             {"runTypes", apihelper::StringList{p.RunTypes}},
             {"excludeErrorRuns", Value::RefTo(p.ExcludeErrorRuns)},
             {"excludeNonRestoreableRuns", Value::RefTo(p.ExcludeNonRestoreableRuns)},
         }});
  }

  apihelper::Status CreateCancelProtectionJobRun(
      int64_t id, const models::CancelProtectionJobRunParam* body) override {
    return operation::CallForStatus(*config, kCreateCancelProtectionJobRun,
                                    {.path = {{"id", id}}, .body = operation::JsonBody(body)});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "protectionruns/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONRUNS> NewPROTECTIONRUNS(
    std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONRUNS_IMPL>(std::move(config));
}

}  // namespace protectionruns
