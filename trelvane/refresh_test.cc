// A refresh whose query fails (a cluster in maintenance, an answer cut off)
// keeps the stored state and says so with a warning that names the object
// and the cause, secrets masked. Against the in-process simulator on
// 127.0.21.2, on the virtual clock.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "simulator/server.h"
#include "trelvane/testkit/resource_fixture.h"
#include "trelvane/testkit/restore_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::RestoreSeed;
using testkit::SimCluster;
using testkit::WarningsOf;
using tfplugin::Value;

// A secret that belongs to the resource and not to the provider, so the test can tell whether
// masking covers both kinds.
constexpr char kVcPassword[] = "vc-s3cret";

class RefreshTest : public testkit::ClockedTest {};

TEST_F(RefreshTest, AQueryThatFailsKeepsTheStateAndSaysSo) {
  SimCluster sim("127.0.21.2");
  ASSERT_TRUE(sim.Start(RestoreSeed({})));
  Host host(sim.ip());

  struct Resource {
    std::string type;
    Value::Attributes config;
    std::string id;
    std::string query;  // the path the refresh asks
    std::string want_summary;
    std::string secret;  // a secret of its own, beside the cluster password
  };
  const std::vector<Resource> resources = {
      {"trelvane_cloud_edition_cluster",
       {{"cluster_name", Value::String("c1")},
        {"node_ips", Value::StringSet({"10.0.0.11"})},
        {"cluster_gateway", Value::String("10.0.0.1")},
        {"cluster_subnet_mask", Value::String("255.255.255.0")},
        {"domain_names", Value::StringSet({})},
        {"ntp_servers", Value::StringSet({})},
        {"dns_servers", Value::StringSet({})}},
       "1234",
       "/public/basicClusterInfo",
       "Could not check cloud edition cluster \"c1\"",
       kPassword},
      {"trelvane_source_vmware",
       {{"endpoint", Value::String("vc.test")},
        {"username", Value::String("root")},
        {"password", Value::String(kVcPassword)}},
       "1",
       "/public/protectionSources",
       "Could not check VMware protection source \"vc.test\"",
       kVcPassword},
      {"trelvane_job_vmware",
       {{"name", Value::String("Web")},
        {"protection_source", Value::String("vc.test")},
        {"policy", Value::String("Gold")},
        {"storage_domain", Value::String("SD")}},
       "12",
       "/public/protectionJobs",
       "Could not check protection job \"Web\"",
       kPassword},
  };
  struct Fault {
    const char* name;
    std::string action;
    std::string want_cause;
  };
  const std::vector<Fault> faults = {
      // The answer echoes the cluster password and the resource's own secret.
      {"503 during maintenance", "respond",
       "the cluster at 127.0.21.2 answered 503: maintenance, user admin/********, also ********"},
      {"answer cut off", "truncate", "the answer of the cluster at 127.0.21.2 was cut off"},
  };
  for (const Resource& r : resources) {
    const Value state = host.State(r.type, r.config, r.id);
    for (const Fault& f : faults) {
      SCOPED_TRACE(r.type + ": " + f.name);
      sim.Reset(RestoreSeed({}));
      bjson::object rule = testkit::Rule("GET", r.query, f.action, 503);
      rule["body"] = absl::StrCat(R"({"message":"maintenance, user admin/)", kPassword,
                                  R"(, also )", r.secret, R"("})");
      sim.Fault(rule);
      log_.Clear();

      auto result = host.Read(r.type, state);
      EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
      EXPECT_THAT(WarningsOf(result.diags), ElementsAre(r.want_summary));
      EXPECT_TRUE(result.unchanged);
      EXPECT_EQ(result.new_state, state);
      ASSERT_FALSE(result.diags.empty());
      const std::string& detail = result.diags[0].detail;
      EXPECT_THAT(detail, HasSubstr(f.want_cause));
      EXPECT_THAT(detail, HasSubstr("The state was kept as it was"));
      EXPECT_THAT(log_.lines(),
                  ::testing::Contains(::testing::StartsWith("[WARN] Could not check")));
      std::vector<std::string> shown = log_.lines();
      shown.push_back(detail);
      for (const std::string& text : shown) {
        EXPECT_THAT(text, Not(HasSubstr(kPassword)));
        EXPECT_THAT(text, Not(HasSubstr(r.secret)));
      }
    }
  }
}

}  // namespace
}  // namespace trelvane
