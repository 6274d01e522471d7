// The basic cluster information query against a loopback HTTPS server
// (127.0.0.46).
#include "cluster/cluster.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "managementsdk/testkit/test_config.h"
#include "tests/support/https_server.h"

namespace cluster {
namespace {

using ::tests::support::HttpsServer;
using ::tests::support::RecordedRequest;
using ::tests::support::Reply;

// The full path as the server sees it: the base path that GetBaseURI adds, then the operation's
// own path.
constexpr char kPath[] = "/quarnservices/api/v1/public/basicClusterInfo";

TEST(ClusterTest, BasicClusterInfoWorksWithoutTokenAndDecodesTheAnswer) {
  HttpsServer server("127.0.0.46");
  ASSERT_TRUE(server.Start());
  // No token in the configuration.
  std::shared_ptr<CLUSTER> cluster = NewCLUSTER(managementsdk::testkit::ConfigFor(server.ip()));

  struct Case {
    std::string name;
    std::string body;
    bool want_record;
    std::optional<std::string> want_name;
    models::ClusterTypeEnum want_type;
  };
  const std::vector<Case> cases = {
      {"formed", R"({"name":"c1","clusterType":"kVirtualRobo","domains":["LOCAL"]})", true, "c1",
       models::ClusterTypeEnum_kVirtualRobo},
      {"empty name is present", R"({"name":""})", true, "", models::ClusterTypeEnum_Unset},
      {"null name is absent", R"({"name":null})", true, std::nullopt,
       models::ClusterTypeEnum_Unset},
      {"empty object", "{}", true, std::nullopt, models::ClusterTypeEnum_Unset},
      {"unknown cluster type", R"({"clusterType":"kMainframe"})", true, std::nullopt,
       models::ClusterTypeEnum_kPhysical},
      {"null answer", "null", false, std::nullopt, models::ClusterTypeEnum_Unset},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.ClearRequests();
    server.Handle("GET", kPath, Reply::Json(c.body));
    auto info = cluster->GetBasicClusterInfo();
    ASSERT_TRUE(info.has_value()) << info.error().text();
    ASSERT_EQ(*info != nullptr, c.want_record);
    if (*info != nullptr) {
      EXPECT_EQ((*info)->Name, c.want_name);
      EXPECT_EQ((*info)->ClusterType, c.want_type);
    }
    std::vector<RecordedRequest> got = server.requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].HasHeader("Authorization"));
    EXPECT_EQ(got[0].Header("Accept"), "application/json");
  }
}

}  // namespace
}  // namespace cluster
