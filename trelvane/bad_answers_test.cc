// Resource callbacks against the bad answers of tests/support/bad_answers.h,
// for what reaches the host: the error or warning the user reads, the state,
// and that no secret leaves with them. Servers on 127.41.1.1 - 127.41.1.9,
// each test on addresses of its own.
#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "tests/support/bad_answers.h"
#include "tests/support/https_server.h"
#include "tests/support/scoped_env.h"
#include "trelvane/testkit/resource_fixture.h"
#include "unirest/unirest.h"

namespace trelvane {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::WarningsOf;
using tests::support::BadAnswerOptions;
using tests::support::BadAnswerServer;
using tests::support::RecordedRequest;
using tfplugin::Value;

using Seconds = std::chrono::duration<double>;

constexpr char kApi[] = "/quarnservices/api/v1";
constexpr char kSourceType[] = "trelvane_source_vmware";
constexpr char kClusterType[] = "trelvane_cloud_edition_cluster";
constexpr char kVcenterPassword[] = "vc-pw-7f3a";
constexpr char kToken[] = "tok-4c1d9e";

std::string Path(std::string_view path) { return std::string(kApi) + std::string(path); }

// "POST /quarnservices/api/v1/public/accessTokens" and the like.
std::string Call(std::string_view method, std::string_view path) {
  return std::string(method) + " " + Path(path);
}

const std::map<std::string, std::string> kGoodToken = {
    {Call("POST", "/public/accessTokens"),
     R"({"accessToken": ")" + std::string(kToken) + R"(", "tokenType": "Bearer"})"}};

Value::Attributes SourceConfig() {
  return {{"endpoint", Value::String("vc-a.test")},
          {"username", Value::String("administrator@vsphere.local")},
          {"password", Value::String(kVcenterPassword)}};
}

Value::Attributes CloudConfig() {
  return {{"cluster_name", Value::String("c1")},
          {"node_ips", Value::StringSet({"10.0.0.11"})},
          {"cluster_gateway", Value::String("10.0.0.1")},
          {"cluster_subnet_mask", Value::String("255.255.255.0")},
          {"domain_names", Value::StringSet({})},
          {"ntp_servers", Value::StringSet({})},
          {"dns_servers", Value::StringSet({"10.0.0.53"})}};
}

class BadAnswersTest : public testkit::ClockedTest {
 protected:
  ~BadAnswersTest() override { unirest::SetDefaultTransportForTesting(nullptr); }

  // Every text that reaches the host: the diagnostics and the log.
  std::string Everything(const tfplugin::Diagnostics& diags) const {
    std::string all;
    for (const auto& d : diags) all += d.summary + "\n" + d.detail + "\n";
    for (const std::string& line : log_.lines()) all += line + "\n";
    return all;
  }
};

// A source's create against each bad answer: its error's summary and the
// cause in its detail; nothing of it in the state, no secret in any text.
TEST_F(BadAnswersTest, ASourceCreateSaysWhatWasWrong) {
  const std::string ip = "127.41.1.1";
  tests::support::HttpsServer other("127.41.1.2");
  other.SetFallback([](const RecordedRequest&) { return tests::support::Reply::Json("{}"); });
  ASSERT_TRUE(other.Start());
  unirest::Transport quick;
  quick.progress_window = std::chrono::milliseconds(200);
  unirest::SetDefaultTransportForTesting(&quick);

  struct Case {
    std::string mode;
    bool token_good;  // only the registration gets the bad answer
    std::string want_error;
    std::string want_detail;
  };
  const std::vector<Case> cases = {
      {"gzip bomb", false, "Failed to authenticate with Trelvane",
       "the answer is larger than 8 MiB, the limit for a single record; the rest was not read"},
      {"redirect to http", false, "Failed to authenticate with Trelvane",
       absl::StrCat(R"(refused to follow a redirect (307) from https to "http://********@)", ip,
                    kApi, "/public/accessTokens\"")},
      {"307 to another host", true, "Failed to register Trelvane protection source",
       absl::StrCat(R"(refused to follow a redirect (307) to "https://127.41.1.2)", kApi,
                    "/public/protectionSources/register\"")},
      {"drip", false, "Failed to authenticate with Trelvane",
       "the answer of the cluster at 127.41.1.1 stalled: less than 1 KiB of it arrived in 200ms"},
      {"huge header", false, "Failed to authenticate with Trelvane",
       "the answer's headers are larger than 64 KiB, the limit for them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    BadAnswerServer server(
        ip, {.big_bytes = size_t{64} << 20,
             .other_host = other.ip(),
             .good_answers = c.token_good ? kGoodToken : std::map<std::string, std::string>{}});
    server.Answer(c.mode);
    ASSERT_TRUE(server.Start());
    log_.Clear();
    Host host(ip);

    const auto start = std::chrono::steady_clock::now();
    auto result = host.Create(kSourceType, SourceConfig());
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_THAT(ErrorsOf(result.diags), ElementsAre(c.want_error));
    ASSERT_FALSE(result.diags.empty());
    EXPECT_THAT(result.diags[0].detail, HasSubstr(c.want_detail));
    EXPECT_TRUE(result.new_state.IsNull());
    const std::string all = Everything(result.diags);
    for (const char* secret : {kPassword, kVcenterPassword, kToken, "hunter2"}) {
      EXPECT_THAT(all, Not(HasSubstr(secret)));
    }
  }
  EXPECT_EQ(other.request_count(), 0u) << "a 307 resent the registration to another host";
}

// A source tree larger than its limit: the refresh keeps the source and
// says why it could not check it, naming the variable that raises the limit.
TEST_F(BadAnswersTest, ATreeOverItsLimitKeepsTheSourceAndNamesTheVariable) {
  tests::support::ScopedEnv limit("TRELVANE_MAX_ANSWER_MIB", "1");
  const std::string ip = "127.41.1.3";
  BadAnswerServer server(ip, {.big_bytes = size_t{4} << 20, .good_answers = kGoodToken});
  server.Answer("endless chunks");
  ASSERT_TRUE(server.Start());
  Host host(ip);
  const Value prior = host.State(kSourceType, SourceConfig(), "26");

  auto result = host.Read(kSourceType, prior);
  EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
  EXPECT_THAT(WarningsOf(result.diags),
              ElementsAre("Could not check VMware protection source \"vc-a.test\""));
  ASSERT_FALSE(result.diags.empty());
  EXPECT_THAT(result.diags[0].detail,
              HasSubstr("the answer is larger than 1 MiB, the limit for a protection source tree, "
                        "which TRELVANE_MAX_ANSWER_MIB sets"));
  EXPECT_EQ(result.new_state, prior);
  EXPECT_EQ(server.requests().back().path, Path("/public/protectionSources"));
}

// Terraform's Stop while a request waits on an answer that drips: the
// request ends at once, and the callback ends as a Stop during a wait does.
TEST_F(BadAnswersTest, StopEndsTheRequestInFlight) {
  const std::string ip = "127.41.1.4";
  struct Case {
    std::string name;
    std::string type;
    Value::Attributes attrs;
    std::map<std::string, std::string> good;
    std::vector<std::string> want_errors;
    std::vector<std::string> want_warnings;
    std::string want_id;  // "" when nothing is stored
  };
  std::map<std::string, std::string> cluster_good = kGoodToken;
  cluster_good[Call("POST", "/public/clusters/cloudEdition")] = R"({"clusterId": 77})";
  const std::vector<Case> cases = {
      {"a cluster's wait for it to form",
       kClusterType,
       CloudConfig(),
       cluster_good,
       {},
       {"Stopped waiting for cloud edition cluster \"c1\" to form (interrupted by Terraform)"},
       "77"},
      {"a source's registration",
       kSourceType,
       SourceConfig(),
       kGoodToken,
       {"Failed to register Trelvane protection source"},
       {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tfplugin::FakeClock& clock = NewClock();
    BadAnswerServer server(
        ip, {.good_answers = c.good,
             .on_bad_answer = [&clock](const RecordedRequest&) { clock.RequestStop(); }});
    server.Answer("drip");
    ASSERT_TRUE(server.Start());
    log_.Clear();
    Host host(ip);

    const auto start = std::chrono::steady_clock::now();
    auto result = host.Create(c.type, c.attrs);
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_EQ(ErrorsOf(result.diags), c.want_errors);
    EXPECT_EQ(WarningsOf(result.diags), c.want_warnings);
    if (c.want_id.empty()) {
      EXPECT_TRUE(result.new_state.IsNull());
      ASSERT_FALSE(result.diags.empty());
      // The client's text, or the sentence made of it.
      EXPECT_THAT(result.diags[0].detail,
                  AnyOf(HasSubstr("the request was cancelled before its answer was complete"),
                        HasSubstr("Terraform asked the provider to stop")));
    } else {
      EXPECT_EQ(result.new_state.GetAttr("id").AsString(), c.want_id);
    }
    // Nothing was sent after the request that Stop ended.
    EXPECT_EQ(server.requests().size(), c.good.size() + 1);
  }
}

}  // namespace
}  // namespace trelvane
