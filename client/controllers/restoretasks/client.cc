#include <utility>

#include "operation/controller.h"
#include "restoretasks/restoretasks.h"

namespace restoretasks {
namespace {

using apihelper::Int64List;
using apihelper::StringList;
using apihelper::Value;
using operation::BodyKind;
using operation::Operation;
using operation::ResultKind;
using unirest::HttpMethod;

}  // namespace

struct RESTORETASKS_IMPL final : operation::Controller<RESTORETASKS> {
  using Controller::Controller;

  apihelper::Result<std::vector<models::RestoreTask>> GetRestoreTasks(
      const GetRestoreTasksParams& p) override {
    return operation::CallForList<models::RestoreTask>(
        *config, operation::Named(kTypedOperations, "GetRestoreTasks"),
        {.query = {
             {"taskIds", Int64List{p.TaskIds}},
             {"startTimeUsecs", Value::RefTo(p.StartTimeUsecs)},
             {"endTimeUsecs", Value::RefTo(p.EndTimeUsecs)},
             {"pageCount", Value::RefTo(p.PageCount)},
             {"taskTypes", StringList{p.TaskTypes}},
             {"environment", models::EnvironmentGetRestoreTasksEnumToValue(p.Environment)},
         }});
  }

  apihelper::Result<std::shared_ptr<models::ObjectSearchResults>> SearchObjects(
      const SearchObjectsParams& p) override {
    return operation::CallForRecord<models::ObjectSearchResults>(
        *config, operation::Named(kTypedOperations, "SearchObjects"),
        {.query = {
             {"search", Value::RefTo(p.Search)},
             {"jobIds", Int64List{p.JobIds}},
             {"registeredSourceIds", Int64List{p.RegisteredSourceIds}},
             {"viewBoxIds", Int64List{p.ViewBoxIds}},
             {"environments",
              StringList{models::EnvironmentSearchObjectsEnumArrayToValue(p.Environments)}},
             {"startTimeUsecs", Value::RefTo(p.StartTimeUsecs)},
             {"endTimeUsecs", Value::RefTo(p.EndTimeUsecs)},
             {"startIndex", Value::RefTo(p.StartIndex)},
             {"pageCount", Value::RefTo(p.PageCount)},
             {"operatingSystems", StringList{p.OperatingSystems}},
             {"application", Value::RefTo(p.Application)},
             {"ownerEntityId", Value::RefTo(p.OwnerEntityId)},
             {"tenantId", Value::RefTo(p.TenantId)},
             {"allUnderHierarchy", Value::RefTo(p.AllUnderHierarchy)},
         }});
  }

  apihelper::Result<std::shared_ptr<models::RestoreTask>> CreateRecoverTask(
      const models::RecoverTaskRequest* body) override {
    return operation::CallForRecord<models::RestoreTask>(
        *config, operation::Named(kTypedOperations, "CreateRecoverTask"),
        {.required = {{body != nullptr, "body"}}, .body = operation::JsonBody(body)});
  }

  apihelper::Result<std::shared_ptr<models::RestoreTask>> GetRestoreTaskById(int64_t id) override {
    return operation::CallForRecord<models::RestoreTask>(
        *config, operation::Named(kTypedOperations, "GetRestoreTaskById"), {.path = {{"id", id}}});
  }

  apihelper::Status UpdateCancelRestoreTask(int64_t id) override {
    return operation::CallForStatus(*config,
                                    operation::Named(kTypedOperations, "UpdateCancelRestoreTask"),
                                    {.path = {{"id", id}}});
  }

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "restoretasks/operations.def"
#undef TRELVANE_OPERATION
};

TRELVANE_DEFINE_NEW_CONTROLLER(RESTORETASKS)

}  // namespace restoretasks
