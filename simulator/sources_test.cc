// Registered sources: listings with their filters, registration, update and
// unregistration.
#include <gtest/gtest.h>

#include <set>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// Names of every node of a listed tree.
void Names(const bjson::value& node, std::set<std::string>* out) {
  // Adds the name of `node`, then recurses into its children. A leaf simply has no "nodes" member,
  // which ends the recursion. A missing "protectionSource" or "name" makes `at` throw and so fails
  // the test.
  out->insert(std::string(node.at("protectionSource").at("name").as_string()));
  if (const bjson::value* kids = node.as_object().if_contains("nodes")) {
    for (const bjson::value& k : kids->as_array()) Names(k, out);
  }
}

// GoogleTest builds a new fixture object for each TEST_F, so `h_` is constructed afresh every
// time. A failed ASSERT in SetUp keeps the test body from running against a server that did not
// start.
class SourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(h_.start_error(), ""); }
  SimHarness h_{"127.0.0.53"};
};

TEST_F(SourcesTest, ListingFilters) {
  // `roots` is the exact number of top-level nodes, while `present` and `absent` are only samples
  // of names looked for anywhere in the trees. With id=102 the root is that node itself: its
  // children are there, but its ancestors DC and vc-a.test are not. Excluding kHostSystem also
  // takes away vm-alpha, which sits below host-a.
  struct Case {
    const char* query;
    size_t roots;
    std::set<std::string> present;
    std::set<std::string> absent;
  } cases[] = {
      {"", 1, {"vc-a.test", "vm-alpha"}, {"ds-1", "net-1", "folder-1", "vm-gamma"}},
      {"?includeDatastores=true&includeNetworks=true&includeVMFolders=true&environments=kVMware",
       1,
       {"ds-1", "net-1", "folder-1", "vm-gamma"},
       {}},
      {"?includeDatastores=true", 1, {"ds-1"}, {"net-1"}},
      {"?excludeTypes=kHostSystem", 1, {"DC"}, {"host-a", "vm-alpha"}},
      {"?environments=kSQL", 0, {}, {}},
      {"?environments=kSQL&environments=kVMware", 1, {"vm-beta"}, {}},
      {"?environment=kView", 0, {}, {}},
      {"?id=102", 1, {"host-a", "vm-alpha", "vm-beta"}, {"DC", "vc-a.test"}},
      {"?id=999", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    HttpResult r = h_.Api("GET", std::string("/public/protectionSources") + c.query);
    // A fatal check, since a body of another shape could not be read as an array below. It ends
    // the whole test, so the rows after a failing one are not tried.
    ASSERT_EQ(r.status, 200) << r.body;
    bjson::value answer = r.Json();
    const bjson::array& roots = answer.as_array();
    ASSERT_EQ(roots.size(), c.roots);
    std::set<std::string> names;
    // One set gathers the names of all roots, so a name may come from whichever tree holds it.
    for (const bjson::value& n : roots) Names(n, &names);
    for (const std::string& n : c.present) EXPECT_TRUE(names.contains(n)) << n;
    for (const std::string& n : c.absent) EXPECT_FALSE(names.contains(n)) << n;
  }
  // Values that cannot be parsed or are not known are refused with 400. That differs from a
  // well-formed filter that matches nothing, such as id=999 above, which answers 200 with an empty
  // array.
  for (const char* bad :
       {"?id=abc", "?includeDatastores=yes", "?excludeTypes=kBogus", "?environments=kBogus"}) {
    EXPECT_EQ(h_.Api("GET", std::string("/public/protectionSources") + bad).status, 400) << bad;
  }
}

TEST_F(SourcesTest, TreeShapeOfIdQuery) {
  bjson::value root = h_.Api("GET", "/public/protectionSources?id=100").Json().at(0);
  EXPECT_EQ(root.at("protectionSource").at("id"), 100);
  EXPECT_EQ(root.at("registrationInfo").at("accessInfo").at("endpoint"), "vc-a.test");
  // Walks the seeded tree by position: 100, then DC, then its first child, then that child's
  // second child, 104. Reordering the children in the seed breaks this test even when the ids stay
  // the same.
  const bjson::value& dc = root.at("nodes").at(0);
  EXPECT_EQ(dc.at("protectionSource").at("name"), "DC");
  const bjson::value& vm = dc.at("nodes").at(0).at("nodes").at(1);
  EXPECT_EQ(vm.at("protectionSource").at("id"), 104);
  // The parent id ties the position to the data: 102 is the node that the `?id=102` row in
  // ListingFilters selects.
  EXPECT_EQ(vm.at("protectionSource").at("parentId"), 102);
  EXPECT_EQ(vm.at("protectionSource").at("vmWareProtectionSource").at("type"), "kVirtualMachine");
}

TEST_F(SourcesTest, RootNodesCarryRegistrationWithoutChildren) {
  bjson::array roots =
      h_.Api("GET", "/public/protectionSources/rootNodes?environments=kVMware").Json().as_array();
  ASSERT_EQ(roots.size(), 1u);
  // The member must be missing altogether; an empty "nodes" array would fail here.
  EXPECT_FALSE(roots[0].as_object().contains("nodes"));
  EXPECT_EQ(roots[0].at("registrationInfo").at("username"), "administrator");
  EXPECT_EQ(h_.Api("GET", "/public/protectionSources/rootNodes?id=5").Json().as_array().size(), 0u);
}

// Takes one source through its whole life. The root counts assume a seed with exactly one
// registered source: two after registering, and one again after the delete.
TEST_F(SourcesTest, RegisterUpdateUnregister) {
  HttpResult r = h_.Api("POST", "/public/protectionSources/register",
                        R"({"endpoint":"vc-b.test","environment":"kVMware","password":"vc-pass",)"
                        R"("username":"root","vmwareType":"kVCenter"})");
  ASSERT_EQ(r.status, 201) << r.body;
  int64_t id = r.Json().at("id").as_int64();
  EXPECT_EQ(r.Json().at("name"), "vCenter B");
  // Searches the raw text of the answer, so the password is found under whatever member it might
  // be echoed.
  EXPECT_FALSE(r.body.find("vc-pass") != std::string::npos);

  // The new id selects the new tree, and the deepest name checked shows that registering brought
  // in the objects below the vCenter, not just the root.
  bjson::value tree = h_.Api("GET", "/public/protectionSources?id=" + std::to_string(id)).Json();
  EXPECT_EQ(tree.at(0).at("nodes").at(0).at("nodes").at(0).at("protectionSource").at("name"),
            "vm-b1");
  EXPECT_EQ(h_.Api("GET", "/public/protectionSources/rootNodes").Json().as_array().size(), 2u);

  r = h_.Api(
      "PATCH", "/public/protectionSources/" + std::to_string(id),
      R"({"endpoint":"vc-b.test","password":"vc-pass","username":"root",)"
      R"("sslVerification":{"isEnabled":false},)"
      R"("throttlingPolicy":{"enforceMaxStreams":true,"isEnabled":false,"maxConcurrentStreams":4}})");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Json().at("registrationInfo").at("throttlingPolicy").at("maxConcurrentStreams"), 4);

  // The first delete succeeds; repeating it gives 404 because the id no longer names a source.
  EXPECT_EQ(h_.Api("DELETE", "/public/protectionSources/" + std::to_string(id)).status, 204);
  EXPECT_EQ(h_.Api("DELETE", "/public/protectionSources/" + std::to_string(id)).status, 404);
  EXPECT_EQ(h_.Api("GET", "/public/protectionSources/rootNodes").Json().as_array().size(), 1u);
}

TEST_F(SourcesTest, RefusedRequests) {
  // In this table a null `body` sends no body at all, while "" sends an empty one. The 409 rows
  // are conflicts with existing state (an endpoint already registered, a source still used by a
  // job), 404 is an unknown id, and the 400 rows are malformed or unacceptable input. The
  // "kVmware" row shows that environment names are case sensitive.
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    long status;
  } cases[] = {
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-a.test","environment":"kVMware"})", 409},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"nowhere.test","environment":"kVMware"})", 400},
      {"POST", "/public/protectionSources/register", R"({"endpoint":"vc-b.test"})", 400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-b.test","environment":"kHyperV"})", 400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-b.test","environment":"kVmware"})", 400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-b.test","environment":"kVMware","username":"root","password":"bad"})",
       400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-b.test","environment":"kVMware","username":"root","password":"vc-pass","vmwareType":"kHostSystem"})",
       400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":"vc-b.test","environment":"kVMware","vmwareType":"VCenter"})", 400},
      {"POST", "/public/protectionSources/register",
       R"({"endpoint":["vc-b.test"],"environment":"kVMware"})", 400},
      {"POST", "/public/protectionSources/register", "", 400},
      {"PATCH", "/public/protectionSources/555", "{}", 404},
      {"PATCH", "/public/protectionSources/abc", "{}", 400},
      {"PATCH", "/public/protectionSources/100",
       R"({"throttlingPolicy":{"maxConcurrentStreams":"4"}})", 400},
      {"PATCH", "/public/protectionSources/100", R"({"endpoint":"nowhere.test"})", 400},
      {"DELETE", "/public/protectionSources/100", nullptr, 409},  // job 300 protects it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path + " " + (c.body ? c.body : ""));
    HttpResult r =
        h_.Api(c.method, c.path, c.body ? std::optional<std::string>(c.body) : std::nullopt);
    // A non-fatal check, so every row is tried even after one fails.
    EXPECT_EQ(r.status, c.status) << r.body;
  }
}

}  // namespace
}  // namespace simulator::testkit
