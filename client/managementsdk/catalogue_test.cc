// The catalogue table: path templates as the cluster receives them, the
// required path parameters, and the path rule every line is held to
// (loopback address 127.0.16.10).
#include "managementsdk/catalogue.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "managementsdk/managementsdk.h"
#include "managementsdk/testkit/test_config.h"
#include "tests/support/https_server.h"

namespace managementsdk {
namespace {

using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// A miss is recorded as a non-fatal failure, so the calling test runs on. The first entry is
// returned only to give the reference something valid to bind to; whatever the caller then checks
// concerns the wrong operation.
const CatalogueOperation& Find(std::string_view controller, std::string_view name) {
  for (const CatalogueOperation& op : CatalogueOperations()) {
    if (op.controller == controller && op.name == name) return op;
  }
  ADD_FAILURE() << controller << "." << name << " is not in the catalogue";
  return CatalogueOperations().front();
}

TEST(CatalogueTest, PathTemplatesAsTheClusterReceivesThem) {
  HttpsServer server("127.0.16.10");
  server.SetFallback([](const RecordedRequest&) { return Reply::Json("{}"); });
  ASSERT_TRUE(server.Start());
  TRELVANEMANAGEMENTSDK_IMPL client(testkit::AuthorizedConfigFor(server.ip()));

  struct Case {
    std::string controller;
    std::string name;
    operation::RawCall call;
    std::string want;  // target after the base URI
  };
  const std::vector<Case> cases = {
      {"ACTIVEDIRECTORY",
       "UpdateActiveDirectoryIdMapping",
       {.path = {{"name", "corp.example.com"}}},
       "/public/activeDirectory/corp.example.com/idMappingInfo"},
      {"VIEWS",
       "GetFileLockStatusById",
       {.path = {{"id", int64_t{42}}}, .query = {{"paths", apihelper::List{{{"/a b", "/c"}}}}}},
       "/public/views/id/42/fileLocks?paths=%2Fa+b&paths=%2Fc"},
      {"LDAPPROVIDER",
       "GetLdapProviderStatus",
       {.path = {{"id", std::numeric_limits<int64_t>::max()}}},
       "/public/ldapProvider/9223372036854775807/status"},
      {"VIEWS",
       "CreateRenameView",
       {.path = {{"name", apihelper::Value::RefTo(std::string("a b/c"))}}},
       "/public/views/rename/a+b%2Fc"},
      {"STATICROUTE",
       "UpdateStaticRoute",
       {.path = {{"ip", "10.0.0.1"}}},
       "/public/staticRoutes/10.0.0.1"},
      {"ALERTS",
       "DeleteNotificationRule",
       {.path = {{"ruleId", int64_t{0}}, {"id", int64_t{9}}}},
       "/public/alertNotificationRules/0"},
      {"CLUSTERS", "RemoveNode", {.path = {{"id", int64_t{-3}}}}, "/public/clusters/nodes/-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controller + "." + c.name);
    server.ClearRequests();
    apihelper::Result<std::string> answer = Find(c.controller, c.name).invoke(client, c.call);
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].target, "/quarnservices/api/v1" + c.want);
  }
}

TEST(CatalogueTest, AMissingOrEmptyPathParameterIsRefusedBeforeAnythingElse) {
  HttpsServer server("127.0.16.11");
  ASSERT_TRUE(server.Start());
  const CatalogueOperation& op = Find("ALERTS", "GetAlertById");
  const std::string want = "The parameter 'id' is a required parameter and cannot be nil.";

  struct Case {
    std::string name;
    operation::RawCall call;
    bool token;
  };
  const std::vector<Case> cases = {
      {"absent", {}, true},
      {"under another name", {.path = {{"ID", int64_t{1}}}}, true},
      {"none", {.path = {{"id", apihelper::Value()}}}, true},
      {"reference to nothing", {.path = {{"id", apihelper::Value::NilRef()}}}, true},
      {"empty string", {.path = {{"id", ""}}}, true},
      {"before the token check", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRELVANEMANAGEMENTSDK_IMPL client(c.token ? testkit::AuthorizedConfigFor(server.ip())
                                              : testkit::ConfigFor(server.ip()));
    apihelper::Result<std::string> answer = op.invoke(client, c.call);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text(), want);
  }
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(CatalogueTest, PathRule) {
  const std::string_view good[] = {
      "/public/alerts",
      "/public/alerts/{id}",
      "/public/users/s3SecretKey",
      "/public/activeDirectory/{name}/idMappingInfo",
      "/public/a/{x}/b/{y1}",
  };
  for (std::string_view p : good) EXPECT_TRUE(IsCataloguePath(p)) << p;
  const std::string_view bad[] = {
      "",
      "/public",
      "/public/",
      "public/alerts",
      "/private/alerts",
      "/public//alerts",
      "/public/alerts/",
      "/public/alerts/{id",
      "/public/alerts/id}",
      "/public/alerts/{}",
      "/public/alerts/{1d}",
      "/public/alerts/x{id}",
      "/public/alerts/{id}x",
      "/public/a/{id}/b/{id}",
      "/public/alert-types",
      "/public/alerts?x=1",
      "/public/alerts/{i d}",
  };
  for (std::string_view p : bad) EXPECT_FALSE(IsCataloguePath(p)) << p;

  EXPECT_THAT(operation::PathParameters("/public/a/{x}/b/{y1}"), ::testing::ElementsAre("x", "y1"));
  EXPECT_THAT(operation::PathParameters("/public/a"), ::testing::IsEmpty());
}

TEST(CatalogueTest, ControllersFollowTheClientsRecord) {
  std::vector<std::string_view> order;
  for (const CatalogueOperation& op : CatalogueOperations()) {
    // Collapses each run of one controller to a single name. Lines in the order A, A, B, A would
    // give A, B, A, so a controller whose lines are split up appears twice and fails the
    // comparison.
    if (order.empty() || order.back() != op.controller) order.push_back(op.controller);
  }
  std::vector<std::string_view> want;
  for (const ControllerEntry& c : Controllers()) {
    // A controller without lines leaves no trace in the table and must not be expected there.
    if (c.catalogue_lines > 0) want.push_back(c.interface);
  }
  // Each controller's lines stand together, in the order of the record.
  EXPECT_EQ(order, want);
}

}  // namespace
}  // namespace managementsdk
