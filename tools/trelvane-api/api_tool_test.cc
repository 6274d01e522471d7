// trelvane-api in process: its typed lines against trelvane-sim's routes,
// the command lines it refuses before signing in, and what it prints of a
// cluster that echoes secrets (127.0.16.30-127.0.16.32), the answer limits of
// typed calls (127.51.0.1).
#include "tools/trelvane-api/api_tool.h"

#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "managementsdk/managementsdk.h"
#include "managementsdk/testkit/test_config.h"
#include "operation/operation.h"
#include "tests/support/https_server.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane_api {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Every typed line names a route the simulator knows: whatever it makes of
// an empty request (a 404 for a record it lacks is fine), it does not answer
// that it knows no such path, or no such method on it.
TEST(TypedLinesTest, EveryTypedLineIsARouteOfTheSimulator) {
  trelvane::testkit::SimCluster sim("127.0.16.30");
  ASSERT_TRUE(sim.Start());
  auto client =
      managementsdk::NewTrelvaneSdkClient(sim.ip(), "admin", trelvane::testkit::kPassword, "");
  ASSERT_TRUE(client.has_value()) << client.error().text();
  // Counts the lines tried, so that a table without typed entries fails at the end instead of
  // passing without a check.
  int typed = 0;
  for (const ToolOperation& op : Operations()) {
    if (!op.typed) continue;
    ++typed;
    SCOPED_TRACE(std::string(op.controller->interface) + "." + std::string(op.name));
    operation::RawCall call;
    // Each path parameter gets the integer 1, which fills the path whether or not such a record
    // exists.
    for (std::string_view name : operation::PathParameters(op.operation.path))
      call.path[std::string(name)] = int64_t{1};
    // CallRaw is called directly instead of through Run, because the test looks at the structured
    // error and not at a printed text. Send takes the same way for a typed operation.
    apihelper::Result<std::string> answer =
        operation::CallRaw(*(*client)->Configuration(), op.operation, call);
    // Only an error that carries an API reply tells something about the route; a success already
    // shows that it exists.
    if (!answer && answer.error().api() != nullptr) {
      EXPECT_THAT(answer.error().api()->Response, ::testing::Not(HasSubstr("No such API path")));
      // 405 is the HTTP status for a path that exists but does not take the method.
      EXPECT_NE(answer.error().api()->ResponseCode, 405) << answer.error().text();
    }
  }
  EXPECT_GT(typed, 0);
}

// Status 2 is enough to show that no sign-in was tried: once Send has asked for a client, it
// returns only 0 or 1. Each case also checks that the text goes to err alone and that the password
// is not in it.
TEST(RunTest, RefusesBadCommandLinesBeforeSigningIn) {
  struct Case {
    std::vector<std::string> args;
    std::string stdin_text;
    std::map<std::string, std::string> env;
    std::string want_err;  // a part of the error text
  };
  // The full set of variables, so that a case using it fails on its command line and not on the
  // environment. The password is a marker that the loop looks for in err.
  const std::map<std::string, std::string> env = {{"TRELVANE_IP", "127.0.16.31"},
                                                  {"TRELVANE_USERNAME", "admin"},
                                                  {"TRELVANE_PASSWORD", "pw-never-shown"}};
  // A case has to pass the checks before the one it aims at: "id=" is well formed for SplitPair,
  // so it is BuildCall that refuses the empty value, while "7" has no "=" and already fails in
  // ParseCall. The last three share a valid command line and add the variables one at a time, so
  // Send stops at the next one missing.
  const std::vector<Case> cases = {
      {{"frobnicate"}, "", env, "unknown command frobnicate"},
      {{"list", "NOSUCH"}, "", env, "unknown controller NOSUCH"},
      {{"list", "--markdown", "Alerts"}, "", env, "--markdown lists every controller"},
      {{"call"}, "", env, "call needs an OPERATION"},
      {{"call", "GetAlertByID"},
       "",
       env,
       "unknown operation GetAlertByID (did you mean GetAlertById?)"},
      {{"call", "GetAlertById"}, "", env, "GetAlertById needs the path parameter id (id=VALUE)"},
      {{"call", "GetAlertById", "id=1", "name=x"},
       "",
       env,
       "GetAlertById has no path parameter name"},
      {{"call", "GetAlertById", "id=1", "id=2"}, "", env, "the path parameter id is given twice"},
      {{"call", "GetAlertById", "id="}, "", env, "the path parameter id is empty"},
      {{"call", "GetAlertById", "7"}, "", env, "expected NAME=VALUE for a path parameter, not 7"},
      {{"call", "GetAlerts", "--query", "novalue"},
       "",
       env,
       "--query takes KEY=VALUE, not novalue"},
      {{"call", "GetAlerts", "--body", "-"}, "{}", env, "GetAlerts is a GET: it sends no body"},
      {{"call", "CreateView", "--body", "-"},
       "{\"name\":",
       env,
       "the body from standard input is not JSON"},
      {{"call", "CreateView", "--body", "/nonexistent/body.json"},
       "",
       env,
       "cannot read the body file"},
      {{"call", "CreateView", "--frob"}, "", env, "unknown option --frob"},
      {{"call", "GetDownloadTenantsProxy"},
       "",
       env,
       "GetDownloadTenantsProxy is an operation of TENANT TENANTS: name one, as "
       "Tenant.GetDownloadTenantsProxy"},
      {{"call", "Nosuch.GetAlerts"}, "", env, "unknown controller Nosuch"},
      {{"call", "Alerts.GetViews"}, "", env, "unknown operation Alerts.GetViews"},
      {{"call", "CreateGenerateAccessToken"},
       "",
       env,
       "CreateGenerateAccessToken is how call signs in"},
      {{"call", "GetAlerts"}, "", {}, "set TRELVANE_IP"},
      {{"call", "GetAlerts"}, "", {{"TRELVANE_IP", "127.0.16.31"}}, "set TRELVANE_USERNAME"},
      {{"call", "GetAlerts"},
       "",
       {{"TRELVANE_IP", "127.0.16.31"}, {"TRELVANE_USERNAME", "admin"}},
       "set TRELVANE_PASSWORD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    // Fresh streams for each case, so that no text of an earlier one can satisfy a check.
    std::istringstream in(c.stdin_text);
    std::ostringstream out, err;
    // Takes the place of the process environment and gives nullopt for a missing name, which for
    // the password Send tells apart from an empty value.
    auto getenv = [&c](const std::string& name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(trelvane_api::Run(c.args, getenv, {in, out, err}), kExitUsage);
    EXPECT_THAT(err.str(), HasSubstr(c.want_err));
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("pw-never-shown")));
    EXPECT_THAT(out.str(), IsEmpty());
  }
}

// Both replies echo the password and the token, one as an error with status 500 and one as a
// success, since Send masks and prints the two on separate paths. The expected texts are compared
// whole, so a secret left at any place fails the test.
TEST(RunTest, PrintsNeitherThePasswordNorTheToken) {
  constexpr char kBase[] = "/quarnservices/api/v1";
  tests::support::HttpsServer server("127.0.16.32");
  // The sign-in receives this token, which the other two replies then repeat.
  server.Handle("POST", std::string(kBase) + "/public/accessTokens",
                tests::support::Reply::Json(R"({"accessToken":"tok-7f3a","tokenType":"Bearer"})"));
  server.Handle("GET", std::string(kBase) + "/public/alerts",
                tests::support::Reply::Json(
                    R"({"seen":"Authorization: Bearer tok-7f3a","login":"pw-9c1"})", 500));
  server.Handle("GET", std::string(kBase) + "/public/alertTypes",
                tests::support::Reply::Json(R"([{"token":"tok-7f3a","password":"pw-9c1"}])"));
  ASSERT_TRUE(server.Start());
  const std::map<std::string, std::string> env = {{"TRELVANE_IP", server.ip()},
                                                  {"TRELVANE_USERNAME", "admin"},
                                                  {"TRELVANE_PASSWORD", "pw-9c1"}};
  auto getenv = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };

  struct Case {
    std::string operation;
    int want_status;
    std::string want_out;
    std::string want_err;
  };
  // The reply to GetAlertTypes has no newline at its end, so the one closing the expected output
  // is added by Send.
  const std::vector<Case> cases = {
      {"GetAlerts", kExitFailed, "",
       "trelvane-api: GetAlerts failed: Response status code: 500, Response: "
       R"({"seen":"Authorization: Bearer ********","login":"********"} )"
       "\n"},
      {"GetAlertTypes", kExitOk,
       R"([{"token":"********","password":"********"}])"
       "\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(trelvane_api::Run({"call", c.operation}, getenv, {in, out, err}), c.want_status);
    EXPECT_EQ(out.str(), c.want_out);
    EXPECT_EQ(err.str(), c.want_err);
  }
}

// A typed operation goes out with its own answer limit: a source tree and a
// listing past the 8 MiB of a record come back whole, a record that large is
// refused at the record's limit.
TEST(RunTest, TypedCallsKeepTheirAnswerLimits) {
  constexpr char kBase[] = "/quarnservices/api/v1";
  tests::support::HttpsServer server("127.51.0.1");
  server.Handle("POST", std::string(kBase) + "/public/accessTokens",
                tests::support::Reply::Json(R"({"accessToken":"tok-51","tokenType":"Bearer"})"));
  // 9 << 20 is 9,437,184 spaces, so the body has 9,437,186 bytes, above the 8 MiB limit of
  // 8,388,608. JSON allows spaces between the brackets, so it is still a valid empty array.
  const std::string big = "[" + std::string(size_t{9} << 20, ' ') + "]";
  // The three paths send the same body, so a different outcome comes from the operation and not
  // from the reply.
  for (const char* path :
       {"/public/protectionSources", "/public/protectionJobs", "/public/basicClusterInfo"}) {
    server.Handle("GET", std::string(kBase) + path, tests::support::Reply::Json(big));
  }
  ASSERT_TRUE(server.Start());
  const std::map<std::string, std::string> env = {
      {"TRELVANE_IP", server.ip()}, {"TRELVANE_USERNAME", "admin"}, {"TRELVANE_PASSWORD", "pw-51"}};
  auto getenv = [&env](const std::string& name) -> std::optional<std::string> {
    auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };

  struct Case {
    std::string operation;
    int want_status;
    std::string want_err;  // a part of it; "" when the answer is printed whole
  };
  const std::vector<Case> cases = {
      {"ListProtectionSources", kExitOk, ""},
      {"GetProtectionJobs", kExitOk, ""},
      {"GetBasicClusterInfo", kExitFailed, "more than 8 MiB, the limit for a single record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    std::istringstream in;
    std::ostringstream out, err;
    EXPECT_EQ(trelvane_api::Run({"call", c.operation}, getenv, {in, out, err}), c.want_status);
    if (c.want_err.empty()) {
      EXPECT_EQ(err.str(), "");
      // One byte more than the body, 9,437,187, for the newline that Send adds. Comparing sizes
      // keeps a failure from printing the whole text.
      EXPECT_EQ(out.str().size(), big.size() + 1);
    } else {
      EXPECT_THAT(err.str(), HasSubstr(c.want_err));
    }
  }
}

}  // namespace
}  // namespace trelvane_api
