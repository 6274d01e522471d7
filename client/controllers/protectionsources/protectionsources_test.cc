// The protection source operations against a loopback HTTPS server
// (127.0.13.1 to 127.0.13.3).
#include "protectionsources/protectionsources.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "operation/operation.h"
#include "tests/support/https_server.h"

namespace protectionsources {
namespace {

using ::tests::support::HeaderList;
using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// Path prefix the client puts before each operation's path, so the server sees
// /quarnservices/api/v1/public/protectionSources for a list call.
constexpr char kBase[] = "/quarnservices/api/v1";

// Works on its own copy, so the recorded request stays as it was. Pairs are ordered by name and
// then by value, and repeated names are kept: a missing or doubled pair still shows, while a mere
// change of order does not.
HeaderList Sorted(HeaderList pairs) {
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// Long by its table alone: a case per operation and variant, with the
// request it must send.
TEST(ProtectionSourcesTest, EachOperationSendsItsRequest) {
  HttpsServer server("127.0.13.1");
  server.SetFallback([](const RecordedRequest& r) {
    if (r.method == "DELETE") return Reply::Status(204);
    if (r.method == "GET") return Reply::Json(R"([{"protectionSource":{"id":1,"name":"vc"}}])");
    return Reply::Json(R"({"id":9007199254740993,"name":"vc"})", 201);
  });
  ASSERT_TRUE(server.Start());
  std::shared_ptr<PROTECTIONSOURCES> sources =
      NewPROTECTIONSOURCES(managementsdk::testkit::AuthorizedConfigFor(server.ip()));

  const models::RegisterProtectionSourceParameters reg{
      .Endpoint = "vc.example",
      .Environment = models::EnvironmentRegisterProtectionSourceParametersEnum_kVMware,
      .Username = "admin"};
  const models::UpdateProtectionSourceParameters upd{
      .SslVerification = models::SslVerification{.IsEnabled = false}};

  struct Case {
    std::string name;
    std::function<bool()> call;  // true on success
    std::string method;
    std::string path;
    HeaderList query;  // in any order
    std::string body;
    bool accept;
    bool content_type;
  };
  const std::vector<Case> cases = {
      {"list as the source resource reads",
       [&] {
         return sources
             ->ListProtectionSources(
                 {.IncludeDatastores = true,
                  .IncludeNetworks = true,
                  .IncludeVMFolders = true,
                  .Environments = {models::EnvironmentListProtectionSourcesEnum_kVMware}})
             .has_value();
       },
       "GET",
       "/public/protectionSources",
       {{"environments", "kVMware"},
        {"includeDatastores", "true"},
        {"includeNetworks", "true"},
        {"includeVMFolders", "true"}},
       "",
       true,
       false},
      {"list one source by id",
       [&] { return sources->ListProtectionSources({.Id = 9007199254740993}).has_value(); },
       "GET",
       "/public/protectionSources",
       {{"id", "9007199254740993"}},
       "",
       true,
       false},
      {"list with every parameter",
       [&] {
         return sources
             ->ListProtectionSources(
                 {.Id = 0,
                  .ExcludeTypes = {models::ExcludeTypeEnum_kTag,
                                   models::ExcludeTypeEnum_kDatastore},
                  .ExcludeOffice365Types = {models::ExcludeOffice365TypeEnum_kMailbox},
                  .IncludeDatastores = false,
                  .IncludeNetworks = false,
                  .IncludeVMFolders = false,
                  .Environments = {models::EnvironmentListProtectionSourcesEnum_kAzure,
                                   models::EnvironmentListProtectionSourcesEnum_kVMware},
                  .Environment = "kVMware",
                  .IncludeEntityPermissionInfo = true,
                  .Sids = {"S-1 2"},
                  .TenantIds = {"t1", "t2"},
                  .AllUnderHierarchy = false})
             .has_value();
       },
       "GET",
       "/public/protectionSources",
       {{"allUnderHierarchy", "false"},
        {"environment", "kVMware"},
        {"environments", "kAzure"},
        {"environments", "kVMware"},
        {"excludeOffice365Types", "kMailbox"},
        {"excludeTypes", "kDatastore"},
        {"excludeTypes", "kTag"},
        {"id", "0"},
        {"includeDatastores", "false"},
        {"includeEntityPermissionInfo", "true"},
        {"includeNetworks", "false"},
        {"includeVMFolders", "false"},
        {"sids", "S-1 2"},
        {"tenantIds", "t1"},
        {"tenantIds", "t2"}},
       "",
       true,
       false},
      {"list with nothing set",
       [&] { return sources->ListProtectionSources({}).has_value(); },
       "GET",
       "/public/protectionSources",
       {},
       "",
       true,
       false},
      {"root nodes of VMware",
       [&] {
         return sources
             ->ListProtectionSourcesRootNodes(
                 {.Environments = {models::EnvironmentListProtectionSourcesRootNodesEnum_kVMware}})
             .has_value();
       },
       "GET",
       "/public/protectionSources/rootNodes",
       {{"environments", "kVMware"}},
       "",
       true,
       false},
      {"root nodes with every parameter",
       [&] {
         return sources->ListProtectionSourcesRootNodes({.Id = 7, .Environment = "kView"})
             .has_value();
       },
       "GET",
       "/public/protectionSources/rootNodes",
       {{"environment", "kView"}, {"id", "7"}},
       "",
       true,
       false},
      {"register",
       [&] { return sources->CreateRegisterProtectionSource(&reg).has_value(); },
       "POST",
       "/public/protectionSources/register",
       {},
       R"({"endpoint":"vc.example","environment":"kVMware","username":"admin"})",
       true,
       true},
      {"update",
       [&] { return sources->UpdateProtectionSource(9007199254740993, &upd).has_value(); },
       "PATCH",
       "/public/protectionSources/9007199254740993",
       {},
       R"({"sslVerification":{"isEnabled":false}})",
       true,
       true},
      {"update without a body is sent as null",
       [&] { return sources->UpdateProtectionSource(-3, nullptr).has_value(); },
       "PATCH",
       "/public/protectionSources/-3",
       {},
       "null",
       true,
       true},
      {"unregister has no body and reads no answer",
       [&] { return sources->DeleteUnregisterProtectionSource(42).has_value(); },
       "DELETE",
       "/public/protectionSources/42",
       {},
       "",
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    ASSERT_TRUE(c.call());
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    const RecordedRequest& r = got[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, std::string(kBase) + c.path);
    EXPECT_EQ(Sorted(r.query_params), Sorted(c.query));
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.Header("User-Agent"), operation::kUserAgent);
    EXPECT_EQ(r.Header("Authorization"), "T S");
    EXPECT_EQ(r.Header("Accept"), c.accept ? "application/json" : "");
    EXPECT_EQ(r.HasHeader("Content-Type"), c.content_type);
  }
}

TEST(ProtectionSourcesTest, AnswersDecodeIntoTheirRecords) {
  HttpsServer server("127.0.13.2");
  std::string list_answer;
  server.Handle("GET", std::string(kBase) + "/public/protectionSources",
                [&](const RecordedRequest&) { return Reply::Json(list_answer); });
  server.Handle(
      "POST", std::string(kBase) + "/public/protectionSources/register",
      Reply::Json(R"({"id":9007199254740993,"name":"vc.example","environment":"kVMware"})", 201));
  server.Handle(
      "PATCH", std::string(kBase) + "/public/protectionSources/5",
      Reply::Json(
          R"({"protectionSource":{"id":5},"registrationInfo":{"accessInfo":{"endpoint":"e"}}})"));
  server.Handle("DELETE", std::string(kBase) + "/public/protectionSources/5",
                Reply::Text("not JSON", 200));
  ASSERT_TRUE(server.Start());
  std::shared_ptr<PROTECTIONSOURCES> sources =
      NewPROTECTIONSOURCES(managementsdk::testkit::AuthorizedConfigFor(server.ip()));

  const models::RegisterProtectionSourceParameters reg{};
  auto created = sources->CreateRegisterProtectionSource(&reg);
  ASSERT_TRUE(created.has_value()) << created.error().text();
  ASSERT_NE(*created, nullptr);
  EXPECT_EQ((*created)->Id, int64_t{9007199254740993});
  EXPECT_EQ((*created)->Environment, models::EnvironmentEnum_kVMware);

  auto updated = sources->UpdateProtectionSource(5, nullptr);
  ASSERT_TRUE(updated.has_value()) << updated.error().text();
  ASSERT_NE(*updated, nullptr);
  EXPECT_EQ((*updated)->RegistrationInfo->AccessInfo->Endpoint, "e");

  EXPECT_TRUE(sources->DeleteUnregisterProtectionSource(5).has_value());

  struct Case {
    std::string answer;
    size_t want;  // nodes, when the answer decodes
    std::string error;
  };
  const std::vector<Case> cases = {
      {"[]", 0, ""},
      {"null", 0, ""},
      {R"([{"nodes":[{"protectionSource":{"id":1.0}}]},{}])", 2, ""},
      {"", 0, "json: "},
      {R"({"protectionSource":{}})", 0,
       "json: cannot decode object into list of ProtectionSourceNode"},
      {R"([{"nodes":{}}])", 0,
       "json: cannot decode object into member nodes of ProtectionSourceNode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    list_answer = c.answer;
    auto nodes = sources->ListProtectionSources({});
    if (c.error.empty()) {
      ASSERT_TRUE(nodes.has_value()) << nodes.error().text();
      EXPECT_EQ(nodes->size(), c.want);
    } else {
      ASSERT_FALSE(nodes.has_value());
      EXPECT_EQ(nodes.error().text().substr(0, c.error.size()), c.error);
    }
  }
}

TEST(ProtectionSourcesTest, FailuresBeforeSendingSendNothing) {
  HttpsServer server("127.0.13.3");
  server.SetFallback(
      [](const RecordedRequest&) { return Reply::Json(R"({"message":"no"})", 409); });
  ASSERT_TRUE(server.Start());
  std::shared_ptr<PROTECTIONSOURCES> authorized =
      NewPROTECTIONSOURCES(managementsdk::testkit::AuthorizedConfigFor(server.ip()));
  std::shared_ptr<PROTECTIONSOURCES> no_token =
      NewPROTECTIONSOURCES(managementsdk::testkit::ConfigFor(server.ip()));
  const models::RegisterProtectionSourceParameters reg{};

  auto missing = authorized->CreateRegisterProtectionSource(nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(),
            "The parameter 'body' is a required parameter and cannot be nil.");
  // The body check comes first, even without a token.
  auto missing_without_token = no_token->CreateRegisterProtectionSource(nullptr);
  ASSERT_FALSE(missing_without_token.has_value());
  EXPECT_EQ(missing_without_token.error().text(),
            "The parameter 'body' is a required parameter and cannot be nil.");

  const std::vector<std::pair<std::string, std::function<std::string()>>> without_token = {
      {"list", [&] { return no_token->ListProtectionSources({}).error().text(); }},
      {"root nodes", [&] { return no_token->ListProtectionSourcesRootNodes({}).error().text(); }},
      {"register", [&] { return no_token->CreateRegisterProtectionSource(&reg).error().text(); }},
      {"update", [&] { return no_token->UpdateProtectionSource(1, nullptr).error().text(); }},
      {"unregister", [&] { return no_token->DeleteUnregisterProtectionSource(1).error().text(); }},
  };
  for (const auto& [name, call] : without_token) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), operation::kMissingTokenError);
  }
  EXPECT_EQ(server.request_count(), 0u);

  // A refused answer is an APIError carrying the body.
  auto refused = authorized->DeleteUnregisterProtectionSource(1);
  ASSERT_FALSE(refused.has_value());
  ASSERT_NE(refused.error().api(), nullptr);
  EXPECT_EQ(refused.error().text(), R"(Response status code: 409, Response: {"message":"no"} )");
}

}  // namespace
}  // namespace protectionsources
