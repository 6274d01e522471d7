// Forming and dissolving a cluster, polled through the basic information.
#include <gtest/gtest.h>

#include "simulator/testkit/sim_test_util.h"

namespace simulator::testkit {
namespace {

// The cluster has no name, so the node starts outside a cluster. After a create, two reads of the
// basic information still show it unformed and the third shows it formed. After a destroy, one
// read still shows the name.
constexpr char kUnformed[] = R"({
  "cluster": {"clusterSoftwareVersion": "6.8.1"},
  "users": [{"username": "admin", "password": "test-password"}],
  "settings": {"clusterFormQueries": 2, "clusterDestroyQueries": 1}
})";

constexpr char kCloudBody[] =
    R"({"clusterName":"c1","encryptionConfig":{"enableEncryption":true},)"
    R"("metadataFaultTolerance":0,"networkConfig":{"dnsServers":[]},"nodeIps":["10.0.0.1","10.0.0.2"]})";

// The read is itself one of the counted queries, so each call moves a pending forming or
// dissolving on by one step. Adding, dropping or reordering calls changes what the later ones see.
bool HasName(SimHarness& h) {
  return h.Api("GET", "/public/basicClusterInfo", std::nullopt, false)
      .Json()
      .as_object()
      .contains("name");
}

// Walks one node through the full cycle of unformed, forming, formed, dissolving and unformed
// again. The order of the reads is part of the test.
TEST(ClusterTest, FormsAfterQueriesAndDissolves) {
  SimHarness h("127.0.0.52", kUnformed);
  ASSERT_EQ(h.start_error(), "");
  EXPECT_FALSE(HasName(h));
  HttpResult r = h.Api("POST", "/public/clusters/cloudEdition", kCloudBody);
  ASSERT_EQ(r.status, 201) << r.body;
  bjson::object created = r.Json().as_object();
  EXPECT_TRUE(created.at("clusterId").is_int64());
  EXPECT_EQ(created.at("clusterName"), "c1");
  // One healthy node for each of the two addresses in nodeIps.
  EXPECT_EQ(created.at("healthyNodes").as_array().size(), 2u);

  // These two reads use up clusterFormQueries, and the read after them is the first to carry the
  // name.
  EXPECT_FALSE(HasName(h));
  EXPECT_FALSE(HasName(h));
  bjson::object info =
      h.Api("GET", "/public/basicClusterInfo", std::nullopt, false).Json().as_object();
  EXPECT_EQ(info.at("name"), "c1");
  EXPECT_EQ(info.at("clusterType"), "kAmazonCloud");
  // A node that already belongs to a cluster refuses to form another.
  EXPECT_EQ(h.Api("POST", "/public/clusters/cloudEdition", kCloudBody).status, 409);

  EXPECT_EQ(h.Api("DELETE", "/public/clusters").status, 204);
  // With clusterDestroyQueries at 1, this read still finds the cluster and the next does not. Only
  // then is there nothing left to delete, hence the 404.
  EXPECT_TRUE(HasName(h));
  EXPECT_FALSE(HasName(h));
  EXPECT_EQ(h.Api("DELETE", "/public/clusters").status, 404);
}

TEST(ClusterTest, ZeroQueriesFormsAtOnce) {
  SimHarness h("127.0.0.62", kUnformed);
  // Overrides the 2 from the seed before the create, so the very first read already shows the
  // cluster.
  h.Settings(R"({"clusterFormQueries": 0})");
  ASSERT_EQ(h.Api("POST", "/public/clusters/virtualEdition",
                  R"({"clusterName":"v","networkConfig":{},"nodeConfigs":[{"nodeIp":"10.0.0.9"}]})")
                .status,
            201);
  EXPECT_EQ(h.Api("GET", "/public/basicClusterInfo", std::nullopt, false).Json().at("clusterType"),
            "kVirtualRobo");
}

// Bodies lack a required member, give one the wrong type or leave a list empty. The editions
// differ in what they need: the virtual one takes nodeConfigs where the cloud one takes nodeIps,
// and the physical one also wants ipmiConfig.
TEST(ClusterTest, CreateBodiesAreChecked) {
  SimHarness h("127.0.0.63", kUnformed);
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/public/clusters/cloudEdition", R"({"networkConfig":{},"nodeIps":["1"]})"},
      {"/public/clusters/cloudEdition", R"({"clusterName":"c","nodeIps":["1"]})"},
      {"/public/clusters/cloudEdition", R"({"clusterName":"c","networkConfig":{},"nodeIps":[]})"},
      {"/public/clusters/cloudEdition", R"({"clusterName":"c","networkConfig":{},"nodeIps":[1]})"},
      {"/public/clusters/cloudEdition", R"({"clusterName":5,"networkConfig":{},"nodeIps":["1"]})"},
      {"/public/clusters/virtualEdition",
       R"({"clusterName":"c","networkConfig":{},"nodeIps":["1"]})"},
      {"/public/clusters/physicalEdition",
       R"({"clusterName":"c","networkConfig":{},"nodeConfigs":[{"nodeIp":"1"}]})"},
      {"/public/clusters/physicalEdition",
       R"({"clusterName":"c","ipmiConfig":{},"networkConfig":{},"nodeConfigs":["1"]})"},
      {"/public/clusters/virtualEdition", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.body);
    EXPECT_EQ(h.Api("POST", c.path, c.body).status, 400);
  }
  EXPECT_FALSE(HasName(h));
}

}  // namespace
}  // namespace simulator::testkit
