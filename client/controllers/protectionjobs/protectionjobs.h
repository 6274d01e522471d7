// Controller of protection jobs: list, create, update and delete jobs, and
// start a run of one.
#ifndef TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_
#define TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apihelper/error.h"
#include "configuration/configuration.h"
#include "models/protection_job.h"
#include "models/protection_run.h"
#include "operation/controller.h"
#include "operation/operation.h"

namespace protectionjobs {

// Query of GetProtectionJobs. An absent member or an empty list is not sent.
struct GetProtectionJobsParams {
  std::vector<int64_t> Ids{};
  std::vector<std::string> Names{};
  std::vector<std::string> PolicyIds{};
  std::vector<models::EnvironmentGetProtectionJobsEnum> Environments{};
  std::optional<bool> IsActive{};
  std::optional<bool> IsDeleted{};
  std::optional<bool> OnlyReturnBasicSummary{};
  std::optional<bool> IncludeLastRunAndStats{};
  std::optional<bool> IncludeRpoSnapshots{};
  std::optional<bool> IsLastRunSlaViolated{};
  std::optional<bool> OnlyReturnDataMigrationJobs{};
  std::vector<std::string> TenantIds{};
  std::optional<bool> AllUnderHierarchy{};
};

// Every operation needs the configuration's token and returns the first error
// it meets: a missing body, a URL error, the missing token, the HTTP client's
// error, an APIError for a status outside 200..206, or the decoder's error.
// `id` is always the job's identifier.
class PROTECTIONJOBS {
 public:
  virtual ~PROTECTIONJOBS() = default;

  // GET /public/protectionJobs. The cluster filters; a filter that matches
  // nothing gives an empty list.
  virtual apihelper::Result<std::vector<models::ProtectionJob>> GetProtectionJobs(
      const GetProtectionJobsParams& params) = 0;
  // POST /public/protectionJobs; `body` is required. Returns the job as
  // stored (nullptr for a JSON null answer).
  virtual apihelper::Result<std::shared_ptr<models::ProtectionJob>> CreateProtectionJob(
      const models::ProtectionJobRequestBody* body) = 0;
  // PUT /public/protectionJobs/{id}; `body` is required. As CreateProtectionJob.
  virtual apihelper::Result<std::shared_ptr<models::ProtectionJob>> UpdateProtectionJob(
      const models::ProtectionJobRequestBody* body, int64_t id) = 0;
  // DELETE /public/protectionJobs/{id} with `body` as JSON (null when
  // absent); the answer body is not read.
  virtual apihelper::Status DeleteProtectionJob(int64_t id,
                                                const models::DeleteProtectionJobParam* body) = 0;
  // POST /public/protectionJobs/run/{id}; `body` is required. The answer
  // body is not read: the new run shows in the job's run listing.
  virtual apihelper::Status CreateRunProtectionJob(int64_t id,
                                                   const models::RunProtectionJobParam* body) = 0;
};

// Its typed operations as the client sends them, written here only
// (operation/controller.h).
inline constexpr operation::NamedOperation kTypedOperations[] = {
    {"GetProtectionJobs",
     {.method = unirest::HttpMethod::kGet,
      .path = "/public/protectionJobs",
      .result = operation::ResultKind::kJson,
      .answer = operation::AnswerSize::kListing}},
    {"CreateProtectionJob",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/protectionJobs",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"UpdateProtectionJob",
     {.method = unirest::HttpMethod::kPut,
      .path = "/public/protectionJobs/{id}",
      .body = operation::BodyKind::kRecord,
      .result = operation::ResultKind::kJson}},
    {"DeleteProtectionJob",
     {.method = unirest::HttpMethod::kDelete,
      .path = "/public/protectionJobs/{id}",
      .body = operation::BodyKind::kRecord}},
    {"CreateRunProtectionJob",
     {.method = unirest::HttpMethod::kPost,
      .path = "/public/protectionJobs/run/{id}",
      .body = operation::BodyKind::kRecord}},
};

TRELVANE_DECLARE_NEW_CONTROLLER(PROTECTIONJOBS)

}  // namespace protectionjobs

#endif  // TRELVANE_PROTECTIONJOBS_PROTECTIONJOBS_H_
