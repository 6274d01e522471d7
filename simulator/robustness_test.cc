// Hostile input, many clients at once, state replacement and start-up errors.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

class RobustnessTest : public ::testing::Test {
 protected:
  // Asserting here keeps the test bodies from running against a simulator that failed to start.
  void SetUp() override { ASSERT_EQ(h_.start_error(), ""); }
  SimHarness h_{"127.0.0.59"};
};

TEST_F(RobustnessTest, MalformedBodiesGet400) {
  // Far past the 4096 levels ParseJson allows, so the parser gives up at the limit without reading
  // to the end.
  std::string deep(100000, '[');
  std::string garbage = "\x00\xff\x10{\"";
  garbage.push_back('\0');
  // The quoted text is valid JSON and is refused for not being an object. The last body is a
  // complete object followed by more text, which the parser refuses too.
  const std::string bodies[] = {"{",           "[1,2", "\"text\"", "nul",
                                "{\"name\":}", deep,   garbage,    "{\"name\":\"x\"} trailing"};
  const char* paths[] = {"/public/protectionJobs", "/public/protectionSources/register",
                         "/public/restore/recover", "/public/clusters/cloudEdition",
                         "/public/accessTokens"};
  for (const char* path : paths) {
    for (const std::string& body : bodies) {
      // Cut to 20 characters so that the deep body doesn't flood a failure message.
      SCOPED_TRACE(std::string(path) + " " + body.substr(0, 20));
      HttpResult r = h_.Api("POST", path, body);
      EXPECT_EQ(r.status, 400);
      // The refusal itself must still be well-formed JSON, as ErrorBody produces it.
      EXPECT_TRUE(r.Json().is_object()) << r.body;
    }
  }
  // Deep but well-formed nesting is parsed, then refused for its content.
  std::string nested =
      "{\"name\":\"n\",\"x\":" + std::string(2000, '[') + std::string(2000, ']') + "}";
  // The object and 2000 arrays make 2001 levels, within the 4096 that ParseJson allows.
  EXPECT_EQ(h_.Api("POST", "/public/protectionJobs", nested).status, 400);
  EXPECT_EQ(h_.Api("GET", "/public/basicClusterInfo", std::nullopt, false).status, 200);
}

TEST_F(RobustnessTest, OversizedBodyGets413) {
  // 64 MiB and 1 KiB of blanks. ParseBodyObject would call such a body absent and answer 400, so
  // the 413 shows that the size is judged before the content.
  std::string big((size_t{64} << 20) + 1024, ' ');
  HttpResult r = h_.Api("POST", "/public/protectionJobs", big);
  EXPECT_EQ(r.status, 413);
  // The refusal must leave the server able to answer the next request.
  EXPECT_EQ(h_.Api("GET", "/public/protectionJobs").status, 200);
}

TEST_F(RobustnessTest, ManyClientsAtOnce) {
  std::string token = h_.Token();
  // Atomic because all the clients add to it. Each 200 counts as 1, so 24 threads with 10 requests
  // each must reach 240, and one refused request makes the sum fall short.
  std::atomic<int> ok{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 24; ++t) {
    clients.emplace_back([&] {
      for (int i = 0; i < 10; ++i)
        ok += h_.Api("GET", "/public/protectionJobs?ids=300").status == 200;
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(ok.load(), 240);
}

TEST_F(RobustnessTest, StateReplaceAndReset) {
  HttpResult dump = h_.Admin("GET", "/simulator/state");
  ASSERT_EQ(dump.status, 200);
  EXPECT_EQ(dump.body.find("test-password"), std::string::npos);
  EXPECT_EQ(dump.body.find("vc-pass"), std::string::npos);

  bjson::object state = dump.Json().as_object();
  state["policies"] = bjson::array{bjson::object{{"id", "p-9"}, {"name", "Only"}}};
  ASSERT_EQ(h_.Admin("PUT", "/simulator/state", bjson::serialize(state)).status, 200);
  EXPECT_EQ(h_.Api("GET", "/public/protectionPolicies").Json().at(0).at("name"), "Only");
  EXPECT_EQ(h_.Api("GET", "/public/protectionRuns?jobId=300").Json().as_array().size(), 2u);

  EXPECT_EQ(h_.Admin("PUT", "/simulator/state", R"({"policies": [{"id": "p"}]})").status, 400);
  EXPECT_EQ(h_.Admin("PUT", "/simulator/state", R"({"bogus": 1})").status, 400);
  EXPECT_EQ(h_.Api("GET", "/public/protectionPolicies").Json().at(0).at("name"), "Only");

  ASSERT_EQ(h_.Admin("POST", "/simulator/reset").status, 200);
  EXPECT_EQ(h_.Api("GET", "/public/protectionPolicies").Json().as_array().size(), 2u);

  EXPECT_EQ(h_.Admin("PUT", "/simulator/settings", R"({"runOutcome":"kMaybe"})").status, 400);
  EXPECT_EQ(h_.Admin("PUT", "/simulator/settings", R"({"runQueries":-1})").status, 400);
  EXPECT_EQ(h_.Admin("PUT", "/simulator/settings", R"({"unknown":1})").status, 400);
  EXPECT_EQ(h_.Admin("GET", "/simulator/settings").Json().at("runQueries"), 2);
  EXPECT_EQ(h_.Admin("GET", "/simulator/nothing").status, 404);
}

// Uses one path for certificate and key, so the two are either both empty or both set.
Options At(std::string address, std::string seed = kTestSeed, std::string cert = "") {
  Options o;
  o.address = std::move(address);
  o.seed_text = std::move(seed);
  o.cert_file = cert;
  o.key_file = cert;
  return o;
}

// Start has to report each of these as an error text instead of throwing. The name "localhost" is
// refused too, since the address must be numeric.
TEST(StartTest, RefusesBadStarts) {
  struct Case {
    const char* name;
    Options options;
  } cases[] = {
      {"not loopback", At("10.1.2.3")},
      {"not an address", At("localhost")},
      {"invalid seed", At("127.0.0.67", "{\"users\": 5}")},
      {"seed not JSON", At("127.0.0.67", "{")},
      {"missing cert", At("127.0.0.67", kTestSeed, "/nonexistent.pem")},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulator sim(c.options);
    EXPECT_NE(sim.Start(), std::nullopt);
  }
  // The first simulator keeps the address while the second tries to start on it, and the error
  // must name the address.
  SimHarness first("127.0.0.68");
  ASSERT_EQ(first.start_error(), "");
  Simulator second(At("127.0.0.68"));
  auto err = second.Start();
  // Fatal, because the next line dereferences err.
  ASSERT_NE(err, std::nullopt);
  EXPECT_NE(err->find("127.0.0.68"), std::string::npos);
}

TEST(StartTest, DefaultSeedServesTheQuickStart) {
  SimHarness h("127.0.0.69", "");
  ASSERT_EQ(h.start_error(), "");
  // An unformed node, ready for a cluster to be deployed on it.
  bjson::value info = h.Api("GET", "/public/basicClusterInfo", std::nullopt, false).Json();
  EXPECT_FALSE(info.as_object().contains("name"));
  EXPECT_EQ(info.at("clusterSoftwareVersion"), "6.8.1");
  HttpResult login =
      h.Api("POST", "/public/accessTokens", R"({"password":"","username":"admin"})", false);
  EXPECT_EQ(login.status, 401);  // no built-in password
  EXPECT_EQ(h.Admin("GET", "/simulator/state").Json().at("sources").as_array().size(), 1u);
}

}  // namespace
}  // namespace simulator::testkit
