#include <utility>

#include "operation/controller.h"
#include "protectionruns/protectionruns.h"

namespace protectionruns {
namespace {

using apihelper::Value;

}  // namespace

struct PROTECTIONRUNS_IMPL final : operation::Controller<PROTECTIONRUNS> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::ProtectionRunInstance>> GetProtectionRuns(
      const GetProtectionRunsParams& p) override {
    return operation::CallForList<models::ProtectionRunInstance>(
        *config, operation::Named(kTypedOperations, "GetProtectionRuns"),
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
    return operation::CallForStatus(
        *config, operation::Named(kTypedOperations, "CreateCancelProtectionJobRun"),
        {.path = {{"id", id}}, .body = operation::JsonBody(body)});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "protectionruns/operations.def"
#undef TRELVANE_OPERATION
};

TRELVANE_DEFINE_NEW_CONTROLLER(PROTECTIONRUNS)

}  // namespace protectionruns
