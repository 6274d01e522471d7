// Controller of restore tasks: find the snapshots of objects, recover
// virtual machines from them, list the tasks, follow one and cancel it.
#ifndef TRELVANE_RESTORETASKS_RESTORETASKS_H_
#define TRELVANE_RESTORETASKS_RESTORETASKS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/restore_task.h"
#include "operation/controller.h"
#include "operation/lines.h"

namespace restoretasks {

// Query of GetRestoreTasks. An absent member or an empty list is not sent;
// `Environment` always is (0 sends "kVMware").
struct GetRestoreTasksParams {
  std::vector<int64_t> TaskIds{};
  std::optional<int64_t> StartTimeUsecs{};
  std::optional<int64_t> EndTimeUsecs{};
  std::optional<int64_t> PageCount{};
  std::vector<std::string> TaskTypes{};
  models::EnvironmentGetRestoreTasksEnum Environment = models::EnvironmentGetRestoreTasksEnum_Unset;
};

// Query of SearchObjects. An absent member or an empty list is not sent.
struct SearchObjectsParams {
  std::optional<std::string> Search{};  // text the object names are searched for
  std::vector<int64_t> JobIds{};
  std::vector<int64_t> RegisteredSourceIds{};
  std::vector<int64_t> ViewBoxIds{};
  std::vector<models::EnvironmentSearchObjectsEnum> Environments{};
  std::optional<int64_t> StartTimeUsecs{};
  std::optional<int64_t> EndTimeUsecs{};
  std::optional<int64_t> StartIndex{};
  std::optional<int64_t> PageCount{};
  std::vector<std::string> OperatingSystems{};
  std::optional<std::string> Application{};
  std::optional<int64_t> OwnerEntityId{};
  std::optional<std::string> TenantId{};
  std::optional<bool> AllUnderHierarchy{};
};

// Every operation needs the configuration's token and returns the first error
// it meets: a missing body, a URL error, the missing token, the HTTP client's
// error, an APIError for a status outside 200..206, or the decoder's error.
// `id` is always the task's identifier. A JSON null answer to a record
// operation gives nullptr and no error.
class RESTORETASKS {
 public:
  virtual ~RESTORETASKS() = default;

  // GET /public/restore/tasks.
  virtual apihelper::Result<std::vector<models::RestoreTask>> GetRestoreTasks(
      const GetRestoreTasksParams& params) = 0;
  // GET /public/restore/objects. The cluster matches names by its own rules
  // (a name containing the search text may be found): callers compare.
  virtual apihelper::Result<std::shared_ptr<models::ObjectSearchResults>> SearchObjects(
      const SearchObjectsParams& params) = 0;
  // POST /public/restore/recover; returns the task the cluster created.
  virtual apihelper::Result<std::shared_ptr<models::RestoreTask>> CreateRecoverTask(
      const models::RecoverTaskRequest* body) = 0;
  // GET /public/restore/tasks/{id}.
  virtual apihelper::Result<std::shared_ptr<models::RestoreTask>> GetRestoreTaskById(
      int64_t id) = 0;
  // PUT /public/restore/tasks/cancel/{id}, without a body; the answer body
  // is not read.
  virtual apihelper::Status UpdateCancelRestoreTask(int64_t id) = 0;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "restoretasks/operations.def"
#undef TRELVANE_OPERATION
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetRestoreTasks",
     {.path = "/public/restore/tasks",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
    {"SearchObjects",
     {.path = "/public/restore/objects",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
    {"CreateRecoverTask",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/restore/recover",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"GetRestoreTaskById",
     {.path = "/public/restore/tasks/{id}", .result = operation::ResultKind::kJson}},
    {"UpdateCancelRestoreTask",
     {.method = unirest::HttpMethod::kPut, .path = "/public/restore/tasks/cancel/{id}"}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(RESTORETASKS)

}  // namespace restoretasks

#endif  // TRELVANE_RESTORETASKS_RESTORETASKS_H_
