// Policies, storage domains and protection jobs.
#include <gtest/gtest.h>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// Collects the "name" members in the order of the answer, so comparing the result with an expected
// list also checks the order. as_array throws on anything but an array, so an error body makes the
// test fail instead of passing for an empty list.
std::vector<std::string> NamesOf(const HttpResult& r) {
  std::vector<std::string> out;
  bjson::value all = r.Json();
  for (const bjson::value& v : all.as_array()) out.emplace_back(v.at("name").as_string());
  return out;
}

// A body that the server accepts as it stands. CreateUpdateDelete posts it twice and later sends
// it to a deleted job, so its name must stay different from the existing "Job A". It sets
// excludeSourceIds so that the update can show that member going away.
constexpr char kJobBody[] =
    R"({"environment":"kVMware","name":"Job B","parentSourceId":100,"policyId":"p-2",)"
    R"("sourceIds":[103],"excludeSourceIds":[104],"timezone":"Europe/Berlin","viewBoxId":201,)"
    R"("priority":"kHigh","qosType":"kBackupSSD","fullProtectionSlaTimeMins":120})";

// GoogleTest builds a new fixture for each test, so each one starts with its own harness.
// RefusedBodies relies on this: it needs "Job A" to exist, although the test before it deletes job
// 300.
class JobsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes GoogleTest skip the test body, so a start error shows up once
  // instead of as a series of failed requests.
  void SetUp() override { ASSERT_EQ(h_.start_error(), ""); }
  SimHarness h_{"127.0.0.54"};
};

// Runs list requests against the initial data, changing nothing. The rows fix several filter
// rules: names match by case ("gold" finds nothing), both "+" and "%20" stand for a blank, and a
// repeated key widens the result. An unknown id is no error: ids=300&ids=301 still gives "Job A",
// and ids=301 alone gives an empty list.
TEST_F(JobsTest, ListFilters) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* path;
    Names names;
  } cases[] = {
      {"/public/protectionPolicies", {"Gold", "Silver & Co"}},
      {"/public/protectionPolicies?names=Silver+%26+Co", {"Silver & Co"}},
      {"/public/protectionPolicies?names=gold", {}},
      {"/public/protectionPolicies?ids=p-1&ids=p-2", {"Gold", "Silver & Co"}},
      {"/public/viewBoxes?names=SD%202", {"SD 2"}},
      {"/public/viewBoxes?ids=200", {"SD-1"}},
      {"/public/viewBoxes?clusterPartitionIds=4", {"SD 2"}},
      {"/public/protectionJobs?names=Job+A", {"Job A"}},
      {"/public/protectionJobs?ids=300&ids=301", {"Job A"}},
      {"/public/protectionJobs?ids=301", {}},
      {"/public/protectionJobs?policyIds=p-2", {}},
      {"/public/protectionJobs?environments=kHyperV", {}},
      {"/public/protectionJobs?isDeleted=true", {}},
  };
  // The status check is fatal because NamesOf would throw on an error body. The trace adds the
  // path to a failure, which would otherwise not show the row it came from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpResult r = h_.Api("GET", c.path);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(NamesOf(r), c.names);
  }
  // An id that is not a number is refused, unlike an unknown number, which just matches nothing.
  EXPECT_EQ(h_.Api("GET", "/public/viewBoxes?ids=x").status, 400);
  bjson::value job =
      h_.Api("GET", "/public/protectionJobs?ids=300&includeLastRunAndStats=true").Json().at(0);
  // The last run has to be the one that started at kRun2Usecs, while the summary below counts two
  // successful runs.
  EXPECT_EQ(job.at("lastRun").at("backupRun").at("stats").at("startTimeUsecs"), kRun2Usecs);
  EXPECT_EQ(job.at("summaryStats").at("numSuccessfulRuns"), 2);
}

// Takes one job through its whole life. The steps build on each other: the id from the first
// answer forms the path for the update and the deletes, and the last checks need the job to be
// deleted already.
TEST_F(JobsTest, CreateUpdateDelete) {
  HttpResult r = h_.Api("POST", "/public/protectionJobs", kJobBody);
  ASSERT_EQ(r.status, 201) << r.body;
  bjson::object job = r.Json().as_object();
  int64_t id = job.at("id").as_int64();
  EXPECT_EQ(job.at("sourceIds"), bjson::array{103});
  EXPECT_EQ(job.at("uid").at("id"), id);
  EXPECT_EQ(job.at("isActive"), true);
  // The same body again clashes by its name, as the "duplicate name" row in RefusedBodies does.
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs", kJobBody).status, 409);

  std::string path = "/public/protectionJobs/" + std::to_string(id);
  // This body leaves out environment and excludeSourceIds on purpose. The checks after it show
  // that the two are treated differently: the environment keeps its value from the creation, while
  // the exclusion list is dropped.
  r = h_.Api(
      "PUT", path,
      R"({"name":"Job B2","parentSourceId":100,"policyId":"p-1","sourceIds":[102],"viewBoxId":200})");
  ASSERT_EQ(r.status, 200) << r.body;
  bjson::object updated =
      h_.Api("GET", "/public/protectionJobs?ids=" + std::to_string(id)).Json().at(0).as_object();
  EXPECT_EQ(updated.at("name"), "Job B2");
  EXPECT_EQ(updated.at("policyId"), "p-1");
  EXPECT_EQ(updated.at("environment"), "kVMware");
  EXPECT_FALSE(updated.contains("excludeSourceIds"));

  EXPECT_EQ(h_.Api("DELETE", path, R"({"deleteSnapshots":false})").status, 204);
  EXPECT_EQ(
      h_.Api("GET", "/public/protectionJobs?ids=" + std::to_string(id)).Json().as_array().size(),
      0u);
  // A deleted job leaves the plain list but stays visible under isDeleted=true, with its updated
  // name. The exact match with one name works because no job is deleted at the start, as
  // ListFilters shows.
  EXPECT_EQ(NamesOf(h_.Api("GET", "/public/protectionJobs?isDeleted=true")),
            std::vector<std::string>{"Job B2"});
  // Although still listed as deleted, the job can be neither deleted again nor updated; both give
  // 404.
  EXPECT_EQ(h_.Api("DELETE", path, R"({"deleteSnapshots":false})").status, 404);
  EXPECT_EQ(h_.Api("PUT", path, kJobBody).status, 404);
}

// Compares the two values of deleteSnapshots. With false, the three restore objects of job 300 can
// still be found after the job is gone; with true, they vanish together with its runs.
TEST_F(JobsTest, DeletingSnapshotsRemovesThemFromSearch) {
  // Sends a new request at each call, so the counts before and after the delete are both fresh.
  auto count = [&] {
    return h_.Api("GET", "/public/restore/objects?jobIds=300").Json().at("totalCount").as_int64();
  };
  EXPECT_EQ(count(), 3);
  ASSERT_EQ(h_.Api("DELETE", "/public/protectionJobs/300", R"({"deleteSnapshots":false})").status,
            204);
  EXPECT_EQ(count(), 3);
  // A job can be deleted only once, so the second case needs a harness where job 300 still exists.
  // It uses another loopback address because h_ is still alive.
  SimHarness other("127.0.0.64");
  ASSERT_EQ(other.Api("DELETE", "/public/protectionJobs/300", R"({"deleteSnapshots":true})").status,
            204);
  EXPECT_EQ(other.Api("GET", "/public/restore/objects?jobIds=300").Json().at("totalCount"), 0);
  EXPECT_EQ(other.Api("GET", "/public/protectionRuns?jobId=300").Json().as_array().size(), 0u);
}

// Each row but the last spoils a single member of an otherwise complete body, so the expected
// status can be traced to that member. The duplicate name is a conflict, 409; the other rows
// expect 400.
TEST_F(JobsTest, RefusedBodies) {
  struct Case {
    const char* name;
    const char* body;
    long status;
  } cases[] = {
      {"no name",
       R"({"environment":"kVMware","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"viewBoxId":200})",
       400},
      {"unknown policy",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-9","sourceIds":[103],"viewBoxId":200})",
       400},
      {"unknown view box",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"viewBoxId":9})",
       400},
      {"viewBoxId as text",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"viewBoxId":"200"})",
       400},
      {"no environment",
       R"({"name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"viewBoxId":200})",
       400},
      {"unknown source",
       R"({"environment":"kVMware","name":"n","parentSourceId":7,"policyId":"p-1","sourceIds":[103],"viewBoxId":200})",
       400},
      {"object of no source",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[999],"viewBoxId":200})",
       400},
      {"no objects",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[],"viewBoxId":200})",
       400},
      {"bad priority",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","priority":"Medium","sourceIds":[103],"viewBoxId":200})",
       400},
      {"bad qos",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","qosType":"kbackuphdd","sourceIds":[103],"viewBoxId":200})",
       400},
      {"bad timezone",
       R"({"environment":"kVMware","name":"n","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"timezone":"Mars/Base","viewBoxId":200})",
       400},
      {"duplicate name",
       R"({"environment":"kVMware","name":"Job A","parentSourceId":100,"policyId":"p-1","sourceIds":[103],"viewBoxId":200})",
       409},
      {"not an object", "[1]", 400},
  };
  // The check is not fatal, so one wrong row does not hide the results of those after it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = h_.Api("POST", "/public/protectionJobs", c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
  }
  // Job 300 is "Job A" itself, so sending its own name is no duplicate, and these updates must
  // give 400 rather than 409.
  EXPECT_EQ(
      h_.Api(
            "PUT", "/public/protectionJobs/300",
            R"({"environment":"kHyperV","name":"Job A","policyId":"p-1","sourceIds":[103],"viewBoxId":200})")
          .status,
      400);
  EXPECT_EQ(
      h_.Api(
            "PUT", "/public/protectionJobs/300",
            R"({"name":"Job A","parentSourceId":5,"policyId":"p-1","sourceIds":[103],"viewBoxId":200})")
          .status,
      400);
  // Source 100 is the parent that the job bodies above refer to; deleting it is expected to end in
  // a conflict.
  EXPECT_EQ(h_.Api("DELETE", "/public/protectionSources/100").status, 409);
}

}  // namespace
}  // namespace simulator::testkit
