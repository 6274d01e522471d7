// The job, run, policy and storage domain operations against a loopback
// HTTPS server (127.0.12.1 to 127.0.12.4): what goes on the wire, and what
// comes back.
#include "protectionjobs/protectionjobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "protectionpolicies/protectionpolicies.h"
#include "protectionruns/protectionruns.h"
#include "tests/support/https_server.h"
#include "viewboxes/viewboxes.h"

namespace protectionjobs {
namespace {

using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

constexpr char kBase[] = "/quarnservices/api/v1";
// The quoted word comes from the label in the controllers' required entries, so renaming that
// label changes this text.
constexpr char kMissingBody[] = "The parameter 'body' is a required parameter and cannot be nil.";

// The four controllers over one authorized configuration.
struct Controllers {
  explicit Controllers(const std::string& ip)
      : config(managementsdk::testkit::AuthorizedConfigFor(ip)),
        jobs(NewPROTECTIONJOBS(config)),
        runs(protectionruns::NewPROTECTIONRUNS(config)),
        policies(protectionpolicies::NewPROTECTIONPOLICIES(config)),
        view_boxes(viewboxes::NewVIEWBOXES(config)) {}
  std::shared_ptr<configuration::CONFIGURATION> config;
  std::shared_ptr<PROTECTIONJOBS> jobs;
  std::shared_ptr<protectionruns::PROTECTIONRUNS> runs;
  std::shared_ptr<protectionpolicies::PROTECTIONPOLICIES> policies;
  std::shared_ptr<viewboxes::VIEWBOXES> view_boxes;
};

// Runs a call and reports its error text ("" on success).
template <class F>
std::string ErrorOf(F&& call) {
  // Works for both record results and plain statuses, since each has has_value() and
  // error().text(). The decoded value is dropped, so tests that care about it make the call
  // directly.
  auto result = call();
  return result.has_value() ? "" : result.error().text();
}

// Long by its table alone: a case per listing query, with the target it
// must send.
TEST(JobOperationsTest, ListQueriesAsSent) {
  HttpsServer server("127.0.12.1");
  // An empty list decodes for each of the four listings, so one fallback serves the whole table
  // and the cases need no handlers of their own.
  server.SetFallback([](const RecordedRequest&) { return Reply::Json("[]"); });
  ASSERT_TRUE(server.Start());
  Controllers c(server.ip());

  // Every call returns its error text, which hides the different result types and lets one table
  // cover four controllers.
  struct Case {
    std::string name;
    std::function<std::string()> call;  // error text, "" on success
    std::string target;                 // path and query as sent, after the base
  };
  // The lambdas capture the controllers by reference and run only in the loop below, so the
  // controllers must outlive the table.
  const std::vector<Case> cases = {
      {"jobs without filters",
       [&] { return ErrorOf([&] { return c.jobs->GetProtectionJobs({}); }); },
       "/public/protectionJobs"},
      {"jobs by one id",
       [&] { return ErrorOf([&] { return c.jobs->GetProtectionJobs({.Ids = {42}}); }); },
       "/public/protectionJobs?ids=42"},
      {"jobs by a name with a blank and an ampersand",
       [&] {
         return ErrorOf([&] { return c.jobs->GetProtectionJobs({.Names = {"Web & DB servers"}}); });
       },
       "/public/protectionJobs?names=Web+%26+DB+servers"},
      {"jobs by every parameter, false values sent, lists one pair per element",
       [&] {
         // The target is sorted by parameter name: allUnderHierarchy comes first although it is
         // the last member. Elements of a list keep their given order, so kVMware stays ahead of
         // kKubernetes.
         return ErrorOf([&] {
           // Designated initialisers must follow the order in which the members are declared, so a
           // member added to the struct has to be added here at the matching place.
           return c.jobs->GetProtectionJobs({
               .Ids = {1, 9007199254740993},
               .Names = {"a"},
               .PolicyIds = {"1:2:3"},
               .Environments = {models::EnvironmentGetProtectionJobsEnum_kVMware,
                                models::EnvironmentGetProtectionJobsEnum_kKubernetes},
               .IsActive = true,
               .IsDeleted = false,
               .OnlyReturnBasicSummary = true,
               .IncludeLastRunAndStats = true,
               .IncludeRpoSnapshots = false,
               .IsLastRunSlaViolated = false,
               .OnlyReturnDataMigrationJobs = false,
               .TenantIds = {"t1/", "t2"},
               .AllUnderHierarchy = true,
           });
         });
       },
       "/public/protectionJobs?allUnderHierarchy=true&environments=kVMware&environments=kKubernetes"
       "&ids=1&ids=9007199254740993&includeLastRunAndStats=true&includeRpoSnapshots=false&isActive="
       "true"
       "&isDeleted=false&isLastRunSlaViolated=false&names=a&onlyReturnBasicSummary=true"
       "&onlyReturnDataMigrationJobs=false&policyIds=1%3A2%3A3&tenantIds=t1%2F&tenantIds=t2"},
      {"policies by a name",
       [&] {
         return ErrorOf(
             [&] { return c.policies->GetProtectionPolicies({.Names = {"Gold plus"}}); });
       },
       "/public/protectionPolicies?names=Gold+plus"},
      {"policies by every parameter",
       [&] {
         // The colons of a policy id are escaped, so "1:1:2" arrives as "1%3A1%3A2", and the two
         // vault ids become two pairs.
         return ErrorOf([&] {
           return c.policies->GetProtectionPolicies({
               .Ids = {"1:1:2"},
               .Names = {"Gold"},
               .Environments = {models::EnvironmentGetProtectionPoliciesEnum_kAgent},
               .VaultIds = {7, 8},
               .TenantIds = {"t"},
               .AllUnderHierarchy = false,
           });
         });
       },
       "/public/"
       "protectionPolicies?allUnderHierarchy=false&environments=kAgent&ids=1%3A1%3A2&names=Gold"
       "&tenantIds=t&vaultIds=7&vaultIds=8"},
      {"storage domains by a name",
       [&] {
         return ErrorOf([&] { return c.view_boxes->GetViewBoxes({.Names = {"Archive Domain"}}); });
       },
       "/public/viewBoxes?names=Archive+Domain"},
      {"storage domains by every parameter",
       [&] {
         // Numeric, text and boolean parameters mixed in one query, again sorted by name and not
         // by their order in the struct.
         return ErrorOf([&] {
           return c.view_boxes->GetViewBoxes({
               .TenantIds = {"t"},
               .AllUnderHierarchy = true,
               .Ids = {5},
               .Names = {"SD"},
               .ClusterPartitionIds = {3},
               .FetchStats = true,
               .FetchTimeSeriesSchema = false,
           });
         });
       },
       "/public/viewBoxes?allUnderHierarchy=true&clusterPartitionIds=3&fetchStats=true"
       "&fetchTimeSeriesSchema=false&ids=5&names=SD&tenantIds=t"},
      {"runs of one job",
       [&] { return ErrorOf([&] { return c.runs->GetProtectionRuns({.JobId = 12}); }); },
       "/public/protectionRuns?jobId=12"},
      {"runs of one job without error runs",
       [&] {
         return ErrorOf(
             [&] { return c.runs->GetProtectionRuns({.JobId = 12, .ExcludeErrorRuns = true}); });
       },
       "/public/protectionRuns?excludeErrorRuns=true&jobId=12"},
      {"runs by every parameter, 0 sent",
       [&] {
         // Presence decides, not value: a job id of 0 and an end time of -1 are both sent. Sorting
         // goes by character code, so startTimeUsecs comes before startedTimeUsecs, because "T"
         // has a lower code than "e".
         return ErrorOf([&] {
           return c.runs->GetProtectionRuns({
               .JobId = 0,
               .IncludeRpoSnapshots = false,
               .StartedTimeUsecs = 1583389800000000,
               .StartTimeUsecs = 1,
               .EndTimeUsecs = -1,
               .NumRuns = 10,
               .ExcludeTasks = true,
               .SourceId = 103,
               .RunTypes = {"kRegular", "kFull"},
               .ExcludeErrorRuns = false,
               .ExcludeNonRestoreableRuns = true,
           });
         });
       },
       "/public/"
       "protectionRuns?endTimeUsecs=-1&excludeErrorRuns=false&excludeNonRestoreableRuns=true"
       "&excludeTasks=true&includeRpoSnapshots=false&jobId=0&numRuns=10&runTypes=kRegular&runTypes="
       "kFull"
       "&sourceId=103&startTimeUsecs=1&startedTimeUsecs=1583389800000000"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    // Drops the previous case's request, so that the size check and got[0] refer to this case.
    server.ClearRequests();
    EXPECT_EQ(tc.call(), "");
    std::vector<RecordedRequest> got = server.requests();
    // Asserted, since the lines below index the first request. A second request, such as a retry,
    // would fail here too.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].target, kBase + tc.target);
    EXPECT_EQ(got[0].Header("Accept"), "application/json");
    // The same value is expected from all four controllers, as they share one authorized
    // configuration.
    EXPECT_EQ(got[0].Header("Authorization"), "T S");
    // A listing has no body, and so it must not announce a content type.
    EXPECT_FALSE(got[0].HasHeader("Content-Type"));
    EXPECT_EQ(got[0].body, "");
  }
}

TEST(JobOperationsTest, BodiesAndPathsAsSent) {
  HttpsServer server("127.0.12.2");
  // The "/run" test matches "/protectionJobs/run/12" but not "/protectionRuns/cancel/12", where
  // "Runs" has a capital letter and no slash before it. Cancelling therefore needs its own
  // condition.
  server.SetFallback([](const RecordedRequest& r) {
    // Answers that must not be read: a body that is no JSON at all.
    if (r.method == "DELETE" || r.path.find("/run") != std::string::npos ||
        r.path.find("/cancel/") != std::string::npos) {
      // 204 counts as success, being within 200..206. If the client tried to decode this text, the
      // call would return a decoder error and the case would fail.
      return Reply::Text("not json", 204);
    }
    // One answer serves both create and update; 201 is a success like 200.
    return Reply::Json(R"({"id":77,"name":"j","policyId":"p","viewBoxId":5})", 201);
  });
  ASSERT_TRUE(server.Start());
  Controllers c(server.ip());

  // The cases below capture these records by reference, so they are declared ahead of the table.
  models::ProtectionJobRequestBody job{.Name = "j", .PolicyId = "p", .ViewBoxId = 5};
  // An explicit false must be sent as such: leaving it out would produce {} and not tell the
  // cluster to keep the snapshots.
  models::DeleteProtectionJobParam keep{.DeleteSnapshots = false};
  // With no member set this becomes {}, which differs from the null sent when there is no record
  // at all.
  models::RunProtectionJobParam no_type;
  models::RunProtectionJobParam full{.RunType = models::RunTypeRunProtectionJobParamEnum_kFull};
  // 2^53 + 1 again, to show that a run id is written into the body digit by digit and not rounded
  // to 9007199254740992.
  models::CancelProtectionJobRunParam cancel{.JobRunId = 9007199254740993};

  struct Case {
    std::string name;
    std::function<std::string()> call;
    std::string method;
    std::string path;
    std::string body;
    bool accept;  // the answer is decoded
  };
  // Between them the rows cover three forms of a body: a filled record, an empty one as {} and an
  // absent one as null. Null appears only for delete and cancel, whose body is optional.
  const std::vector<Case> cases = {
      {"create", [&] { return ErrorOf([&] { return c.jobs->CreateProtectionJob(&job); }); }, "POST",
       "/public/protectionJobs", R"({"name":"j","policyId":"p","viewBoxId":5})", true},
      {"update puts the id in the path",
       [&] { return ErrorOf([&] { return c.jobs->UpdateProtectionJob(&job, 9007199254740993); }); },
       "PUT", "/public/protectionJobs/9007199254740993",
       R"({"name":"j","policyId":"p","viewBoxId":5})", true},
      {"delete keeping the snapshots sends false",
       [&] { return ErrorOf([&] { return c.jobs->DeleteProtectionJob(12, &keep); }); }, "DELETE",
       "/public/protectionJobs/12", R"({"deleteSnapshots":false})", false},
      {"delete without a body sends null",
       [&] { return ErrorOf([&] { return c.jobs->DeleteProtectionJob(12, nullptr); }); }, "DELETE",
       "/public/protectionJobs/12", "null", false},
      {"run without a run type",
       [&] { return ErrorOf([&] { return c.jobs->CreateRunProtectionJob(12, &no_type); }); },
       "POST", "/public/protectionJobs/run/12", "{}", false},
      {"run with a run type",
       [&] { return ErrorOf([&] { return c.jobs->CreateRunProtectionJob(12, &full); }); }, "POST",
       "/public/protectionJobs/run/12", R"({"runType":"kFull"})", false},
      {"cancel: the job in the path, the run in the body",
       [&] { return ErrorOf([&] { return c.runs->CreateCancelProtectionJobRun(12, &cancel); }); },
       "POST", "/public/protectionRuns/cancel/12", R"({"jobRunId":9007199254740993})", false},
      {"cancel without a body sends null",
       [&] { return ErrorOf([&] { return c.runs->CreateCancelProtectionJobRun(12, nullptr); }); },
       "POST", "/public/protectionRuns/cancel/12", "null", false},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    server.ClearRequests();
    EXPECT_EQ(tc.call(), "");
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, tc.method);
    EXPECT_EQ(got[0].target, kBase + tc.path);
    EXPECT_EQ(got[0].body, tc.body);
    // Holds for the null bodies too: they are sent as JSON text and carry the content type like
    // any other body.
    EXPECT_EQ(got[0].Header("Content-Type"), "application/json; charset=utf-8");
    // Accept goes with operations that decode an answer. Create and update send it; delete, run
    // and cancel do not.
    EXPECT_EQ(got[0].HasHeader("Accept"), tc.accept);
  }

  // The table saw only error texts, so the decoded job is checked here with a call of its own.
  // This also needs the fallback set above, which supplies the id 77.
  auto created = c.jobs->CreateProtectionJob(&job);
  ASSERT_TRUE(created.has_value()) << created.error().text();
  ASSERT_NE(*created, nullptr);
  EXPECT_EQ((*created)->Id, 77);
}

TEST(JobOperationsTest, RequiredBodiesAreRefusedBeforeSending) {
  // The server runs without handlers; it is there to count requests, not to answer them.
  HttpsServer server("127.0.12.3");
  ASSERT_TRUE(server.Start());
  Controllers c(server.ip());
  struct Case {
    std::string name;
    std::function<std::string()> call;
  };
  // Delete is left out because it accepts a null body.
  const std::vector<Case> cases = {
      {"create", [&] { return ErrorOf([&] { return c.jobs->CreateProtectionJob(nullptr); }); }},
      {"update", [&] { return ErrorOf([&] { return c.jobs->UpdateProtectionJob(nullptr, 1); }); }},
      {"run", [&] { return ErrorOf([&] { return c.jobs->CreateRunProtectionJob(1, nullptr); }); }},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    EXPECT_EQ(tc.call(), kMissingBody);
  }
  // The error text alone would not prove that nothing was sent, so the count covers all three
  // calls together.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(JobOperationsTest, ListAnswers) {
  HttpsServer server("127.0.12.4");
  ASSERT_TRUE(server.Start());
  Controllers c(server.ip());
  // Converted to a string first, because two character arrays cannot be joined with "+".
  const std::string runs_path = std::string(kBase) + "/public/protectionRuns";

  // A job without runs is an empty list, not an error, and so is null.
  for (const std::string body : {"[]", "null"}) {
    // Each call for the same method and path replaces the reply set before it, which the later
    // steps of this test also rely on.
    server.Handle("GET", runs_path, Reply::Json(body));
    auto runs = c.runs->GetProtectionRuns({.JobId = 1});
    ASSERT_TRUE(runs.has_value()) << body << ": " << runs.error().text();
    EXPECT_TRUE(runs->empty()) << body;
  }

  // Newest first, as the cluster lists them; unknown strings and a missing
  // status are told apart.
  server.Handle(
      "GET", runs_path,
      Reply::Json(
          R"([{"backupRun":{"jobRunId":3,"status":"kWaiting"}},)"
          R"({"backupRun":{"jobRunId":2}},{"backupRun":{"jobRunId":1,"status":"kSuccess"}}])"));
  auto runs = c.runs->GetProtectionRuns({.JobId = 1});
  ASSERT_TRUE(runs.has_value()) << runs.error().text();
  // Asserted, because the next lines index three elements.
  ASSERT_EQ(runs->size(), 3u);
  // "kWaiting" is not a status the decoder knows, so it falls back to kAccepted. Unset is left for
  // a run whose status is absent, as in the second one.
  EXPECT_EQ((*runs)[0].BackupRun->Status, models::StatusBackupRunEnum_kAccepted);
  EXPECT_EQ((*runs)[1].BackupRun->Status, models::StatusBackupRunEnum_Unset);
  EXPECT_EQ((*runs)[2].BackupRun->Status, models::StatusBackupRunEnum_kSuccess);

  // An answer that is no list is the decoder's error; a refused one an APIError.
  server.Handle("GET", std::string(kBase) + "/public/protectionJobs", Reply::Json(R"({"id":1})"));
  // The request carries "?names=x" and still reaches the handler, which is registered by path
  // without the query.
  auto not_a_list = c.jobs->GetProtectionJobs({.Names = {"x"}});
  ASSERT_FALSE(not_a_list.has_value());
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message is left open, being the decoder's own wording.
  EXPECT_EQ(not_a_list.error().text().rfind("json: ", 0), 0u) << not_a_list.error().text();

  server.Handle("GET", std::string(kBase) + "/public/viewBoxes",
                Reply::Json(R"({"message":"busy"})", 503));
  // 503 lies outside 200..206, so the body is not decoded as a list.
  auto refused = c.view_boxes->GetViewBoxes({});
  ASSERT_FALSE(refused.has_value());
  // The error text quotes the answer body unchanged and ends with a blank, which the comparison
  // includes.
  EXPECT_EQ(refused.error().text(), R"(Response status code: 503, Response: {"message":"busy"} )");
}

}  // namespace
}  // namespace protectionjobs
