// The common operation shape, driven through real operations against a
// loopback HTTPS server (addresses 127.0.0.30-127.0.0.35).
#include "operation/operation.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "cluster/cluster.h"
#include "clusters/clusters.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "protectionjobs/protectionjobs.h"
#include "tests/support/https_server.h"
#include "tests/support/scoped_env.h"

namespace operation {
namespace {

using ::managementsdk::testkit::AuthorizedConfigFor;
using ::managementsdk::testkit::ConfigFor;
using ::testing::HasSubstr;
using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// Runs real operations on clusters, cluster and protection jobs objects against loopback HTTPS
// servers, then checks both sides: the requests the server recorded, and the value or error the
// caller got back. Most tests walk a table of cases, with SCOPED_TRACE naming the failing row. A
// few call CallForStatus, CheckStatus, LimitOf or StallWindow directly, to reach inputs that are
// awkward to produce through an operation. Together the tables fix the order of the checks before
// sending: missing body, then URL, then token, then encoding of the body. Two kinds of state reach
// beyond a single call, the default transport and the environment variables, so the tests that
// change them do it through objects tied to a scope.
constexpr char kBase[] = "/quarnservices/api/v1";

// Gives a create body that passes the required-body check. Callers keep the result in a local and
// pass its address, so that local has to outlive the calls made with it.
models::CreateCloudClusterParameters CloudParams() {
  models::CreateCloudClusterParameters p;
  p.ClusterName = "c1";
  p.NodeIps = std::vector<std::string>{"10.0.0.1"};
  return p;
}

// Every step that fails before sending returns its sentence and sends nothing.
TEST(OperationTest, FailuresBeforeSendingSendNothing) {
  HttpsServer server("127.0.0.30");
  // With a successful answer ready for whatever arrives, an operation that did send would come
  // back without an error and fail its row, as well as raise the request count checked at the end.
  server.SetFallback([](const RecordedRequest&) { return Reply::Json("{}"); });
  ASSERT_TRUE(server.Start());
  const models::CreateCloudClusterParameters params = CloudParams();

  using Config = std::shared_ptr<configuration::CONFIGURATION>;
  struct Case {
    std::string name;
    Config config;
    // Operations return different result types; reducing each to a Status lets one table hold them
    // all.
    std::function<apihelper::Status(Config)> call;
    std::string want;
  };
  // Captures the pointer, not the record, so nullptr can be passed through to stand for a missing
  // body.
  auto create = [](const models::CreateCloudClusterParameters* body) {
    return [body](Config c) -> apihelper::Status {
      auto r = clusters::NewCLUSTERS(std::move(c))->CreateCloudCluster(body);
      if (!r) return std::unexpected(r.error());
      return {};
    };
  };
  auto destroy = [](Config c) { return clusters::NewCLUSTERS(std::move(c))->DestroyCluster(); };
  // The returned text is dropped and only a failure is passed on, which is all these rows compare.
  auto raw_keys = [](Config c) -> apihelper::Status {
    auto r = clusters::NewCLUSTERS(std::move(c))->GetClusterKeys({});
    if (!r) return std::unexpected(r.error());
    return {};
  };
  const std::string missing_body =
      "The parameter 'body' is a required parameter and cannot be nil.";
  const std::string missing_token = kMissingTokenError;
  // Rows that lack two things at once fix which error wins. For example, ConfigFor("") with
  // destroy has neither a usable host nor a token, and must report "Invalid Url format."; with a
  // null body as well as no host, the body's sentence comes first. Swapping two checks in the
  // operation code breaks one of the "beats" rows.
  const std::vector<Case> cases = {
      {"missing body", AuthorizedConfigFor(server.ip()), create(nullptr), missing_body},
      {"missing body beats missing token", ConfigFor(server.ip()), create(nullptr), missing_body},
      {"missing body beats URL error", AuthorizedConfigFor(""), create(nullptr), missing_body},
      {"missing token on create", ConfigFor(server.ip()), create(&params), missing_token},
      {"missing token on destroy", ConfigFor(server.ip()), destroy, missing_token},
      {"missing token on a catalogue operation", ConfigFor(server.ip()), raw_keys, missing_token},
      {"URL error beats missing token", ConfigFor(""), destroy, "Invalid Url format."},
      {"URL error with a token", AuthorizedConfigFor(""), create(&params), "Invalid Url format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apihelper::Status status = c.call(c.config);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().text(), c.want);
    // api() is set when a server's status was refused. Here no answer exists, so it has to stay
    // null and callers can tell the two kinds of failure apart.
    EXPECT_EQ(status.error().api(), nullptr);
  }
  // Counted once after the loop, so a request sent by any row shows up here.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(OperationTest, BodyEncodingFailsAfterTheTokenCheckAndSendsNothing) {
  HttpsServer server("127.0.0.31");
  ASSERT_TRUE(server.Start());
  // Nothing here asks for a token, yet the first call below fails for want of one: an operation
  // needs a token by default.
  constexpr Operation kOp{
      .method = unirest::HttpMethod::kPost, .path = "/public/x", .body = BodyKind::kRecord};
  // The body is a function that the call runs when it needs the text, not a finished string. This
  // one fails each time it runs, so the first error reported shows how far the call got.
  CallParts parts{
      .body = []() -> apihelper::Result<std::string> { return apihelper::Fail("json: NaN"); }};

  // The same operation and parts are used for both calls; only the config differs. Without a token
  // the encoder's failure must not surface, which puts the token check ahead of the encoding.
  apihelper::Status no_token = CallForStatus(*ConfigFor(server.ip()), kOp, parts);
  ASSERT_FALSE(no_token.has_value());
  EXPECT_EQ(no_token.error().text(), kMissingTokenError);

  apihelper::Status bad_body = CallForStatus(*AuthorizedConfigFor(server.ip()), kOp, parts);
  ASSERT_FALSE(bad_body.has_value());
  // The encoder's own words, "json: NaN", are replaced by a fixed sentence; the comparison is
  // exact, so appending the cause would fail here.
  EXPECT_EQ(bad_body.error().text(), "Invalid JSON in the query");
  EXPECT_EQ(server.request_count(), 0u);
}

TEST(OperationTest, HeadersFollowTokenBodyAndResult) {
  HttpsServer server("127.0.0.32");
  // One answer has to suit all the calls below: those that decode a record find their fields in
  // it, and those that return text or nothing take it as it is.
  server.SetFallback(
      [](const RecordedRequest&) { return Reply::Json(R"({"clusterId":1,"name":"n"})"); });
  ASSERT_TRUE(server.Start());
  std::shared_ptr<configuration::CONFIGURATION> config = AuthorizedConfigFor(server.ip());
  std::shared_ptr<clusters::CLUSTERS> clusters = clusters::NewCLUSTERS(config);
  std::shared_ptr<cluster::CLUSTER> cluster = cluster::NewCLUSTER(config);
  const models::CreateCloudClusterParameters params = CloudParams();

  struct Case {
    std::string name;
    // The functions capture by reference, so the clients and params above must stay alive until
    // the loop ends.
    std::function<bool()> call;  // true on success
    std::string method;
    std::string path;
    bool accept;
    bool content_type;
    bool authorization;
  };
  // Accept goes with operations that return a result, Content-Type with a body that is sent, and
  // Authorization with operations that need a token. The basic info row shows the last one: the
  // config holds a token, yet the header must be absent. The two catalogue rows differ in
  // Content-Type because only the second passes a body.
  const std::vector<Case> cases = {
      {"create", [&] { return clusters->CreateCloudCluster(&params).has_value(); }, "POST",
       "/public/clusters/cloudEdition", true, true, true},
      {"destroy", [&] { return clusters->DestroyCluster().has_value(); }, "DELETE",
       "/public/clusters", false, false, true},
      {"basic info", [&] { return cluster->GetBasicClusterInfo().has_value(); }, "GET",
       "/public/basicClusterInfo", true, false, false},
      {"catalogue without body", [&] { return cluster->GetCluster({}).has_value(); }, "GET",
       "/public/cluster", true, false, true},
      {"catalogue with body", [&] { return cluster->UpdateCluster({.body = "{}"}).has_value(); },
       "PUT", "/public/cluster", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the previous row's request, so that the single entry expected below belongs to this
    // call.
    server.ClearRequests();
    ASSERT_TRUE(c.call());
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    const RecordedRequest& r = got[0];
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.target, std::string(kBase) + c.path);
    EXPECT_EQ(r.Header("User-Agent"), kUserAgent);
    // A header that was not sent is expected to read as an empty string, so this one comparison
    // covers both presence and absence.
    EXPECT_EQ(r.Header("Accept"), c.accept ? "application/json" : "");
    EXPECT_EQ(r.HasHeader("Content-Type"), c.content_type);
    if (c.content_type) {
      EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(r.HasHeader("Authorization"), c.authorization);
    if (c.authorization) {
      // This is the value that the token in AuthorizedConfigFor produces.
      EXPECT_EQ(r.Header("Authorization"), "T S");
    }
    if (!c.content_type) {
      EXPECT_EQ(r.body, "");
    }
  }
}

TEST(OperationTest, CheckStatusAcceptsOnly200To206) {
  struct Case {
    int64_t code;
    const char* reason;  // nullptr: accepted
  };
  // The rows sit on both sides of each boundary: 199 and 200, 206 and 207. Code 0 has a reason of
  // its own, "Error", while -1 gets the same one as any other refused code, so a test for "less
  // than 1" would be wrong.
  const Case cases[] = {{0, "Error"},
                        {100, "HTTP Response Not OK"},
                        {199, "HTTP Response Not OK"},
                        {200, nullptr},
                        {204, nullptr},
                        {206, nullptr},
                        {207, "HTTP Response Not OK"},
                        {-1, "HTTP Response Not OK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    unirest::Response answer;
    answer.Code = c.code;
    answer.RawBody = "raw";
    apihelper::Status status = CheckStatus(answer);
    ASSERT_EQ(status.has_value(), c.reason == nullptr);
    if (c.reason == nullptr) continue;
    ASSERT_NE(status.error().api(), nullptr);
    EXPECT_EQ(status.error().api()->Reason, c.reason);
    EXPECT_EQ(status.error().api()->ResponseCode, c.code);
    // The text ends in a space after the body. For 207 it is "Response status code: 207, Response:
    // raw " and callers that compare whole strings depend on that.
    EXPECT_EQ(status.error().text(),
              absl::StrCat("Response status code: ", c.code, ", Response: raw "));
  }
}

// Statuses, and results decoded or not. An answer whose status accepted the
// request but which could not be read, because it does not decode or because
// its transfer failed, is marked accepted; a refused one never is.
TEST(OperationTest, StatusMappingAndResultDecoding) {
  HttpsServer server("127.0.0.33");
  ASSERT_TRUE(server.Start());
  unirest::Transport quick;
  // A stalled body fails once this window passes without enough progress, so the two stalling rows
  // end quickly instead of waiting for the built-in window.
  quick.progress_window = std::chrono::milliseconds(100);
  unirest::SetDefaultTransportForTesting(&quick);
  // Declared after quick and therefore destroyed before it, so the default transport stops
  // pointing at quick while quick still exists. It also runs when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() { unirest::SetDefaultTransportForTesting(nullptr); }
  } restore;
  std::shared_ptr<configuration::CONFIGURATION> config = AuthorizedConfigFor(server.ip());
  std::shared_ptr<clusters::CLUSTERS> clusters = clusters::NewCLUSTERS(config);
  std::shared_ptr<protectionjobs::PROTECTIONJOBS> jobs = protectionjobs::NewPROTECTIONJOBS(config);
  const models::CreateCloudClusterParameters params = CloudParams();

  // One operation for each way of treating the answer: decode a record, ignore the body, decode a
  // list.
  enum class Op {
    kRecord,  // CreateCloudCluster
    kStatus,  // DestroyCluster
    kList,    // GetProtectionJobs
  };
  struct Case {
    std::string name;
    int status;
    std::string body;
    Op op;
    bool ok;
    bool want_record;       // a record came back (with clusterId 7), or a list of one
    std::string api_error;  // expected APIError text; "" for none
    bool accepted = false;  // the error is marked accepted
    bool stalls = false;    // the body stops after its first byte
  };
  // A failed row with an empty api_error means the answer could not be read, so there is no API
  // error. Whether it is marked accepted follows the status, not the cause: a stalled 200 is
  // accepted and a stalled 503 is not. The stalled 200 uses DestroyCluster, which ignores the
  // body's content but still needs the transfer to finish. An empty 204 is fine for that
  // operation, yet an error for one that must decode a record, whereas "null" decodes to a null
  // record without an error.
  const std::vector<Case> cases = {
      {"200 record", 200, R"({"clusterId":7})", Op::kRecord, true, true, ""},
      {"206 is success", 206, R"({"clusterId":7})", Op::kRecord, true, true, ""},
      {"null answer gives no record", 200, "null", Op::kRecord, true, false, ""},
      {"204 empty body cannot be decoded", 204, "", Op::kRecord, false, false, "", true},
      {"undecodable body", 200, R"({"clusterId":"x"})", Op::kRecord, false, false, "", true},
      {"a list", 200, R"([{"id":7}])", Op::kList, true, true, ""},
      {"a record where a list belongs", 200, R"({"id":7})", Op::kList, false, false, "", true},
      {"204 without result", 204, "", Op::kStatus, true, false, ""},
      {"body ignored without result", 200, "not json", Op::kStatus, true, false, ""},
      {"200 whose body stalls", 200, R"({"clusterId":7})", Op::kStatus, false, false, "", true,
       true},
      {"503 whose body stalls", 503, R"({"message":"busy"})", Op::kRecord, false, false, "", false,
       true},
      {"207", 207, "multi", Op::kRecord, false, false,
       "Response status code: 207, Response: multi "},
      {"300", 300, "choices", Op::kRecord, false, false,
       "Response status code: 300, Response: choices "},
      {"304", 304, "", Op::kStatus, false, false, "Response status code: 304, Response:  "},
      {"404", 404, "nope", Op::kStatus, false, false, "Response status code: 404, Response: nope "},
      {"500", 500, R"({"message":"boom"})", Op::kRecord, false, false,
       R"(Response status code: 500, Response: {"message":"boom"} )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = Reply::Json(c.body, c.status);
    if (c.stalls) reply.stall_after_bytes = 1;
    // All three routes get this row's reply, so the row selects its operation through op alone.
    server.Handle("POST", std::string(kBase) + "/public/clusters/cloudEdition", reply);
    server.Handle("DELETE", std::string(kBase) + "/public/clusters", reply);
    server.Handle("GET", std::string(kBase) + "/public/protectionJobs", reply);

    // Stays empty on success. The value is checked inside the switch, where its type is known, and
    // the error checks after it are shared by the three operations.
    std::optional<apihelper::Error> error;
    switch (c.op) {
      case Op::kRecord:
        if (auto r = clusters->CreateCloudCluster(&params)) {
          // Two levels: r says whether the call succeeded, and *r is a pointer that may be null
          // even then.
          EXPECT_EQ(*r != nullptr, c.want_record);
          if (*r != nullptr) {
            EXPECT_EQ((*r)->ClusterId, 7);
          }
        } else {
          error = r.error();
        }
        break;
      case Op::kStatus:
        if (auto r = clusters->DestroyCluster(); !r) error = r.error();
        break;
      case Op::kList:
        if (auto r = jobs->GetProtectionJobs({})) {
          ASSERT_EQ(r->size(), 1u);
          EXPECT_EQ((*r)[0].Id, 7);
        } else {
          error = r.error();
        }
        break;
    }
    EXPECT_EQ(!error.has_value(), c.ok) << (error ? error->text() : "");
    if (!error) continue;
    EXPECT_EQ(error->accepted(), c.accepted) << error->text();
    if (c.api_error.empty()) {
      EXPECT_EQ(error->api(), nullptr) << error->text();
      continue;
    }
    ASSERT_NE(error->api(), nullptr);
    // An empty body leaves two spaces at the end, one before it and one after, as in the 304 row.
    EXPECT_EQ(error->text(), c.api_error);
    EXPECT_EQ(error->api()->ResponseCode, c.status);
    EXPECT_EQ(error->api()->Reason, "HTTP Response Not OK");
    // The body is kept as the server sent it, even when it is JSON with a message inside.
    EXPECT_EQ(error->api()->Response, c.body);
  }
}

TEST(OperationTest, CatalogueOperationFillsPathAndQueryAndReturnsTheBody) {
  HttpsServer server("127.0.0.34");
  server.SetFallback([](const RecordedRequest&) { return Reply::Json(R"({"ok":true})"); });
  ASSERT_TRUE(server.Start());
  std::shared_ptr<clusters::CLUSTERS> clusters =
      clusters::NewCLUSTERS(AuthorizedConfigFor(server.ip()));

  // The values are matched by name: id fills its place in the path, giving /nodes/42, and force
  // becomes ?force=true. The optional is a temporary that lives until this statement ends, which
  // covers the whole call.
  apihelper::Result<std::string> removed = clusters->RemoveNode(
      {.path = {{"id", int64_t{42}}},
       .query = {{"force", apihelper::Value::RefTo(std::optional<bool>(true))}}});
  ASSERT_TRUE(removed.has_value()) << removed.error().text();
  // A catalogue operation hands back the answer's text without decoding it.
  EXPECT_EQ(*removed, R"({"ok":true})");

  apihelper::Result<std::string> changed =
      clusters->ChangeServiceState({.body = R"({"action":"kStop","services":["kMagneto"]})"});
  ASSERT_TRUE(changed.has_value()) << changed.error().text();

  // The calls ran one after the other, so index 0 is the removal and index 1 the state change.
  std::vector<RecordedRequest> got = server.requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].method, "DELETE");
  EXPECT_EQ(got[0].target, std::string(kBase) + "/public/clusters/nodes/42?force=true");
  EXPECT_EQ(got[0].body, "");
  EXPECT_EQ(got[1].method, "POST");
  EXPECT_EQ(got[1].target, std::string(kBase) + "/public/clusters/services/states");
  EXPECT_EQ(got[1].body, R"({"action":"kStop","services":["kMagneto"]})");
  EXPECT_EQ(got[1].Header("Content-Type"), "application/json; charset=utf-8");
}

TEST(OperationTest, TransportErrorIsReturnedUnchanged) {
  // Nothing listens on this address: the connection is refused.
  std::shared_ptr<clusters::CLUSTERS> clusters =
      clusters::NewCLUSTERS(AuthorizedConfigFor("127.0.0.35"));
  apihelper::Status status = clusters->DestroyCluster();
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().api(), nullptr);
  EXPECT_FALSE(status.error().text().empty());
  // "T S" is the Authorization value this config would send; the error text must not carry it.
  EXPECT_THAT(status.error().text(), ::testing::Not(HasSubstr("T S")));
}

// The limit of a source tree comes from the variable when it is set, and a
// value that is no positive whole number of MiB fails the operation.
TEST(OperationTest, TreeLimitFollowsTheVariable) {
  struct Case {
    const char* value;  // nullptr: unset
    size_t want_bytes;  // 0: an error
  };
  // An empty value counts as unset and gives the default of 1 GiB. Otherwise the number is
  // multiplied by 2^20: "2048" gives 2^31 bytes, written here as 2 << 30. The twenty-digit number
  // does not fit in 64 bits and has to be refused rather than wrapped or cut to the largest value.
  const std::vector<Case> cases = {
      {nullptr, size_t{1} << 30},
      {"", size_t{1} << 30},
      {"2048", size_t{2} << 30},
      {"1", size_t{1} << 20},
      {"0", 0},
      {"-5", 0},
      {"1.5", 0},
      {"lots", 0},
      {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    // Set anew for each row and before LimitOf, which has to read the variable when called; a
    // limit remembered from an earlier call would fail the next row.
    tests::support::ScopedEnv env(kTreeLimitVariable, c.value);
    auto limit = LimitOf(AnswerSize::kTree);
    if (c.want_bytes == 0) {
      ASSERT_FALSE(limit.has_value());
      EXPECT_EQ(
          limit.error().text(),
          absl::StrCat("TRELVANE_MAX_ANSWER_MIB must be a positive whole number of MiB, not \"",
                       c.value, "\""));
      continue;
    }
    ASSERT_TRUE(limit.has_value()) << limit.error().text();
    EXPECT_EQ(limit->bytes, c.want_bytes);
    // The variable leaves the other limits alone.
    EXPECT_EQ(LimitOf(AnswerSize::kRecord)->bytes, kRecordAnswerBytes);
    EXPECT_EQ(LimitOf(AnswerSize::kListing)->bytes, kListingAnswerBytes);
  }
}

// The stall rule's window comes from the variable when it is set; a value
// that is no positive whole number of seconds fails the operation before
// anything is sent.
TEST(OperationTest, StallWindowFollowsTheVariable) {
  struct Case {
    const char* value;     // nullptr: unset
    int64_t want_seconds;  // 0: the transport keeps its own; -1: an error
  };
  // 4294967297 is 2^32 + 1, which would turn into 1 if narrowed to 32 bits, so it must be refused
  // before any such conversion. "2s" checks that text after the number is not skipped.
  const std::vector<Case> cases = {
      {nullptr, 0},
      {"", 0},
      {"2", 2},
      {"3600", 3600},
      {"0", -1},
      {"-5", -1},
      {"1.5", -1},
      {"2s", -1},
      {"lots", -1},
      {"4294967297", -1},
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
    tests::support::ScopedEnv env(kStallWindowVariable, c.value);
    auto window = StallWindow();
    if (c.want_seconds >= 0) {
      ASSERT_TRUE(window.has_value()) << window.error().text();
      // An unset variable is a success holding an empty optional. Turning that into 0 cannot hide
      // a real setting, because "0" itself is refused.
      EXPECT_EQ(window->value_or(std::chrono::seconds(0)).count(), c.want_seconds);
      continue;
    }
    const std::string want = absl::StrCat(
        "TRELVANE_ANSWER_STALL_SECONDS must be a positive whole number of seconds, not \"", c.value,
        "\"");
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error().text(), want);
    // Nothing listens there: a request that went out would fail to connect.
    apihelper::Status status =
        clusters::NewCLUSTERS(AuthorizedConfigFor("127.47.0.1"))->DestroyCluster();
    ASSERT_FALSE(status.has_value());
    // Getting the same sentence as StallWindow, and not a connection error, shows that the
    // operation stopped at the setting.
    EXPECT_EQ(status.error().text(), want);
  }
}

}  // namespace
}  // namespace operation
