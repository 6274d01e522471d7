// Injected faults per operation and the stalled TLS handshake.
#include <gtest/gtest.h>

#include <chrono>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// Each test gets a fresh simulator, so rules and cluster changes do not carry over. SetUp asks for
// a token before a test adds its rules, which keeps the sign-in clear of them.
class FaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(h_.start_error(), "");
    ASSERT_FALSE(h_.Token().empty());
  }
  // A failed ASSERT here leaves this helper but not the calling test, which runs on with the
  // failure recorded.
  void AddFault(const std::string& rule) {
    HttpResult r = h_.Admin("POST", "/simulator/faults", rule);
    ASSERT_EQ(r.status, 201) << r.body;
  }
  std::vector<long> Statuses(const std::string& method, const std::string& path, int n) {
    std::vector<long> out;
    for (int i = 0; i < n; ++i) out.push_back(h_.Api(method, path).status);
    return out;
  }
  SimHarness h_{"127.0.0.57"};
};

// The sequences show how skip and times count. With times 2 the third request is served again, and
// with skip 1 and times 1 only the second is faulted. In the case with {id}, the rule gives the
// first 404 and the cluster itself the second, since the rule is spent by then.
TEST_F(FaultsTest, AnswersPerOperation) {
  struct Case {
    const char* rule;
    const char* method;
    const char* path;
    std::vector<long> statuses;
  } cases[] = {
      {R"({"method":"GET","path":"/public/protectionJobs","status":503,"times":2})",
       "GET",
       "/public/protectionJobs",
       {503, 503, 200}},
      {R"({"path":"/public/protectionRuns","status":500,"skip":1,"times":1})",
       "GET",
       "/public/protectionRuns",
       {200, 500, 200}},
      {R"({"method":"POST","path":"/public/protectionJobs","status":500})",
       "GET",
       "/public/protectionJobs",
       {200}},
      {R"({"path":"/quarnservices/api/v1/public/restore/*","status":502,"times":1})",
       "GET",
       "/public/restore/tasks",
       {502, 200}},
      {R"({"method":"GET","path":"/public/restore/tasks/{id}","status":404,"times":1})",
       "GET",
       "/public/restore/tasks/7",
       {404, 404}},
      {R"({"path":"/public/basicClusterInfo","status":207,"body":"{}","times":1})",
       "GET",
       "/public/basicClusterInfo",
       {207, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    AddFault(c.rule);
    EXPECT_EQ(Statuses(c.method, c.path, static_cast<int>(c.statuses.size())), c.statuses);
    // A rule without times, such as the one for POST, would otherwise stay and meet the requests
    // of later cases.
    h_.Admin("DELETE", "/simulator/faults");
  }
}

TEST_F(FaultsTest, BodiesAndBrokenAnswers) {
  AddFault(R"({"path":"/public/protectionJobs","status":400,"body":{"message":"nope"},"times":1})");
  HttpResult r = h_.Api("GET", "/public/protectionJobs");
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, R"({"message":"nope"})");

  // An error page in ISO-8859-1, and bytes that are no text at all.
  AddFault(R"({"path":"/public/protectionJobs","status":503,"contentType":"text/html",
               "bodyBase64":"cullc3NheWV6IJv/","times":1})");
  r = h_.Api("GET", "/public/protectionJobs");
  EXPECT_EQ(r.status, 503);
  // The literal is split because a hex escape takes in all hex digits that follow, and the "e" of
  // the next word is one.
  EXPECT_EQ(r.body,
            "r\xe9"
            "essayez \x9b\xff");

  AddFault(R"({"path":"/public/protectionJobs","action":"malformed","times":1})");
  r = h_.Api("GET", "/public/protectionJobs");
  EXPECT_EQ(r.status, 200);
  // The status is an ordinary 200, so the fault shows in the body alone, which does not parse.
  EXPECT_TRUE(r.Json().is_null()) << r.body;

  AddFault(R"({"path":"/public/protectionJobs","action":"truncate","times":1})");
  // The declared Content-Length is longer than what arrives before the connection closes, which
  // curl reports as a partial file.
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").curl, CURLE_PARTIAL_FILE);

  AddFault(R"({"path":"/public/protectionJobs","action":"close","times":1})");
  r = h_.Api("GET", "/public/protectionJobs");
  EXPECT_NE(r.curl, CURLE_OK);
  // No status line was received, so there is no status to report.
  EXPECT_EQ(r.status, 0);

  // The rules above had one use each and are spent, so the request is served as usual.
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").status, 200);
}

TEST_F(FaultsTest, RepeatedBodies) {
  AddFault(R"({"path":"/public/protectionJobs","status":200,"times":2,
               "repeatBody":{"head":"[","item":"{\"id\":7}","times":3,"tail":"]"}})");
  // Both uses of the rule give the same body, with commas between the copies and none after the
  // last.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").body, R"([{"id":7},{"id":7},{"id":7}])");
  AddFault(
      R"({"path":"/public/protectionJobs","status":200,"times":1,"repeatBody":{"head":"[]","times":0}})");
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").body, "[]");

  // Large bodies arrive whole.
  AddFault(R"({"path":"/public/viewBoxes","status":200,"times":1,
               "repeatBody":{"head":"[","item":"\"0123456789abcdef\"","times":400000,"tail":"]"}})");
  HttpResult big = h_.Api("GET", "/public/viewBoxes");
  // An item is 18 characters with its quotes, or 19 with a comma. The last copy has no comma and
  // the brackets add 2, which makes 7600001 bytes.
  EXPECT_EQ(big.body.size(), 2 + 400000 * 19 - 1);
  EXPECT_EQ(big.Json().as_array().size(), 400000u);

  // In turn: two body forms at once, a negative count, an unknown member, and a body far beyond
  // the size limit.
  for (const char* bad : {R"({"path":"/x","body":"a","repeatBody":{"item":"b","times":1}})",
                          R"({"path":"/x","repeatBody":{"item":"b","times":-1}})",
                          R"({"path":"/x","repeatBody":{"item":"b","times":1,"colour":"red"}})",
                          R"({"path":"/x","repeatBody":{"item":"bb","times":999999999999}})"}) {
    EXPECT_EQ(h_.Admin("POST", "/simulator/faults", bad).status, 400) << bad;
  }
}

// A served request takes effect before the rule answers in its place, also
// when serving it refuses it.
TEST_F(FaultsTest, ServedThenAnsweredAsTheRuleSays) {
  ASSERT_EQ(h_.Api("DELETE", "/public/clusters").status, 204);  // a node that forms clusters
  AddFault(R"({"method":"POST","path":"/public/clusters/cloudEdition","status":200,"body":"{}",
               "serve":true,"times":2})");
  const char* create = R"({"clusterName":"c1","networkConfig":{},"nodeIps":["10.0.0.1"]})";
  HttpResult r = h_.Api("POST", "/public/clusters/cloudEdition", create);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  // The name proves that the create was carried out, although its answer was the rule's "{}".
  EXPECT_EQ(h_.Api("GET", "/public/basicClusterInfo").Json().at("name"), "c1");
  // The node is part of a cluster now and refuses to form another.
  r = h_.Api("POST", "/public/clusters/cloudEdition", create);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{}");
  // The rule's two uses are gone, so the cluster's own refusal, hidden behind the 200 just before,
  // now comes through.
  EXPECT_EQ(h_.Api("POST", "/public/clusters/cloudEdition", create).status, 409);
}

TEST_F(FaultsTest, DelayThenServe) {
  // With neither status nor action the rule is a pass, so the delay is followed by the usual
  // answer.
  AddFault(R"({"path":"/public/protectionJobs","delayMs":300,"times":1})");
  auto start = std::chrono::steady_clock::now();
  HttpResult r = h_.Api("GET", "/public/protectionJobs");
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 200);
  EXPECT_GE(elapsed, std::chrono::milliseconds(300));
}

TEST_F(FaultsTest, RedirectsAndDrippingBodies) {
  // The empty string counts as a given body, so the redirect goes out without the default error
  // text.
  AddFault(R"({"path":"/public/protectionJobs","status":307,"body":"",
               "headers":{"Location":"http://sim.test/elsewhere"},"times":1})");
  HttpResult r = h_.Api("GET", "/public/protectionJobs");
  EXPECT_EQ(r.status, 307);
  EXPECT_NE(r.headers.find("Location: http://sim.test/elsewhere\r\n"), std::string::npos)
      << r.headers;

  // Five bytes, one per 100 ms; a client that waits less gets the head alone.
  AddFault(R"({"path":"/public/viewBoxes","action":"drip","dripMs":100,"body":"[1,2]","times":2})");
  auto start = std::chrono::steady_clock::now();
  r = h_.Api("GET", "/public/viewBoxes");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "[1,2]");
  // Five bytes have four gaps of 100 ms between them, which gives the lower bound of 400 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  // The last argument is the client's time limit in milliseconds. The head is sent at once, so the
  // status is known even though the transfer runs out of time partway through the body.
  r = h_.Api("GET", "/public/viewBoxes", std::nullopt, true, {}, 250);
  EXPECT_EQ(r.curl, CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(r.status, 200);
  EXPECT_LT(r.body.size(), 5u);

  for (const char* bad :
       {R"({"path":"/x","headers":["Location"]})", R"({"path":"/x","headers":{"Location":7}})",
        R"({"path":"/x","action":"drip","dripMs":0})"}) {
    EXPECT_EQ(h_.Admin("POST", "/simulator/faults", bad).status, 400) << bad;
  }
}

TEST_F(FaultsTest, StalledHandshake) {
  ASSERT_EQ(h_.Admin("POST", "/simulator/stall", R"({"connections":1,"holdMs":20000})").status,
            204);
  auto start = std::chrono::steady_clock::now();
  // The client gives up after 500 ms, long before the 20000 ms hold ends, so the request must fail
  // on its own limit and not on the simulator's.
  HttpResult r = h_.Api("GET", "/public/protectionJobs", std::nullopt, true, {}, 500);
  EXPECT_EQ(r.curl, CURLE_OPERATION_TIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Frees the held handshake now instead of leaving it to wait out its hold time.
  EXPECT_EQ(h_.Admin("DELETE", "/simulator/stall").status, 204);
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").status, 200);
}

// Covers a missing path, an unknown action or member, values out of range, bad base64, two body
// forms, and serve without an answering action. In the array the first rule is valid and the
// second is not.
TEST_F(FaultsTest, RulesAreChecked) {
  for (const char* bad :
       {R"({"status":500})", R"({"path":"/x","action":"explode"})", R"({"path":"/x","status":42})",
        R"({"path":"/x","times":0})", R"({"path":"/x","colour":"red"})",
        R"([{"path":"/x"},{"status":1}])", R"({"path":"/x","bodyBase64":"not base64!"})",
        R"({"path":"/x","bodyBase64":"YQ==","body":"a"})", R"({"path":"/x","serve":true})"}) {
    EXPECT_EQ(h_.Admin("POST", "/simulator/faults", bad).status, 400) << bad;
  }
  // An empty list shows that the valid first rule of the refused array was not kept either.
  EXPECT_EQ(h_.Admin("GET", "/simulator/faults").Json().as_array().size(), 0u);
  // Admin endpoints are never faulted.
  AddFault(R"({"path":"*","status":500})");
  // The rule's prefix is empty and matches every API path, yet the admin request is answered as
  // usual while the API request gets the 500.
  EXPECT_EQ(h_.Admin("GET", "/simulator/faults").status, 200);
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").status, 500);
}

TEST(FaultsSeedTest, SeedCarriesFaults) {
  std::string seed = kTestSeed;
  // The member goes in just before the last closing brace, and its leading comma relies on the
  // seed object already having members.
  seed.insert(seed.rfind('}'),
              R"(, "faults": [{"path": "/public/viewBoxes", "status": 504, "times": 1}])");
  SimHarness h("127.0.0.65", seed);
  ASSERT_EQ(h.start_error(), "");
  EXPECT_EQ(h.Api("GET", "/public/viewBoxes").status, 504);
  // The seeded rule had a single use, taken by the request before.
  EXPECT_EQ(h.Api("GET", "/public/viewBoxes").status, 200);
}

}  // namespace
}  // namespace simulator::testkit
