// The deployment operations against a loopback HTTPS server (127.0.0.43).
#include "clusters/clusters.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "tests/support/https_server.h"

namespace clusters {
namespace {

using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

TEST(ClustersTest, CreateSendsEveryRequiredMemberAndDecodesTheAnswer) {
  HttpsServer server("127.0.0.43");
  server.SetFallback([](const RecordedRequest&) {
    return Reply::Json(
        R"({"clusterId":9007199254740993,"clusterName":"c1","healthyNodes":[{"nodeIp":"10.0.0.1"}],)"
        R"("unhealthyNodes":[{"nodeIp":"10.0.0.2","errorMessage":"down"}]})");
  });
  ASSERT_TRUE(server.Start());
  std::shared_ptr<CLUSTERS> clusters =
      NewCLUSTERS(managementsdk::testkit::AuthorizedConfigFor(server.ip()));

  models::CreateCloudClusterParameters cloud;
  cloud.ClusterName = "c1";
  cloud.NodeIps = std::vector<std::string>{};
  models::CreateVirtualClusterParameters virt;
  virt.ClusterName = "c1";
  virt.NodeConfigs = std::vector<models::VirtualNodeConfiguration>{};
  models::CreatePhysicalClusterParameters phys;
  phys.ClusterName = "c1";
  phys.NodeConfigs = std::vector<models::PhysicalNodeConfiguration>{};

  using Answer = apihelper::Result<std::shared_ptr<models::CreateClusterResult>>;
  struct Case {
    std::string name;
    std::function<Answer()> call;
    std::string path;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"cloud", [&] { return clusters->CreateCloudCluster(&cloud); },
       "/public/clusters/cloudEdition", R"({"clusterName":"c1","networkConfig":{},"nodeIps":[]})"},
      {"virtual", [&] { return clusters->CreateVirtualCluster(&virt); },
       "/public/clusters/virtualEdition",
       R"({"clusterName":"c1","networkConfig":{},"nodeConfigs":[]})"},
      {"physical", [&] { return clusters->CreatePhysicalCluster(&phys); },
       "/public/clusters/physicalEdition",
       R"({"clusterName":"c1","ipmiConfig":{},"networkConfig":{},"nodeConfigs":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    Answer answer = c.call();
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    ASSERT_NE(*answer, nullptr);
    EXPECT_EQ((*answer)->ClusterId, int64_t{9007199254740993});
    ASSERT_EQ((*answer)->UnhealthyNodes.size(), 1u);
    EXPECT_EQ((*answer)->UnhealthyNodes[0].ErrorMessage, "down");

    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/quarnservices/api/v1" + c.path);
    EXPECT_EQ(got[0].body, c.body);
  }
}

TEST(ClustersTest, MissingBodyIsRefusedForEveryEdition) {
  std::shared_ptr<CLUSTERS> clusters =
      NewCLUSTERS(managementsdk::testkit::AuthorizedConfigFor("127.0.0.44"));
  const std::string want = "The parameter 'body' is a required parameter and cannot be nil.";
  auto cloud = clusters->CreateCloudCluster(nullptr);
  auto virt = clusters->CreateVirtualCluster(nullptr);
  auto phys = clusters->CreatePhysicalCluster(nullptr);
  ASSERT_FALSE(cloud.has_value());
  ASSERT_FALSE(virt.has_value());
  ASSERT_FALSE(phys.has_value());
  EXPECT_EQ(cloud.error().text(), want);
  EXPECT_EQ(virt.error().text(), want);
  EXPECT_EQ(phys.error().text(), want);
}

}  // namespace
}  // namespace clusters
