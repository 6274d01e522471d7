// The request log: what a client sent, in order, with secrets redacted
// unless asked for.
#include <gtest/gtest.h>

#include <fstream>

#include "simulator/request_log.h"
#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

bjson::value HeaderOf(const bjson::value& entry, std::string_view name) {
  for (const bjson::value& h : entry.at("headers").as_array()) {
    if (h.at(0).as_string() == name) return h.at(1);
  }
  return nullptr;
}

TEST(RequestLogTest, RecordsRequestsWithSecretsRedacted) {
  SimHarness h("127.0.0.58");
  ASSERT_EQ(h.start_error(), "");
  std::string token = h.Token();
  h.Api("GET", "/public/protectionJobs?ids=1&names=a+b%26c&ids=2");
  h.Api("PUT", "/public/restore/tasks/cancel/5");
  bjson::array log = h.Admin("GET", "/simulator/requests").Json().as_array();
  ASSERT_EQ(log.size(), 3u);

  const bjson::value& login = log[0];
  EXPECT_EQ(login.at("method"), "POST");
  EXPECT_EQ(login.at("path"), "/quarnservices/api/v1/public/accessTokens");
  EXPECT_EQ(login.at("body"), R"({"password":"<redacted>","username":"admin"})");
  EXPECT_EQ(login.at("redacted"), true);

  const bjson::value& list = log[1];
  EXPECT_EQ(list.at("query"),
            (bjson::array{bjson::array{"ids", "1"}, bjson::array{"names", "a b&c"},
                          bjson::array{"ids", "2"}}));
  EXPECT_EQ(HeaderOf(list, "Authorization"), "Bearer <redacted>");
  EXPECT_EQ(list.at("body"), "");

  const bjson::value& cancel = log[2];
  EXPECT_EQ(cancel.at("method"), "PUT");
  EXPECT_TRUE(HeaderOf(cancel, "Content-Type").is_null());
  EXPECT_TRUE(HeaderOf(cancel, "Content-Length").is_null());
  EXPECT_LT(login.at("seq").as_int64(), cancel.at("seq").as_int64());
  EXPECT_EQ(h.Admin("GET", "/simulator/requests").body.find(token), std::string::npos);
  // Without secrets the token list says how many there are, not which.
  EXPECT_EQ(h.Admin("GET", "/simulator/tokens").body, R"({"count":1})");

  EXPECT_EQ(h.Admin("DELETE", "/simulator/requests").status, 204);
  EXPECT_EQ(h.Admin("GET", "/simulator/requests").Json().as_array().size(), 0u);
}

TEST(RequestLogTest, KeepsSecretsWhenAskedTo) {
  SimHarness h("127.0.0.66", kTestSeed, /*log_secrets=*/true);
  std::string token = h.Token();
  h.Api("GET", "/public/viewBoxes");
  bjson::array log = h.Admin("GET", "/simulator/requests").Json().as_array();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].at("body"), R"({"password":"test-password","username":"admin"})");
  EXPECT_EQ(HeaderOf(log[1], "Authorization"), bjson::value("Bearer " + token));
  EXPECT_FALSE(log[0].as_object().contains("redacted"));
  EXPECT_EQ(h.Admin("GET", "/simulator/tokens").Json().at("tokens"),
            (bjson::array{bjson::value(token)}));
}

TEST(RequestLogTest, FileHoldsOneJsonLinePerRequest) {
  std::string path = ::testing::TempDir() + "/sim-request-log.jsonl";
  std::remove(path.c_str());
  {
    RequestLog log(false);
    ASSERT_EQ(log.OpenFile(path), std::nullopt);
    log.Record({"POST",
                "/a",
                {},
                {{"Authorization", "Bearer abc"}},
                R"({"x":{"ipmiPassword":"p","caCertificate":"c","keep":"k"}})"});
    log.Record({"GET", "/b", {{"k", "v"}}, {}, std::string("\xff\xfe", 2)});
  }
  std::ifstream in(path);
  std::vector<bjson::value> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(bjson::parse(line));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].at("body"),
            R"({"x":{"ipmiPassword":"<redacted>","caCertificate":"<redacted>","keep":"k"}})");
  EXPECT_EQ(lines[1].at("bodyBase64"), "//4=");
  EXPECT_EQ(lines[1].at("query"), (bjson::array{bjson::array{"k", "v"}}));
}

}  // namespace
}  // namespace simulator::testkit
