// Every catalogue route is known, guarded by the token and answers an empty
// success; other paths and methods are told apart.
#include <gtest/gtest.h>

#include <set>

#include "simulator/catalogue.h"
#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// Turns a route pattern into a concrete path by replacing each {param} segment: /public/a/{id}
// becomes /public/a/x1. Segments must not be empty, since front() reads their first character.
std::string Fill(std::string_view pattern) {
  std::string out;
  for (std::string_view seg : SplitPath(pattern)) {
    out += "/";
    out += seg.front() == '{' ? "x1" : std::string(seg);
  }
  return out;
}

TEST(CatalogueTest, HoldsEveryOperationOnce) {
  std::set<std::pair<std::string_view, std::string_view>> ops;
  for (const CatalogueEntry& e : Catalogue()) ops.insert({e.controller, e.operation});
  // How many there are is the client's to say; the catalogue sweep compares
  // the two tables.
  EXPECT_EQ(ops.size(), Catalogue().size());
}

TEST(CatalogueTest, SweepAnswersEmptySuccessAfterTokenCheck) {
  SimHarness h("127.0.0.51");
  ASSERT_EQ(h.start_error(), "");
  for (const CatalogueEntry& e : Catalogue()) {
    std::string method(MethodName(e.method));
    std::string path = Fill(e.path);
    SCOPED_TRACE(method + " " + path);
    // Asked without a token first, so a route that skips the check shows up here.
    EXPECT_EQ(h.Api(method, path, std::nullopt, false).status, 401);
    HttpResult r = h.Api(method, path);
    ASSERT_EQ(r.status, 200) << r.body;
    // A route shadowed by a more specific one may answer differently.
    if (e.path.find('{') == std::string_view::npos) {
      EXPECT_EQ(r.body, e.answer == EmptyAnswer::kList ? "[]" : "{}");
    }
  }
}

// A known path with an unsupported method gives 405. Paths must match exactly: other case, a
// doubled or trailing slash or a missing /public gives 404.
TEST(CatalogueTest, UnknownPathsAndMethods) {
  SimHarness h("127.0.0.61");
  struct Case {
    const char* method;
    const char* path;
    long status;
  } cases[] = {
      {"GET", "/public/alertz", 404},
      {"GET", "/public/Alerts", 404},
      {"GET", "/public//alerts", 404},
      {"GET", "/public/alerts/", 404},
      {"GET", "/alerts", 404},
      {"POST", "/public/alerts", 405},
      {"PATCH", "/public/protectionJobs/1", 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    HttpResult r = h.Api(c.method, c.path);
    EXPECT_EQ(r.status, c.status);
    // Errors must carry a JSON object as well as the status.
    EXPECT_TRUE(r.Json().is_object()) << r.body;
  }
  EXPECT_EQ(h.Raw("GET", "/other", std::nullopt, {}).status, 404);
}

}  // namespace
}  // namespace simulator::testkit
