// The restore task operations against a loopback HTTPS server
// (127.0.15.1-127.0.15.9): what each sends and how its answer decodes.
#include "restoretasks/restoretasks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "managementsdk/testkit/test_config.h"
#include "tests/support/https_server.h"

namespace restoretasks {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// The operation paths in kTypedOperations begin at /public, so each handler puts this prefix in
// front to match the path that is really requested. A request whose path has no handler is
// answered 404, as the last test shows.
constexpr char kBase[] = "/quarnservices/api/v1";

// Builds the controller on a configuration that points at the test server and already holds a
// token, since the operations fail without one before sending.
std::shared_ptr<RESTORETASKS> Controller(const HttpsServer& server) {
  return NewRESTORETASKS(managementsdk::testkit::AuthorizedConfigFor(server.ip()));
}

TEST(RestoreTasksTest, GetRestoreTasksAlwaysSendsTheEnvironment) {
  HttpsServer server("127.0.15.1");
  // The one answer serves every case below, and its three tasks cover a known status, an unknown
  // one and an absent one.
  server.Handle("GET", std::string(kBase) + "/public/restore/tasks",
                Reply::Json(R"([{"id":7,"name":"r1","status":"kFinished","error":{"errorCode":3}},)"
                            R"({"id":8,"status":"kSomethingNew"},{"id":9}])"));
  ASSERT_TRUE(server.Start());
  auto tasks = Controller(server);

  struct Case {
    const char* name;
    GetRestoreTasksParams params;
    std::vector<std::pair<std::string, std::string>> query;
  };
  // The expected pairs are written in sorted order, by name and then by value, because the loop
  // sorts the recorded ones before comparing. PageCount = 0 is a member that is present, so it
  // goes out as pageCount=0, while the absent times produce no pair. TaskIds {1, 2} becomes two
  // pairs with the same name, not one joined value.
  const std::vector<Case> cases = {
      {"task types and environment",
       {.TaskTypes = {"kRecoverVMs"},
        .Environment = models::EnvironmentGetRestoreTasksEnum_kVMware},
       {{"environment", "kVMware"}, {"taskTypes", "kRecoverVMs"}}},
      {"environment left at 0", {}, {{"environment", "kVMware"}}},
      {"another environment",
       {.Environment = models::EnvironmentGetRestoreTasksEnum_kHyperV},
       {{"environment", "kHyperV"}}},
      {"every list element is a pair",
       {.TaskIds = {1, 2}, .PageCount = 0},
       {{"environment", "kVMware"}, {"pageCount", "0"}, {"taskIds", "1"}, {"taskIds", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server lives through all the cases, so without this the second case would find two
    // recorded requests and fail the size check below.
    server.ClearRequests();
    auto got = tasks->GetRestoreTasks(c.params);
    ASSERT_TRUE(got.has_value()) << got.error().text();
    std::vector<RecordedRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    std::vector<std::pair<std::string, std::string>> query = sent[0].query_params;
    std::sort(query.begin(), query.end());
    EXPECT_EQ(query, c.query);
    EXPECT_EQ(sent[0].Header("accept"), "application/json");

    ASSERT_EQ(got->size(), 3u);
    EXPECT_EQ((*got)[0].Id, 7);
    EXPECT_EQ((*got)[0].Name, "r1");
    EXPECT_EQ((*got)[0].Status, models::StatusRestoreTaskEnum_kFinished);
    EXPECT_TRUE((*got)[0].Error.has_value());
    EXPECT_EQ((*got)[1].Name, "");
    EXPECT_EQ((*got)[1].Status,
              models::StatusRestoreTaskEnum_kReadyToSchedule);  // unknown text reads as the first
    EXPECT_FALSE((*got)[1].Error.has_value());
    // A status that is absent stays Unset, which keeps it apart from an unknown text.
    EXPECT_EQ((*got)[2].Status, models::StatusRestoreTaskEnum_Unset);
  }
}

TEST(RestoreTasksTest, SearchObjectsSendsOnlyWhatIsSetAndDecodesTheSnapshots) {
  HttpsServer server("127.0.15.2");
  // The source id 9007199254740993 is 2^53 + 1, which a double cannot hold: it would round to
  // 9007199254740992. The check on Id therefore fails if the decoder ever takes integers through
  // floating point.
  server.Handle(
      "GET", std::string(kBase) + "/public/restore/objects",
      Reply::Json(
          R"({"objectSnapshotInfo":[{"objectName":"web 01","jobUid":{"id":5},)"
          R"("snapshottedSource":{"id":9007199254740993,"name":"web 01","environment":"kVMware"},)"
          R"("versions":[{"jobRunId":41,"startedTimeUsecs":1583389800000000},{"jobRunId":40}]}],)"
          R"("totalCount":1})"));
  ASSERT_TRUE(server.Start());

  // The search text holds a space, an ampersand and an equals sign, which would break the query
  // unless they are escaped. Unescaped, it would split into search=web 01 and a separate pair x=y.
  auto found = Controller(server)->SearchObjects({.Search = "web 01&x=y", .JobIds = {12}});
  ASSERT_TRUE(found.has_value()) << found.error().text();
  std::vector<RecordedRequest> sent = server.requests();
  ASSERT_EQ(sent.size(), 1u);
  // Nothing is sorted here, so the recorded order counts too: jobIds has to come before search.
  EXPECT_THAT(sent[0].query_params,
              ElementsAre(Pair("jobIds", "12"), Pair("search", "web 01&x=y")));
  // These two look at the query as it was sent, before decoding, to show that the special
  // characters travelled in escaped form.
  EXPECT_EQ(sent[0].query.find(' '), std::string::npos) << sent[0].query;
  EXPECT_EQ(sent[0].query.find("&x=y"), std::string::npos) << sent[0].query;

  ASSERT_NE(*found, nullptr);
  ASSERT_EQ((*found)->ObjectSnapshotInfo.size(), 1u);
  const models::ObjectSnapshotInfo& info = (*found)->ObjectSnapshotInfo[0];
  EXPECT_EQ(info.ObjectName, "web 01");
  ASSERT_TRUE(info.SnapshottedSource.has_value());
  EXPECT_EQ(info.SnapshottedSource->Id, int64_t{9007199254740993});
  ASSERT_EQ(info.Versions.size(), 2u);
  EXPECT_EQ(info.Versions[0].JobRunId, 41);
  EXPECT_EQ(info.Versions[0].StartedTimeUsecs, int64_t{1583389800000000});
  // The second version has no startedTimeUsecs, and the member must stay empty rather than read as
  // 0.
  EXPECT_FALSE(info.Versions[1].StartedTimeUsecs.has_value());
  EXPECT_EQ((*found)->TotalCount, 1);
}

TEST(RestoreTasksTest, CreateRecoverTaskSendsNameAndTypeAlwaysAndRefusesNoBody) {
  HttpsServer server("127.0.15.3");
  // Answering 201 rather than 200 shows that creation accepts another status from the 200..206
  // range.
  server.Handle("POST", std::string(kBase) + "/public/restore/recover",
                Reply::Json(R"({"id":77,"name":"r1","status":"kReadyToSchedule"})", 201));
  ASSERT_TRUE(server.Start());
  auto tasks = Controller(server);

  auto refused = tasks->CreateRecoverTask(nullptr);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "The parameter 'body' is a required parameter and cannot be nil.");
  // The null body is caught before anything goes out, so the server must have seen no request.
  EXPECT_EQ(server.request_count(), 0u);

  struct Case {
    const char* name;
    models::RecoverTaskRequest body;
    std::string json;
  };
  // Bodies are compared as exact text, so key order and spacing matter as well as the values. The
  // empty request still sends an empty name and the type kRecoverVMs, but no objects key. Present
  // and empty differs from absent: empty VmwareParameters are sent as {}, and a Suffix of "" is
  // sent, while an unset ProtectionSourceId leaves its key out.
  const std::vector<Case> cases = {
      {"empty request", {}, R"({"name":"","type":"kRecoverVMs"})"},
      {"a whole run with empty VMware parameters",
       {.Name = "r1",
        .Objects = {{.JobId = 12, .JobRunId = 41, .StartedTimeUsecs = 1583389800000000}},
        .Type = models::TypeRecoverTaskRequestEnum_kRecoverVMs,
        .VmwareParameters = models::VmwareRestoreParameters{}},
       R"({"name":"r1","objects":[{"jobId":12,"jobRunId":41,"startedTimeUsecs":1583389800000000}],)"
       R"("type":"kRecoverVMs","vmwareParameters":{}})"},
      {"a named VM with prefix and empty suffix",
       {.Name = "r2",
        .Objects =
            {{.JobId = 12, .JobRunId = 41, .ProtectionSourceId = 1003, .StartedTimeUsecs = 5}},
        .Type = models::TypeRecoverTaskRequestEnum_kMountVolumes,
        .VmwareParameters = models::VmwareRestoreParameters{.Prefix = "restored-", .Suffix = ""}},
       R"({"name":"r2","objects":[{"jobId":12,"jobRunId":41,"protectionSourceId":1003,"startedTimeUsecs":5}],)"
       R"("type":"kMountVolumes","vmwareParameters":{"prefix":"restored-","suffix":""}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    auto created = tasks->CreateRecoverTask(&c.body);
    ASSERT_TRUE(created.has_value()) << created.error().text();
    ASSERT_NE(*created, nullptr);
    EXPECT_EQ((*created)->Id, 77);
    std::vector<RecordedRequest> sent = server.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, c.json);
    EXPECT_EQ(sent[0].Header("content-type"), "application/json; charset=utf-8");
  }
}

TEST(RestoreTasksTest, TaskByIdAndCancelPutTheIdInThePathAndCancelSendsNoBody) {
  HttpsServer server("127.0.15.4");
  // The handlers are registered under the full id, so an id altered on its way into the path would
  // miss them and get a 404.
  server.Handle("GET", std::string(kBase) + "/public/restore/tasks/9007199254740993",
                Reply::Json(R"({"id":9007199254740993,"status":"kCancelled"})"));
  server.Handle("PUT", std::string(kBase) + "/public/restore/tasks/cancel/9007199254740993",
                Reply::Status(204));
  ASSERT_TRUE(server.Start());
  auto tasks = Controller(server);

  auto task = tasks->GetRestoreTaskById(9007199254740993);
  ASSERT_TRUE(task.has_value()) << task.error().text();
  ASSERT_NE(*task, nullptr);
  EXPECT_EQ((*task)->Status, models::StatusRestoreTaskEnum_kCancelled);

  auto cancelled = tasks->UpdateCancelRestoreTask(9007199254740993);
  ASSERT_TRUE(cancelled.has_value()) << cancelled.error().text();
  std::vector<RecordedRequest> sent = server.requests();
  // The requests are not cleared between the two calls, so sent[0] is the look-up and sent[1] the
  // cancellation.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].method, "PUT");
  EXPECT_EQ(sent[1].body, "");
  EXPECT_FALSE(sent[1].HasHeader("content-type"));
  EXPECT_FALSE(sent[1].HasHeader("accept"));
  EXPECT_EQ(sent[1].Header("authorization"), "T S");

  // No handler exists for id 5, so the server answers 404. That is outside 200..206 and must come
  // back as an error whose text begins with the status code.
  auto missing = tasks->UpdateCancelRestoreTask(5);
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error().text(), ::testing::StartsWith("Response status code: 404"));
}

}  // namespace
}  // namespace restoretasks
