// Resource callbacks against the bad answers of tests/support/bad_answers.h,
// for what reaches the host: the error or warning the user reads, the state,
// and that no secret leaves with them. Servers on 127.41.1.1 - 127.41.1.9 and
// 127.47.1.1 - 127.47.1.9, each test on addresses of its own.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "tests/support/bad_answers.h"
#include "tests/support/https_server.h"
#include "tests/support/scoped_env.h"
#include "tfplugin/msgpack.h"
#include "tfplugin/provider_service.h"
#include "tfplugin/str.h"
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

// The provider as the host reaches it, through the protocol edge: a create
// of `attrs`, configured for `ip` with `password`, planned and applied.
struct OverTheWire {
  std::vector<tfplugin5::Diagnostic> diags;  // of the plan and the apply, in order
  Value new_state;
};
OverTheWire CreateOverTheWire(const std::string& ip, const std::string& password,
                              const std::string& type, const Value::Attributes& attrs) {
  const tfplugin::EnvLookup no_env = [](std::string_view) { return std::optional<std::string>(); };
  const tfplugin::ProviderCore core(Provider(), no_env);
  tfplugin::ProviderService service(Provider(), no_env);
  auto wire = [](const Value& v, const tfplugin::Type& t) {
    tfplugin5::DynamicValue dv;
    dv.set_msgpack(EncodeMsgpack(v, t).value());
    return dv;
  };
  OverTheWire out;
  auto collect = [&out](const auto& diags) {
    out.diags.insert(out.diags.end(), diags.begin(), diags.end());
  };

  tfplugin5::Configure::Request configure;
  *configure.mutable_config() =
      wire(Value::ObjectOf(core.provider_type(), {{"cluster_vip", Value::String(ip)},
                                                  {"cluster_username", Value::String("admin")},
                                                  {"cluster_password", Value::String(password)}}),
           core.provider_type());
  tfplugin5::Configure::Response configured;
  EXPECT_TRUE(service.Configure(nullptr, &configure, &configured).ok());
  EXPECT_EQ(configured.diagnostics_size(), 0);

  const tfplugin::Type& rt = core.Find(type)->type;
  const tfplugin5::DynamicValue none = wire(Value::Null(rt), rt);
  const tfplugin5::DynamicValue config = wire(Value::ObjectOf(rt, attrs), rt);
  tfplugin5::PlanResourceChange::Request plan;
  plan.set_type_name(type);
  *plan.mutable_prior_state() = none;
  *plan.mutable_proposed_new_state() = config;
  *plan.mutable_config() = config;
  tfplugin5::PlanResourceChange::Response planned;
  EXPECT_TRUE(service.PlanResourceChange(nullptr, &plan, &planned).ok());
  collect(planned.diagnostics());

  tfplugin5::ApplyResourceChange::Request apply;
  apply.set_type_name(type);
  *apply.mutable_prior_state() = none;
  *apply.mutable_planned_state() = planned.planned_state();
  *apply.mutable_config() = config;
  tfplugin5::ApplyResourceChange::Response applied;
  EXPECT_TRUE(service.ApplyResourceChange(nullptr, &apply, &applied).ok());
  collect(applied.diagnostics());
  out.new_state = DecodeMsgpack(applied.new_state().msgpack(), rt).value();
  return out;
}

// The summaries of the diagnostics of `severity`, in order.
std::vector<std::string> SummariesOf(const std::vector<tfplugin5::Diagnostic>& diags,
                                     tfplugin5::Diagnostic::Severity severity) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    if (d.severity() == severity) out.push_back(d.summary());
  }
  return out;
}

// The first control character of `text` (C0 but the tab, DEL, C1), as its
// code point, or nullopt.
std::optional<unsigned> ControlIn(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if ((u < 0x20 && u != '\t') || u == 0x7f) return u;
    if (u == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
      return static_cast<unsigned char>(text[i + 1]);
  }
  return std::nullopt;
}

// Secrets with every character that escapes differently in some form: a
// quote, a backslash, a slash, a percent sign, a plus, a control character
// and non-ASCII text. Their pieces between those start with a mark of their
// own ("Qk", "Vw", "Tz"), so a mark found anywhere is a piece of a secret
// left unmasked, whatever form it was in.
constexpr char kHostileClusterPassword[] = "Qk1\"Qk2\\Qk3/Qk4%Qk5+Qk6\x01Qk7\xc3\xa9Qk8";
constexpr char kHostileVcenterPassword[] = "Vw1\"Vw2\\Vw3/Vw4%Vw5+Vw6\x01Vw7\xc3\xa9Vw8";
// A token goes into a header line, where the only control character allowed
// is the tab.
constexpr char kHostileToken[] = "Tz1\"Tz2\\Tz3/Tz4%Tz5+Tz6\tTz7\xc3\xa9Tz8";
constexpr char kHostileTokenJson[] = R"(Tz1\"Tz2\\Tz3/Tz4%Tz5+Tz6\tTz7)"
                                     "\xc3\xa9"
                                     "Tz8";

// Each bad answer of text, to each request of a source's create in turn:
// the token request (the create is refused), the registration (refused too,
// or accepted without an id that the listing could find, which fails the
// create as well), and the closing read after the registration was accepted
// (the source is kept, with a warning). What reaches the host is valid UTF-8 with U+FFFD for
// each bad byte, holds no control character and no piece of a secret, in
// every diagnostic and every log line, and still says what the cluster said.
TEST_F(BadAnswersTest, TextFromTheClusterReachesTheHostReadableAndWithoutSecrets) {
  const std::string ip = "127.47.1.1";
  const std::string token_answer =
      absl::StrCat(R"({"accessToken": ")", kHostileTokenJson, R"(", "tokenType": "Bearer"})");
  const std::string register_call = Call("POST", "/public/protectionSources/register");
  struct Mode {
    std::string name;
    std::string want_in_detail;  // as the host shows it
  };
  const std::vector<Mode> modes = {
      // As the answer to the registration, an accepted create whose answer
      // cannot be read: the listing that would find the source's id gets the
      // same answer, so the source may be registered, as the error says.
      {"invalid UTF-8 in a body", "could not be read (json: invalid JSON"},
      {"invalid UTF-8 in an error page",
       "cluster busy \xef\xbf\xbd\xef\xbf\xbd, r\xef\xbf\xbd"
       "essayez"},
      {"control characters", "injected by the cluster"},
      {"escaped control characters", "injected by the cluster"},
      {"echoed secrets", "refused:"},
      {"echoed secrets in JSON", "refused:"},
  };
  // What an echoing answer quotes: the secrets the callback holds by then.
  const std::vector<std::string> signing_in = {kHostileClusterPassword};
  const std::vector<std::string> signed_in = {kHostileClusterPassword, kHostileVcenterPassword,
                                              kHostileToken};
  struct Step {
    std::string name;
    std::map<std::string, std::string> good;
    std::vector<std::string> echoed;
    std::vector<std::string> want_errors;
    std::vector<std::string> want_warnings;
    std::string want_id;  // "" when nothing is stored
  };
  const std::vector<Step> steps = {
      {"the token request", {}, signing_in, {"Failed to authenticate with Trelvane"}, {}, ""},
      {"the registration",
       {{Call("POST", "/public/accessTokens"), token_answer}},
       signed_in,
       {"Failed to register Trelvane protection source"},
       {},
       ""},
      {"the closing read",
       {{Call("POST", "/public/accessTokens"), token_answer}, {register_call, R"({"id": 4242})"}},
       signed_in,
       {},
       {"Could not check VMware protection source \"vc-a.test\""},
       "4242"},
  };
  Value::Attributes source = SourceConfig();
  source["password"] = Value::String(kHostileVcenterPassword);

  for (const Mode& mode : modes) {
    for (const Step& step : steps) {
      SCOPED_TRACE(mode.name + ", answering " + step.name);
      BadAnswerServer server(ip, {.good_answers = step.good, .echoed = step.echoed});
      server.Answer(mode.name);
      ASSERT_TRUE(server.Start());
      log_.Clear();

      const OverTheWire result =
          CreateOverTheWire(ip, kHostileClusterPassword, kSourceType, source);
      EXPECT_EQ(SummariesOf(result.diags, tfplugin5::Diagnostic::ERROR), step.want_errors);
      EXPECT_EQ(SummariesOf(result.diags, tfplugin5::Diagnostic::WARNING), step.want_warnings);
      if (step.want_id.empty()) {
        EXPECT_TRUE(result.new_state.IsNull());
      } else {
        ASSERT_FALSE(result.new_state.IsNull());
        EXPECT_EQ(result.new_state.GetAttr("id").AsString(), step.want_id);
      }
      ASSERT_FALSE(result.diags.empty());
      EXPECT_THAT(result.diags.back().detail(), HasSubstr(mode.want_in_detail));

      std::vector<std::string> texts;
      for (const auto& d : result.diags) {
        texts.push_back(d.summary());
        texts.push_back(d.detail());
      }
      for (const std::string& line : log_.lines()) {
        texts.push_back(line);
        EXPECT_FALSE(line.starts_with("[ERROR] injected")) << "a forged log line";
      }
      for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(tfplugin::ValidUtf8(text), text);
        EXPECT_EQ(ControlIn(text), std::nullopt);
        for (const char* mark : {"Qk", "Vw", "Tz"}) EXPECT_THAT(text, Not(HasSubstr(mark)));
      }
    }
  }
}

}  // namespace
}  // namespace trelvane
