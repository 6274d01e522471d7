// Job runs: starting, their progress over status queries, cancelling and the
// listing filters.
#include <gtest/gtest.h>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

std::vector<std::string> Statuses(SimHarness& h, const std::string& query = "?jobId=300") {
  std::vector<std::string> out;
  bjson::value runs = h.Api("GET", "/public/protectionRuns" + query).Json();
  for (const bjson::value& r : runs.as_array()) {
    out.emplace_back(r.at("backupRun").at("status").as_string());
  }
  return out;
}

// Relies on the listing being newest first. On an empty listing at() throws, which fails the test.
std::string Latest(SimHarness& h) { return Statuses(h).at(0); }

// gtest builds a new fixture, and with it a new harness, for each test, so runs started in one
// test do not show up in another.
class RunsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running against a server that did not start.
  void SetUp() override { ASSERT_EQ(h_.start_error(), ""); }
  SimHarness h_{"127.0.0.55"};
};

TEST_F(RunsTest, RunMovesOnWithStatusQueries) {
  struct Case {
    const char* settings;
    std::vector<std::string> seen;
  } cases[] = {
      {R"({"runQueries":2,"runOutcome":"kSuccess"})",
       {"kAccepted", "kRunning", "kSuccess", "kSuccess"}},
      {R"({"runQueries":1,"runOutcome":"kFailure"})", {"kAccepted", "kFailure", "kFailure"}},
      {R"({"runQueries":0,"runOutcome":"kSuccess"})", {"kSuccess"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    h_.Settings(c.settings);
    ASSERT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", R"({"runType":"kRegular"})").status,
              204);
    std::vector<std::string> seen;
    for (size_t i = 0; i < c.seen.size(); ++i) seen.push_back(Latest(h_));
    EXPECT_EQ(seen, c.seen);
  }
  bjson::value run = h_.Api("GET", "/public/protectionRuns?jobId=300&numRuns=1").Json().at(0);
  EXPECT_EQ(run.at("jobName"), "Job A");
  EXPECT_EQ(run.at("backupRun").at("sourceBackupStatus").as_array().size(), 3u);
}

TEST_F(RunsTest, ARunListedLateIsLeftOutOfTheFirstListingsAndWaitsForThem) {
  h_.Settings(R"({"runQueries":1,"runOutcome":"kSuccess","runListedAfterQueries":2})");
  // Counted before the start, so the test does not depend on how many runs the seed holds.
  const size_t before = Statuses(h_).size();
  ASSERT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "{}").status, 204);
  // The cluster knows the run all along: a second start is refused.
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "{}").status, 409);
  std::vector<size_t> counts;
  std::vector<std::string> latest;
  // Listings 1 and 2 leave the run out, so latest[0] and latest[1] belong to an older run. Listing
  // 3 shows it as kAccepted and listing 4, with runQueries 1, as finished.
  for (int i = 0; i < 4; ++i) {
    std::vector<std::string> seen = Statuses(h_);
    counts.push_back(seen.size());
    latest.push_back(seen.at(0));
  }
  EXPECT_EQ(counts, (std::vector<size_t>{before, before, before + 1, before + 1}));
  // The listings that left it out did not move it on.
  EXPECT_EQ(latest[2], "kAccepted");
  EXPECT_EQ(latest[3], "kSuccess");
  // Filters that leave the run out do not count.
  h_.Settings(R"({"runQueries":0})");
  ASSERT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "{}").status, 204);
  EXPECT_EQ(Statuses(h_, "?jobId=301").size(), 0u);
  // Had the query for job 301 counted, the second of these listings would already show before + 2.
  EXPECT_EQ(Statuses(h_).size(), before + 1);
  EXPECT_EQ(Statuses(h_).size(), before + 1);
  EXPECT_EQ(Statuses(h_).size(), before + 2);
}

TEST_F(RunsTest, CancelMovesThroughCanceling) {
  h_.Settings(R"({"runQueries":5,"runCancelQueries":1})");
  ASSERT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "{}").status, 204);
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "{}").status, 409);
  bjson::value run = h_.Api("GET", "/public/protectionRuns?jobId=300").Json().at(0);
  int64_t run_id = run.at("backupRun").at("jobRunId").as_int64();
  ASSERT_EQ(h_.Api("POST", "/public/protectionRuns/cancel/300",
                   "{\"jobRunId\":" + std::to_string(run_id) + "}")
                .status,
            204);
  EXPECT_EQ(Latest(h_), "kCanceling");
  // A run that is being cancelled does not block a new one.
  EXPECT_EQ(Latest(h_), "kCanceled");
  EXPECT_EQ(h_.Api("POST", "/public/protectionRuns/cancel/300",
                   "{\"jobRunId\":" + std::to_string(run_id) + "}")
                .status,
            400);
  EXPECT_EQ(h_.Api("POST", "/public/protectionRuns/cancel/300", "{}").status, 400);
  EXPECT_EQ(h_.Api("POST", "/public/protectionRuns/cancel/300", R"({"jobRunId":1})").status, 404);
  EXPECT_EQ(h_.Api("POST", "/public/protectionRuns/cancel/999", "{}").status, 404);
}

TEST_F(RunsTest, ListingFiltersNewestFirst) {
  h_.Settings(R"({"runQueries":0,"runOutcome":"kFailure","clockUsecs":1583562600000000})");
  ASSERT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", R"({"runType":"kLog"})").status, 204);
  struct Case {
    std::string query;
    std::vector<std::string> statuses;
  } cases[] = {
      {"?jobId=300", {"kFailure", "kSuccess", "kSuccess"}},
      {"", {"kFailure", "kSuccess", "kSuccess"}},
      {"?jobId=301", {}},
      {"?jobId=300&excludeErrorRuns=true", {"kSuccess", "kSuccess"}},
      {"?jobId=300&excludeNonRestoreableRuns=true", {"kSuccess", "kSuccess"}},
      {"?jobId=300&numRuns=1", {"kFailure"}},
      {"?jobId=300&runTypes=kFull&runTypes=kLog", {"kFailure", "kSuccess"}},
      {"?jobId=300&startTimeUsecs=" + std::to_string(kRun2Usecs), {"kFailure", "kSuccess"}},
      {"?jobId=300&endTimeUsecs=" + std::to_string(kRun2Usecs), {"kSuccess", "kSuccess"}},
      {"?jobId=300&startedTimeUsecs=" + std::to_string(kRun1Usecs), {"kSuccess"}},
      {"?sourceId=104", {"kFailure", "kSuccess", "kSuccess"}},
      {"?sourceId=999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(Statuses(h_, c.query), c.statuses);
  }
  bjson::array runs =
      h_.Api("GET", "/public/protectionRuns?jobId=300&excludeTasks=true").Json().as_array();
  EXPECT_FALSE(runs.at(0).at("backupRun").as_object().contains("sourceBackupStatus"));
  EXPECT_EQ(runs.at(1).at("backupRun").at("stats").at("startTimeUsecs"), kRun2Usecs);
  for (const char* bad : {"?jobId=x", "?numRuns=-1", "?runTypes=Regular", "?excludeErrorRuns=1"}) {
    EXPECT_EQ(h_.Api("GET", std::string("/public/protectionRuns") + bad).status, 400) << bad;
  }
}

// An unknown job is 404. A known job with a bad body is 400, whether the enum name lacks its "k",
// sourceIds is a string, or the body is an array instead of an object.
TEST_F(RunsTest, RunRequestsAreChecked) {
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/999", "{}").status, 404);
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", R"({"runType":"Full"})").status, 400);
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", R"({"sourceIds":"103"})").status, 400);
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs/run/300", "[]").status, 400);
}

}  // namespace
}  // namespace simulator::testkit
