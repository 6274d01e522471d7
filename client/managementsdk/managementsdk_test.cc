// The client facade: construction, authorization and the shared
// configuration, against loopback HTTPS servers (127.0.0.36-127.0.0.42).
#include "managementsdk/managementsdk.h"
#include "managementsdk/catalogue.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "operation/operation.h"
#include "tests/support/https_server.h"

namespace managementsdk {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// These are full request targets, base path included, because they serve both to register handlers
// and to compare with what the server recorded.
constexpr char kTokenPath[] = "/quarnservices/api/v1/public/accessTokens";
constexpr char kDestroyPath[] = "/quarnservices/api/v1/public/clusters";

// A server that hands out the token "T" "S" and accepts DestroyCluster.
void ServeToken(HttpsServer& server,
                const std::string& token_json = R"({"accessToken":"S","tokenType":"T"})") {
  server.Handle("POST", kTokenPath, Reply::Json(token_json));
  server.Handle("DELETE", kDestroyPath, Reply::Status(204));
  // Needed by the test that calls GetCluster on a controller first built after Authorize.
  server.Handle("GET", "/quarnservices/api/v1/public/cluster", Reply::Json("{}"));
}

TEST(NewTrelvaneSdkClientTest, PostsCredentialsWithDomainOnlyWhenGiven) {
  HttpsServer server("127.0.0.36");
  ServeToken(server);
  ASSERT_TRUE(server.Start());

  struct Case {
    std::string name;
    std::string domain;
    std::string want_body;
  };
  const Case cases[] = {
      {"no domain", "", R"({"password":"pw","username":"admin"})"},
      {"domain", "LOCAL", R"({"domain":"LOCAL","password":"pw","username":"admin"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    auto client = NewTrelvaneSdkClient(server.ip(), "admin", "pw", c.domain);
    ASSERT_TRUE(client.has_value()) << client.error().text();

    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, kTokenPath);
    EXPECT_EQ(got[0].body, c.want_body);
    EXPECT_EQ(got[0].Header("User-Agent"), operation::kUserAgent);
    EXPECT_EQ(got[0].Header("Accept"), "application/json");
    EXPECT_EQ(got[0].Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_FALSE(got[0].HasHeader("Authorization"));

    std::shared_ptr<configuration::CONFIGURATION> config = (*client)->Configuration();
    ASSERT_NE(config->AccessToken(), nullptr);
    EXPECT_EQ(config->AccessToken()->AccessToken, "S");
    EXPECT_EQ(config->AccessToken()->TokenType, "T");
    EXPECT_FALSE(config->SkipSSL());
  }
}

// The first recorded request is the token post made during construction; the second is the
// DestroyCluster call, whose header joins token type and token with a space.
TEST(NewTrelvaneSdkClientTest, EveryLaterRequestCarriesTheToken) {
  HttpsServer server("127.0.0.37");
  ServeToken(server, R"({"accessToken":"tok-123","tokenType":"Bearer","privileges":["kAdmin"]})");
  ASSERT_TRUE(server.Start());
  auto client = NewTrelvaneSdkClient(server.ip(), "admin", "pw", "");
  ASSERT_TRUE(client.has_value()) << client.error().text();

  ASSERT_TRUE((*client)->Clusters()->DestroyCluster().has_value());
  std::vector<RecordedRequest> got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].Header("Authorization"), "Bearer tok-123");
}

// Covers three points of failure: the server refuses, the answer cannot be decoded, and the
// address is unusable before anything is sent. Only the first yields an API error with a status
// code.
TEST(NewTrelvaneSdkClientTest, FailuresReturnNoClient) {
  HttpsServer refusing("127.0.0.38");
  refusing.Handle("POST", kTokenPath, Reply::Json(R"({"message":"bad credentials"})", 401));
  ASSERT_TRUE(refusing.Start());
  HttpsServer garbled("127.0.0.39");
  // A number stands where the token record holds a string, so the request itself succeeds but
  // decoding its answer fails.
  garbled.Handle("POST", kTokenPath, Reply::Json(R"({"accessToken":5})"));
  ASSERT_TRUE(garbled.Start());

  struct Case {
    std::string name;
    std::string vip;
    int want_code;          // APIError status; -1 for a plain error
    std::string want_text;  // "" to check only that there is a text
  };
  const Case cases[] = {
      {"refused", refusing.ip(), 401,
       R"(Response status code: 401, Response: {"message":"bad credentials"} )"},
      {"undecodable token", garbled.ip(), -1, ""},
      {"empty address", "", -1, "Invalid Url format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = NewTrelvaneSdkClient(c.vip, "admin", "secret-pw", "");
    ASSERT_FALSE(client.has_value());
    const apihelper::Error& e = client.error();
    if (c.want_code >= 0) {
      ASSERT_NE(e.api(), nullptr);
      EXPECT_EQ(e.api()->ResponseCode, c.want_code);
    } else {
      EXPECT_EQ(e.api(), nullptr);
    }
    if (!c.want_text.empty()) {
      EXPECT_EQ(e.text(), c.want_text);
    }
    EXPECT_FALSE(e.text().empty());
    // The password must not leak into an error text, which callers may well log or display.
    EXPECT_THAT(e.text(), Not(HasSubstr("secret-pw")));
  }
  // One request per server shows that a failed authorization is not retried, and that the empty
  // address reached neither of them.
  EXPECT_EQ(refusing.request_count(), 1u);
  EXPECT_EQ(garbled.request_count(), 1u);
}

TEST(TrelvaneSdkClientTest, AccessorsAreCachedPerClient) {
  TRELVANEMANAGEMENTSDK_IMPL a(testkit::ConfigFor("127.0.0.40"));
  TRELVANEMANAGEMENTSDK_IMPL b(testkit::ConfigFor("127.0.0.40"));

  int accessors = 0;
#define TRELVANE_CONTROLLER(DIR, IFACE, ACCESSOR, ...)  \
  {                                                     \
    SCOPED_TRACE(#ACCESSOR);                            \
    ++accessors;                                        \
    EXPECT_EQ(a.DIR, nullptr);                          \
    std::shared_ptr<::DIR::IFACE> first = a.ACCESSOR(); \
    ASSERT_NE(first, nullptr);                          \
    EXPECT_EQ(a.DIR, first);                            \
    EXPECT_EQ(a.ACCESSOR(), first);                     \
    EXPECT_NE(b.ACCESSOR(), first);                     \
  }
#include "managementsdk/controllers.def"
  EXPECT_EQ(accessors, std::ssize(managementsdk::Controllers()));
  EXPECT_EQ(a.Configuration(), a.config);
  EXPECT_NE(a.Configuration(), b.Configuration());
}

TEST(TrelvaneSdkClientTest, ControllersCreatedBeforeAndAfterAuthorizeSendTheNewToken) {
  HttpsServer server("127.0.0.41");
  ServeToken(server);
  ASSERT_TRUE(server.Start());
  TRELVANEMANAGEMENTSDK_IMPL client(testkit::ConfigFor(server.ip()));
  client.config->SetUsername("admin");
  client.config->SetPassword("pw");

  std::shared_ptr<clusters::CLUSTERS> early = client.Clusters();
  apihelper::Status before = early->DestroyCluster();
  ASSERT_FALSE(before.has_value());
  EXPECT_EQ(before.error().text(), operation::kMissingTokenError);

  auto token = client.Authorize();
  ASSERT_TRUE(token.has_value()) << token.error().text();
  ASSERT_TRUE(early->DestroyCluster().has_value());
  // A controller first built after Authorize.
  ASSERT_TRUE(client.Cluster()->GetCluster({}).has_value());

  std::vector<RecordedRequest> got = server.requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1].Header("Authorization"), "T S");
  EXPECT_EQ(got[2].Header("Authorization"), "T S");
}

TEST(TrelvaneSdkClientTest, FailedAuthorizeKeepsTheTokenItHad) {
  HttpsServer server("127.0.0.42");
  server.Handle("POST", kTokenPath, Reply::Status(500));
  ASSERT_TRUE(server.Start());
  TRELVANEMANAGEMENTSDK_IMPL client(testkit::AuthorizedConfigFor(server.ip()));
  std::shared_ptr<const models::AccessToken> old = client.config->AccessToken();

  auto token = client.Authorize();
  ASSERT_FALSE(token.has_value());
  ASSERT_NE(token.error().api(), nullptr);
  EXPECT_EQ(token.error().api()->ResponseCode, 500);
  EXPECT_EQ(client.config->AccessToken(), old);
}

}  // namespace
}  // namespace managementsdk
