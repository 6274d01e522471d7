// Controller of runs of protection jobs: list the runs of a job and cancel
// one. (A run is started through the protection jobs controller.)
#ifndef TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_
#define TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/protection_run.h"
#include "operation/controller.h"
#include "operation/lines.h"

namespace protectionruns {

// Query of GetProtectionRuns. An absent member or an empty list is not sent;
// `RunTypes` gives one pair per element.
struct GetProtectionRunsParams {
  std::optional<int64_t> JobId{};
  std::optional<bool> IncludeRpoSnapshots{};
  std::optional<int64_t> StartedTimeUsecs{};
  std::optional<int64_t> StartTimeUsecs{};
  std::optional<int64_t> EndTimeUsecs{};
  std::optional<int64_t> NumRuns{};
  std::optional<bool> ExcludeTasks{};
  std::optional<int64_t> SourceId{};
  std::vector<std::string> RunTypes{};
  std::optional<bool> ExcludeErrorRuns{};
  std::optional<bool> ExcludeNonRestoreableRuns{};
};

// Every operation needs the configuration's token and returns the first error
// it meets: a URL error, the missing token, the HTTP client's error, an
// APIError for a status outside 200..206, or the decoder's error.
class PROTECTIONRUNS {
 public:
  virtual ~PROTECTIONRUNS() = default;

  // GET /public/protectionRuns. The cluster lists a job's runs newest first;
  // a job without runs gives an empty list.
  virtual apihelper::Result<std::vector<models::ProtectionRunInstance>> GetProtectionRuns(
      const GetProtectionRunsParams& params) = 0;
  // POST /public/protectionRuns/cancel/{id}, where `id` is the job's
  // identifier and `body` names the run (JSON null when absent). The answer
  // body is not read.
  virtual apihelper::Status CreateCancelProtectionJobRun(
      int64_t id, const models::CancelProtectionJobRunParam* body) = 0;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "protectionruns/operations.def"
#undef TRELVANE_OPERATION
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetProtectionRuns",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/protectionRuns",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
    {"CreateCancelProtectionJobRun",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/protectionRuns/cancel/{id}",
      .body = operation::BodyKind::kRecord}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(PROTECTIONRUNS)

}  // namespace protectionruns

#endif  // TRELVANE_PROTECTIONRUNS_PROTECTIONRUNS_H_
