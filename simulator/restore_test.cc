// Snapshot search and recover tasks with their progress and cancellation.
#include <gtest/gtest.h>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// Builds a recover request for one run of job 300. The extra text lands right behind the run id,
// inside the object, so it has to start with a comma, as in ,"protectionSourceId":103. The name is
// inserted without escaping and must not contain quotes.
std::string RecoverBody(const std::string& name, int64_t run_id, const std::string& extra = "") {
  return R"({"name":")" + name + R"(","objects":[{"jobId":300,"jobRunId":)" +
         std::to_string(run_id) + extra + R"(}],"type":"kRecoverVMs"})";
}

class RestoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(h_.start_error(), "");
    bjson::array runs = h_.Api("GET", "/public/protectionRuns?jobId=300").Json().as_array();
    newest_run_ = runs.at(0).at("backupRun").at("jobRunId").as_int64();
  }
  SimHarness h_{"127.0.0.56"};
  int64_t newest_run_ = 0;
};

TEST_F(RestoreTest, SearchObjects) {
  struct Case {
    std::string query;
    std::vector<std::string> names;
    size_t versions;  // of the first result
  } cases[] = {
      {"?search=vm-alpha&jobIds=300", {"vm-alpha"}, 2},
      {"?search=VM-A", {"vm-alpha"}, 2},
      {"?search=vm-", {"vm-alpha", "vm-beta", "vm-gamma"}, 2},
      {"?search=vm-&startIndex=1&pageCount=1", {"vm-beta"}, 2},
      {"?search=vm-alpha&jobIds=301", {}, 0},
      {"?search=vm-alpha&startTimeUsecs=" + std::to_string(kRun2Usecs), {"vm-alpha"}, 1},
      {"?search=vm-alpha&registeredSourceIds=100&viewBoxIds=200", {"vm-alpha"}, 2},
      {"?search=vm-alpha&viewBoxIds=201", {}, 0},
      {"?search=vm-alpha&environments=kHyperV", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    HttpResult r = h_.Api("GET", "/public/restore/objects" + c.query);
    ASSERT_EQ(r.status, 200) << r.body;
    bjson::value answer = r.Json();
    const bjson::array& infos = answer.at("objectSnapshotInfo").as_array();
    std::vector<std::string> names;
    for (const bjson::value& i : infos) names.emplace_back(i.at("objectName").as_string());
    EXPECT_EQ(names, c.names);
    if (!infos.empty()) {
      EXPECT_EQ(infos[0].at("versions").as_array().size(), c.versions);
    }
  }
  bjson::value info =
      h_.Api("GET", "/public/restore/objects?search=vm-beta").Json().at("objectSnapshotInfo").at(0);
  EXPECT_EQ(info.at("snapshottedSource").at("id"), 104);
  EXPECT_EQ(info.at("jobId"), 300);
  // Newest first: the first version is the run of 2020-03-06.
  EXPECT_EQ(info.at("versions").at(0).at("startedTimeUsecs"), kRun2Usecs);
  EXPECT_EQ(info.at("versions").at(1).at("isFullBackup"), true);
}

TEST_F(RestoreTest, TaskEndsAsConfigured) {
  struct Case {
    const char* outcome;
    std::vector<std::string> seen;
    bool error;
  } cases[] = {
      {"kFinished", {"kInProgress", "kInProgress", "kFinished", "kFinished"}, false},
      {"kFinishedWithError", {"kInProgress", "kInProgress", "kFinished"}, true},
      {"kCancelled", {"kInProgress", "kInProgress", "kCancelled"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    h_.Settings(std::string(R"({"restoreOutcome":")") + c.outcome + "\"}");
    HttpResult r = h_.Api(
        "POST", "/public/restore/recover",
        RecoverBody(std::string("r-") + c.outcome, newest_run_, R"(,"protectionSourceId":103)"));
    ASSERT_EQ(r.status, 201) << r.body;
    EXPECT_EQ(r.Json().at("status"), "kReadyToSchedule");
    std::string path = "/public/restore/tasks/" + std::to_string(r.Json().at("id").as_int64());
    std::vector<std::string> seen;
    bjson::value last;
    for (size_t i = 0; i < c.seen.size(); ++i) {
      last = h_.Api("GET", path).Json();
      seen.emplace_back(last.at("status").as_string());
    }
    EXPECT_EQ(seen, c.seen);
    EXPECT_EQ(last.as_object().contains("error"), c.error);
  }
  bjson::array listed =
      h_.Api("GET", "/public/restore/tasks?taskTypes=kRecoverVMs&environment=kVMware")
          .Json()
          .as_array();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].at("name"), "r-kFinished");
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks?environment=kHyperV").Json().as_array().size(),
            0u);
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks?taskTypes=kCloneVMs").Json().as_array().size(),
            0u);
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks?pageCount=1").Json().as_array().size(), 1u);
}

TEST_F(RestoreTest, CancelTask) {
  // Five queries in progress keep the task from finishing by itself during the test. After the
  // cancel request one more query still shows kInProgress, and the next shows kCancelled.
  h_.Settings(R"({"restoreQueries":5,"restoreCancelQueries":1})");
  HttpResult r = h_.Api("POST", "/public/restore/recover", RecoverBody("to-cancel", newest_run_));
  ASSERT_EQ(r.status, 201) << r.body;
  std::string id = std::to_string(r.Json().at("id").as_int64());
  // The request names no single object, so the task covers all three machines of the run.
  EXPECT_EQ(r.Json().at("restoreObjectState").as_array().size(), 3u);
  EXPECT_EQ(h_.Api("PUT", "/public/restore/tasks/cancel/" + id).status, 204);
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks/" + id).Json().at("status"), "kInProgress");
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks/" + id).Json().at("status"), "kCancelled");
  // The task has already ended by now, so cancelling it again is a 400, while an id that was never
  // given out is a 404.
  EXPECT_EQ(h_.Api("PUT", "/public/restore/tasks/cancel/" + id).status, 400);
  EXPECT_EQ(h_.Api("PUT", "/public/restore/tasks/cancel/999999").status, 404);
  EXPECT_EQ(h_.Api("GET", "/public/restore/tasks/999999").status, 404);
}

TEST_F(RestoreTest, RefusedRecoverRequests) {
  // RecoverBody always writes a numeric jobId and the type kRecoverVMs, so the cases that vary
  // those are put together by hand and need the id as text.
  std::string run = std::to_string(newest_run_);
  // Each body departs from an accepted request in one point, so a 400 can be traced to that point.
  // An unknown run is a 400 as well, not a 404, because it is part of the body and not of the
  // path.
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"empty name", RecoverBody("", newest_run_)},
      {"unknown run", RecoverBody("x", 1)},
      {"start time of another run", RecoverBody("x", newest_run_, R"(,"startedTimeUsecs":5)")},
      {"object not in the run", RecoverBody("x", newest_run_, R"(,"protectionSourceId":102)")},
      {"no objects", R"({"name":"x","objects":[],"type":"kRecoverVMs"})"},
      {"mount type", R"({"name":"x","objects":[{"jobId":300,"jobRunId":)" + run +
                         R"(}],"type":"kMountVolumes"})"},
      {"no type", R"({"name":"x","objects":[{"jobId":300,"jobRunId":)" + run + R"(}]})"},
      {"jobId as text", R"({"name":"x","objects":[{"jobId":"300","jobRunId":)" + run +
                            R"(}],"type":"kRecoverVMs"})"},
      {"prefix not text", R"({"name":"x","objects":[{"jobId":300,"jobRunId":)" + run +
                              R"(}],"type":"kRecoverVMs","vmwareParameters":{"prefix":1}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = h_.Api("POST", "/public/restore/recover", c.body);
    EXPECT_EQ(r.status, 400) << r.body;
  }
}

}  // namespace
}  // namespace simulator::testkit
