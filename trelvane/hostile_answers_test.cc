// The cloud edition cluster resource against answers that are broken, cut
// off, of the wrong shape or very large: every callback returns, with the
// outcome a failed request or query calls for. One simulator per test on
// 127.0.0.140-127.0.0.159, on the virtual clock.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "simulator/server.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/testkit/fake_clock.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::Answer;
using testkit::Closed;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::Malformed;
using testkit::Seed;
using testkit::SimCluster;
using testkit::Summaries;
using testkit::Truncated;
using testkit::WarningsOf;
using tfplugin::Value;

// Each test drives tables of cases through one routine, Run, which resets the simulator, plants a
// single fault, calls one callback through Host and compares everything observable with the case's
// expectations. Those are the error, the warnings, the resulting state, the number of information
// queries, the sleeps and the log. The tests are split by the request that is faulted: token,
// create, basic information, destroy. A simulator serves all cases of its test in turn, so a case
// depends on the reset at the start of Run and not on the cases before it.
constexpr char kType[] = "trelvane_cloud_edition_cluster";
constexpr char kTokenPath[] = "/public/accessTokens";
constexpr char kCreatePath[] = "/public/clusters/cloudEdition";
constexpr char kDestroyPath[] = "/public/clusters";
constexpr char kInfoPath[] = "/public/basicClusterInfo";

// Error summaries are compared as whole strings. kAuthFailed also selects an extra check in Run,
// that nothing but the token request was sent.
constexpr char kAuthFailed[] = "Failed to authenticate with Trelvane";
constexpr char kCreateFailed[] = "Failed to create a cloud edition cluster";
constexpr char kDestroyFailed[] = "Failed to destroy cloud edition cluster";
// The log lines and warnings spell out c1, so they hold only while CloudConfig uses that cluster
// name.
constexpr char kCreateStart[] = "[INFO] Create cloud edition cluster: c1";
constexpr char kCreateAccepted[] =
    "[INFO] Create request for cloud edition cluster (c1) successful";
constexpr char kFormed[] = "[INFO] Successfully created cloud edition cluster c1";
constexpr char kDestroyStart[] = "[INFO] Destroy cloud edition cluster: c1";
constexpr char kDestroyAccepted[] =
    "[INFO] Destroy request for cloud edition cluster (c1) successful";
constexpr char kNotChecked[] = "Could not check cloud edition cluster \"c1\"";

// The timeout counts minutes: 1 gives the budget that the warnings report as "after 1 minute",
// which two sleeps of 30 s use up.
Value::Attributes CloudConfig(int64_t timeout) {
  return {{"cluster_name", Value::String("c1")},
          {"node_ips", Value::StringSet({"10.0.0.11", "10.0.0.12", "10.0.0.13"})},
          {"cluster_gateway", Value::String("10.0.0.1")},
          {"cluster_subnet_mask", Value::String("255.255.255.0")},
          {"domain_names", Value::StringSet({})},
          {"ntp_servers", Value::StringSet({"ntp1.example"})},
          {"dns_servers", Value::StringSet({"10.0.0.53"})},
          {"operation_timeout", Value::Int(timeout)}};
}

// `mib` MiB of valid JSON: one long string as the cluster's name.
std::string HugeNamedAnswer(int mib) {
  return absl::StrCat(R"({"name":")", std::string(size_t(mib) << 20, 'n'), R"("})");
}
// Arrays nested 2000 deep where the name should be.
std::string DeeplyNestedAnswer() {
  return absl::StrCat(R"({"name":)", std::string(2000, '['), std::string(2000, ']'), "}");
}

enum class Op { kCreate, kRead, kDestroy };
enum class Id {
  kNone,       // no resource afterwards
  kClusterId,  // created, identified by the cluster's id
  kName,       // created, identified by the cluster's name, as forming
  kKept,       // the prior state, unchanged
};

// In want_lines: the line of an underlying error's text, whatever it says.
constexpr char kAnyCause[] = "<the error's text>";

struct Case {
  const char* name;
  Op op;
  bjson::object fault;
  std::string want_error;  // "" for success
  Id want_id;
  // With a one minute budget, a create that never gets a usable answer queries, sleeps 30 s,
  // queries, sleeps 30 s, and then does the closing read: 3 queries and 2 sleeps. If the first
  // answer shows the cluster formed, there is that query plus the closing read: 2 queries and no
  // sleep. A destroy has no closing read, so waiting out the budget takes 2 queries and 2 sleeps.
  int want_info_queries;  // basic information queries, including the closing read of a create
  int want_sleeps;        // of 30 s each
  std::vector<std::string> want_lines;  // leading log lines; the error's own line follows a failure
  // Summaries of the warnings; each logs one line after want_lines.
  std::vector<std::string> want_warnings = {};
};

class HostileAnswersTest : public testkit::ClockedTest {
 protected:
  // Runs one case against `sim`, with a wait budget of one minute.
  void Run(SimCluster& sim, const Case& c) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed(c.op == Op::kCreate ? "{}" : R"({"name": "c1"})"));
    sim.Fault(c.fault);
    tfplugin::FakeClock& clock = NewClock();
    log_.Clear();
    Host host(sim.ip());
    const Value::Attributes attrs = CloudConfig(1);
    const Value prior = host.State(kType, attrs, "1234");

    tfplugin::Diagnostics diags;
    Value after;
    std::string private_data;
    bool unchanged = false;
    switch (c.op) {
      case Op::kCreate: {
        auto r = host.Create(kType, attrs);
        diags = r.diags;
        after = r.new_state;
        private_data = r.private_data;
        break;
      }
      case Op::kRead: {
        auto r = host.Read(kType, prior);
        diags = r.diags;
        after = r.new_state;
        unchanged = r.unchanged;
        break;
      }
      case Op::kDestroy: {
        auto r = host.Destroy(kType, prior);
        diags = r.diags;
        after = r.new_state;
        break;
      }
    }

    if (c.want_error.empty()) {
      EXPECT_THAT(ErrorsOf(diags), IsEmpty());
    } else {
      EXPECT_THAT(ErrorsOf(diags), ElementsAre(c.want_error));
    }
    EXPECT_EQ(WarningsOf(diags), c.want_warnings);
    switch (c.want_id) {
      case Id::kNone:
        EXPECT_TRUE(after.IsNull()) << after.GetAttr("id").AsString();
        break;
      case Id::kClusterId:
        ASSERT_FALSE(after.IsNull());
        EXPECT_EQ(after.GetAttr("id").AsString(), sim.ClusterId());
        EXPECT_NE(sim.ClusterId(), "");
        break;
      case Id::kName:
        ASSERT_FALSE(after.IsNull());
        EXPECT_EQ(after.GetAttr("id").AsString(), "c1");
        EXPECT_EQ(private_data, R"({"cluster_forming":true})");
        break;
      case Id::kKept:
        EXPECT_TRUE(c.op != Op::kRead || unchanged);
        EXPECT_EQ(after, prior);
        break;
    }
    if (c.want_error == kAuthFailed) {
      EXPECT_EQ(sim.CountOthers(), 0) << "requests after the token request failed";
    }
    EXPECT_EQ(sim.Count("GET", kInfoPath), c.want_info_queries);
    EXPECT_EQ(clock.Sleeps(), std::vector<std::chrono::milliseconds>(c.want_sleeps, seconds(30)));

    // The expected lines, then exactly one line for the failure's cause.
    const std::vector<std::string>& lines = log_.lines();
    const size_t want_count =
        c.want_lines.size() + (c.want_error.empty() ? 0 : 1) + c.want_warnings.size();
    ASSERT_EQ(lines.size(), want_count) << ::testing::PrintToString(lines);
    EXPECT_TRUE(std::equal(c.want_lines.begin(), c.want_lines.end(), lines.begin(),
                           [](const std::string& want, const std::string& line) {
                             return want == kAnyCause || want == line;
                           }));
    for (const std::string& line : lines) {
      EXPECT_THAT(line, Not(HasSubstr(kPassword)));
      EXPECT_LT(line.size(), 4096u) << "a huge answer reached the log";
    }
  }
};

TEST_F(HostileAnswersTest, TokenRequest) {
  SimCluster sim("127.0.0.140");
  ASSERT_TRUE(sim.Start());
  // Create expects no log line here but destroy expects its start line: create logs its start only
  // once it has a token, destroy before it asks for one.
  const std::vector<Case> cases = {
      {"create, malformed token answer",
       Op::kCreate,
       Malformed("POST", kTokenPath),
       kAuthFailed,
       Id::kNone,
       0,
       0,
       {}},
      {"create, truncated token answer",
       Op::kCreate,
       Truncated("POST", kTokenPath),
       kAuthFailed,
       Id::kNone,
       0,
       0,
       {}},
      {"create, connection closed",
       Op::kCreate,
       Closed("POST", kTokenPath),
       kAuthFailed,
       Id::kNone,
       0,
       0,
       {}},
      {"create, 500 with an HTML page",
       Op::kCreate,
       Answer("POST", kTokenPath, 500, "<html><body><h1>Internal Server Error</h1></body></html>"),
       kAuthFailed,
       Id::kNone,
       0,
       0,
       {}},
      {"create, token answer is an array",
       Op::kCreate,
       Answer("POST", kTokenPath, 201, "[]"),
       kAuthFailed,
       Id::kNone,
       0,
       0,
       {}},
      {"read, connection closed",
       Op::kRead,
       Closed("POST", kTokenPath),
       kAuthFailed,
       Id::kKept,
       0,
       0,
       {}},
      {"destroy, malformed token answer",
       Op::kDestroy,
       Malformed("POST", kTokenPath),
       kAuthFailed,
       Id::kKept,
       0,
       0,
       {kDestroyStart}},
  };
  for (const Case& c : cases) Run(sim, c);
}

// A create answer that the node accepted (200 or 201) but that cannot be
// read: the node may be forming the cluster, so the create waits for it
// under the cluster's name, as for an answer without a cluster id, and keeps
// it as forming when the wait ends without it (these nodes never formed
// it). An answer that never came fails the create.
TEST_F(HostileAnswersTest, CreateAnswer) {
  SimCluster sim("127.0.0.141");
  ASSERT_TRUE(sim.Start());
  const std::vector<std::string> unread = {
      kCreateStart, kAnyCause,
      "[WARN] Create answer for cloud edition cluster (c1) could not be read; the cluster name "
      "is its identifier",
      kCreateAccepted};
  const std::vector<std::string> gave_up = {
      "Stopped waiting for cloud edition cluster \"c1\" to form (after 1 minute)"};
  const std::vector<Case> cases = {
      {"malformed", Op::kCreate, Malformed("POST", kCreatePath), "", Id::kName, 3, 2, unread,
       gave_up},
      {"truncated", Op::kCreate, Truncated("POST", kCreatePath), "", Id::kName, 3, 2, unread,
       gave_up},
      {"connection closed",
       Op::kCreate,
       Closed("POST", kCreatePath),
       kCreateFailed,
       Id::kNone,
       0,
       0,
       {kCreateStart}},
      {"an array instead of an object", Op::kCreate,
       Answer("POST", kCreatePath, 201, R"([{"clusterId": 5}])"), "", Id::kName, 3, 2, unread,
       gave_up},
      {"clusterId as a string", Op::kCreate,
       Answer("POST", kCreatePath, 201, R"({"clusterId": "5"})"), "", Id::kName, 3, 2, unread,
       gave_up},
      {"200 with an empty body", Op::kCreate, Answer("POST", kCreatePath, 200, ""), "", Id::kName,
       3, 2, unread, gave_up},
  };
  for (const Case& c : cases) Run(sim, c);
}

// A basic information answer that cannot be decoded is a failed query: the
// create waits out its budget and keeps the cluster's id, the read keeps
// the resource, each saying that it could not check the cluster.
TEST_F(HostileAnswersTest, BasicInformationAnswer) {
  SimCluster sim("127.0.0.142");
  ASSERT_TRUE(sim.Start());
  const std::vector<std::string> waited = {kCreateStart, kCreateAccepted};
  const std::vector<std::string> formed = {kCreateStart, kCreateAccepted, kFormed};
  const std::vector<std::string> gave_up = {
      "Stopped waiting for cloud edition cluster \"c1\" to form (after 1 minute)", kNotChecked};
  const std::vector<Case> cases = {
      {"create, malformed", Op::kCreate, Malformed("GET", kInfoPath), "", Id::kClusterId, 3, 2,
       waited, gave_up},
      {"create, truncated", Op::kCreate, Truncated("GET", kInfoPath), "", Id::kClusterId, 3, 2,
       waited, gave_up},
      {"create, connection closed", Op::kCreate, Closed("GET", kInfoPath), "", Id::kClusterId, 3, 2,
       waited, gave_up},
      {"create, name as a number", Op::kCreate, Answer("GET", kInfoPath, 200, R"({"name": 7})"), "",
       Id::kClusterId, 3, 2, waited, gave_up},
      {"create, name nested 2000 deep", Op::kCreate,
       Answer("GET", kInfoPath, 200, DeeplyNestedAnswer()), "", Id::kClusterId, 3, 2, waited,
       gave_up},
      {"create, an array", Op::kCreate, Answer("GET", kInfoPath, 200, R"([{"name": "c1"}])"), "",
       Id::kClusterId, 3, 2, waited, gave_up},
      // Large but valid: the name is there, so the cluster has formed; past
      // the limit of a single record, the query fails.
      {"create, a 6 MiB name", Op::kCreate, Answer("GET", kInfoPath, 200, HugeNamedAnswer(6)), "",
       Id::kClusterId, 2, 0, formed},
      {"create, a 24 MiB name", Op::kCreate, Answer("GET", kInfoPath, 200, HugeNamedAnswer(24)), "",
       Id::kClusterId, 3, 2, waited, gave_up},
      {"read, malformed",
       Op::kRead,
       Malformed("GET", kInfoPath),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
      {"read, truncated",
       Op::kRead,
       Truncated("GET", kInfoPath),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
      {"read, connection closed",
       Op::kRead,
       Closed("GET", kInfoPath),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
      {"read, name as a number",
       Op::kRead,
       Answer("GET", kInfoPath, 200, R"({"name": 7})"),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
      {"read, name nested 2000 deep",
       Op::kRead,
       Answer("GET", kInfoPath, 200, DeeplyNestedAnswer()),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
      {"read, a 6 MiB name",
       Op::kRead,
       Answer("GET", kInfoPath, 200, HugeNamedAnswer(6)),
       "",
       Id::kKept,
       1,
       0,
       {}},
      {"read, a 24 MiB name",
       Op::kRead,
       Answer("GET", kInfoPath, 200, HugeNamedAnswer(24)),
       "",
       Id::kKept,
       1,
       0,
       {},
       {kNotChecked}},
  };
  for (const Case& c : cases) Run(sim, c);
}

TEST_F(HostileAnswersTest, DestroyAnswer) {
  SimCluster sim("127.0.0.143");
  ASSERT_TRUE(sim.Start());
  // A failed DELETE keeps the resource in the state, so that a later destroy can try again. Once
  // the DELETE is accepted, unreadable answers no longer make it fail: the resource leaves the
  // state with a warning after the budget is spent.
  const std::vector<Case> cases = {
      {"connection closed",
       Op::kDestroy,
       Closed("DELETE", kDestroyPath),
       kDestroyFailed,
       Id::kKept,
       0,
       0,
       {kDestroyStart}},
      {"503",
       Op::kDestroy,
       Answer("DELETE", kDestroyPath, 503, R"({"message": "busy"})"),
       kDestroyFailed,
       Id::kKept,
       0,
       0,
       {kDestroyStart}},
      {"truncated",
       Op::kDestroy,
       Truncated("DELETE", kDestroyPath),
       kDestroyFailed,
       Id::kKept,
       0,
       0,
       {kDestroyStart}},
      // Accepted, then the dissolving cluster answers garbage until the budget is spent.
      {"malformed answers while dissolving",
       Op::kDestroy,
       Malformed("GET", kInfoPath),
       "",
       Id::kNone,
       2,
       2,
       {kDestroyStart, kDestroyAccepted},
       {"Stopped waiting for cloud edition cluster \"c1\" to dissolve (after 1 minute)"}},
  };
  for (const Case& c : cases) Run(sim, c);
}

}  // namespace
}  // namespace trelvane
