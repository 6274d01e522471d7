// Token requests and the token check on every other operation.
#define OPENSSL_SUPPRESS_DEPRECATED  // RAND_set_rand_method: the one seam into RAND_bytes
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include "simulator/state.h"
#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// The simulator is started once and shared by the tests of this suite, so a test must not leave it
// changed for the next one.
class AuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { h_ = new SimHarness("127.0.0.50"); }
  static void TearDownTestSuite() { delete h_; }
  static SimHarness* h_;
};
SimHarness* AuthTest::h_ = nullptr;

// Sign-in is tried with missing, mistyped and wrong credentials. A body the cluster cannot use
// gives 400, while a well-formed one that does not match a user or domain gives 401. The domain is
// compared without regard to case.
TEST_F(AuthTest, TokenRequest) {
  ASSERT_EQ(h_->start_error(), "");
  struct Case {
    const char* name;
    const char* body;
    long status;
  } cases[] = {
      {"no domain means LOCAL", R"({"password":"test-password","username":"admin"})", 201},
      {"domain LOCAL", R"({"domain":"LOCAL","password":"test-password","username":"admin"})", 201},
      {"domain in other case",
       R"({"domain":"local","password":"test-password","username":"admin"})", 201},
      {"wrong password", R"({"password":"nope","username":"admin"})", 401},
      {"wrong user", R"({"password":"test-password","username":"root"})", 401},
      {"wrong domain", R"({"domain":"CORP","password":"test-password","username":"admin"})", 401},
      {"password missing", R"({"username":"admin"})", 400},
      {"password not a string", R"({"password":7,"username":"admin"})", 400},
      {"not JSON", R"({"password":)", 400},
      {"null body", "null", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument keeps the harness from sending a token, since these requests are the ones
    // that obtain it.
    HttpResult r = h_->Api("POST", "/public/accessTokens", c.body, false);
    EXPECT_EQ(r.status, c.status);
    bjson::object o = r.Json().as_object();
    if (c.status == 201) {
      EXPECT_EQ(o.at("tokenType"), "Bearer");
      EXPECT_GE(o.at("accessToken").as_string().size(), 32u);
      EXPECT_EQ(o.at("privileges"), bjson::array{"kClusterView"});
    } else {
      EXPECT_TRUE(o.contains("errorCode") && o.contains("message")) << r.body;
    }
  }
}

// A token must not be guessable: without random bytes a sign-in is refused.
TEST(NoRandomBytesTest, NoToken) {
  // The state is driven directly, with no server around it, because the random source replaced
  // below belongs to the whole process.
  ClusterState state;
  ASSERT_EQ(state.Load(bjson::parse(R"({"users":[{"username":"admin","password":"pw"}]})")),
            std::nullopt);
  // OpenSSL keeps the pointer it is given, so the table must outlive the call that installs it. A
  // return of 0 from bytes reports failure.
  static RAND_METHOD failing = {};
  failing.bytes = [](unsigned char*, int) { return 0; };
  failing.status = [] { return 0; };
  const RAND_METHOD* saved = RAND_get_rand_method();
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  const Query query;
  const std::map<std::string, std::string> params;
  // Stays 0 if no HttpError is thrown, so a sign-in that succeeds fails the check for 500.
  int status = 0;
  try {
    state.CreateAccessToken({query, params, R"({"username":"admin","password":"pw"})"});
  } catch (const HttpError& e) {
    status = e.status();
  }
  // Put back before the checks, so that later tests in this process get random bytes again.
  RAND_set_rand_method(saved);
  EXPECT_EQ(status, 500);
  EXPECT_TRUE(state.Tokens().empty());
}

// The first case proves the token good, so the refusals after it come from the form of the header.
// Exactly one blank may stand between the type and the token.
TEST_F(AuthTest, AuthorizationHeader) {
  std::string token = h_->Token();
  ASSERT_FALSE(token.empty());
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    long status;
  } cases[] = {
      {"valid", {"Authorization: Bearer " + token}, 200},
      {"absent", {}, 401},
      {"other type", {"Authorization: Basic " + token}, 401},
      {"two blanks", {"Authorization: Bearer  " + token}, 401},
      {"unknown token", {"Authorization: Bearer 0123456789abcdef"}, 401},
      {"type only", {"Authorization: Bearer"}, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResult r = h_->Api("GET", "/public/protectionJobs", std::nullopt, false, c.headers);
    EXPECT_EQ(r.status, c.status) << r.body;
  }
}

TEST_F(AuthTest, BasicClusterInfoNeedsNoToken) {
  HttpResult r = h_->Api("GET", "/public/basicClusterInfo", std::nullopt, false);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.Json().at("name"), "test-cluster");
}

TEST_F(AuthTest, RevokedTokensAreRefused) {
  // Uses a simulator of its own, since revoking tokens on the shared one would disturb the other
  // tests of the suite.
  SimHarness h("127.0.0.60");
  ASSERT_EQ(h.Api("GET", "/public/protectionJobs").status, 200);
  h.Admin("DELETE", "/simulator/tokens");
  // The harness sends the token it already holds, which was accepted two steps earlier and is now
  // unknown.
  EXPECT_EQ(h.Api("GET", "/public/protectionJobs").status, 401);
}

}  // namespace
}  // namespace simulator::testkit
