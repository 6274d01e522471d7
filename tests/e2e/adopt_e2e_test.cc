// Adopting what a cluster holds, end to end and in the order Terraform 0.13
// calls: the shipped plug-in, started as the host starts it, imports the
// seeded vCenter and job of trelvane-sim's default seed in one process
// (`terraform import`), and a second process upgrades, refreshes and plans
// them with the configurations they match and reads data sources, as the
// plan after the import does (127.44.2.1).
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/conformance/host_check.h"
#include "tests/conformance/host_driver.h"
#include "tests/conformance/plugin_process.h"
#include "tests/support/temp_dir.h"

namespace e2e {
namespace {

using conformance::CallTimeouts;
using conformance::Describe;
using conformance::Equal;
using conformance::HostDriver;
using conformance::HVal;
using conformance::LaunchOptions;
using conformance::PluginProcess;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Runs one simulator per test and points provider processes at it, so that the code under test
// crosses real process, TLS and gRPC boundaries. The fixture brings the simulator up first,
// because each provider needs the CA file and the address it serves. A helper then launches a
// provider and returns a driver whose schema is loaded and whose provider is configured. The test
// passes state and private data by hand from the importing driver to the planning one, as a state
// file would between two commands.
constexpr char kIp[] = "127.44.2.1";
// Neither password contains the other, so the substring searches of stderr at the end of the test
// tell which of them leaked.
constexpr char kPassword[] = "e2e-adopt-pw";
constexpr char kVcenterPassword[] = "e2e-adopt-vc-pw";
constexpr CallTimeouts kCallTimeouts{seconds(60), seconds(60)};

// The attributes whose values differ between two objects of one type.
std::vector<std::string> Changed(const conformance::HType& t, const HVal& a, const HVal& b) {
  // Names come out in the iteration order of t.attrs, and the ElementsAre check on the source's
  // plan depends on that order.
  std::vector<std::string> out;
  for (const auto& [name, at] : t.attrs) {
    if (!Equal(at, a.Get(name), b.Get(name))) out.push_back(name);
  }
  return out;
}

class AdoptE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ca_ = dir_.path() + "/ca.pem";
    LaunchOptions sim_opts;
    // The simulator is launched through the plug-in launcher but speaks no plug-in handshake, so
    // it gets neither cookie nor client certificate, and its readiness is read from stderr
    // instead.
    sim_opts.with_cookie = false;
    sim_opts.with_client_cert = false;
    sim_opts.args = {"--listen", kIp, "--ca-out", ca_, "--threads", "4"};
    sim_opts.extra_env = {{"TRELVANE_SIM_PASSWORD", kPassword}};
    sim_ = PluginProcess::Start(SIM_BIN, sim_opts);
    ASSERT_NE(sim_, nullptr);
    // No provider may start before this line appears, since configuring one right away needs the
    // simulator listening. A fatal failure here skips the test body but still runs TearDown.
    ASSERT_TRUE(sim_->WaitForStderr("trelvane-sim listening on", 1, seconds(20))) << sim_->Stderr();
  }
  void TearDown() override {
    // SetUp may have failed before sim_ was set.
    if (sim_ != nullptr) {
      sim_->Signal(SIGTERM);
      sim_->WaitExit(seconds(5));
    }
  }

  // A provider process, configured for the simulator, as each Terraform 0.13
  // command starts one.
  std::unique_ptr<HostDriver> Start() {
    LaunchOptions opts;
    // The simulator's CA reaches the provider through the environment, as does the vCenter
    // password, which no configuration in this test sets.
    opts.extra_env = {{"SSL_CERT_FILE", ca_},
                      {"TRELVANE_SOURCE_VMWARE_PASSWORD", kVcenterPassword}};
    // The fixture keeps the process, not the returned driver. The reference below is to the
    // pointed-to object, so it stays valid when a later Start() grows the vector.
    providers_.push_back(PluginProcess::Start(PROVIDER_BIN, opts));
    PluginProcess& p = *providers_.back();
    auto line = p.ReadHandshakeLine(seconds(20));
    // ASSERT_TRUE can't be used in a function that returns a value. The message is evaluated only
    // on failure, when line does hold an error.
    EXPECT_TRUE(line.has_value()) << line.error();
    auto h = std::make_unique<HostDriver>(
        p.Connect(conformance::ParseHandshake(line.value_or("")), &p.client_cert()), kCallTimeouts);
    // Must precede ConfigureProvider, whose argument is shaped from the loaded schema.
    h->LoadSchema();
    h->ConfigureProvider(HostDriver::Shape(h->schema().provider().block(),
                                           {{"cluster_vip", HVal::Str(kIp)},
                                            {"cluster_username", HVal::Str("admin")},
                                            {"cluster_password", HVal::Str(kPassword)}}));
    return h;
  }

  // Declared first and so destroyed last, after the processes that were given the CA path inside
  // it.
  tests::support::TempDir dir_{"trelvane-e2e-adopt"};
  std::string ca_;
  std::unique_ptr<PluginProcess> sim_;
  std::vector<std::unique_ptr<PluginProcess>> providers_;
};

TEST_F(AdoptE2eTest, ImportThenPlanAndReadInTheOrderOfTerraform013) {
  // terraform import, twice: a job by name and the vCenter by id.
  std::unique_ptr<HostDriver> importer = Start();
  HostDriver::Imported job = importer->Import("trelvane_job_vmware", "Web servers");
  ASSERT_THAT(job.errors, IsEmpty());
  HostDriver::Imported source = importer->Import("trelvane_source_vmware", "1");
  ASSERT_THAT(source.errors, IsEmpty());
  EXPECT_EQ(source.state.Get("endpoint").s, "vc01.sim.local");

  // terraform plan: each object upgraded and refreshed, then planned.
  std::unique_ptr<HostDriver> planner = Start();
  const HVal job_config = planner->Object(
      "trelvane_job_vmware", {{"name", HVal::Str("Web servers")},
                              {"protection_source", HVal::Str("vc01.sim.local")},
                              {"policy", HVal::Str("Gold")},
                              {"storage_domain", HVal::Str("DefaultStorageDomain")},
                              {"include", HVal::Arr({HVal::Str("web-01"), HVal::Str("web-02")})}});
  // The second process knows the job only through the imported state and private data: the state
  // is upgraded, then refreshed, and the refreshed result becomes the prior state of the plan.
  const HVal job_state = planner->Read(
      "trelvane_job_vmware", planner->Upgrade("trelvane_job_vmware", job.state), job.priv);
  HostDriver::Plan job_plan =
      planner->PlanChange("trelvane_job_vmware", job_state, job_config, job.priv);
  // An adopted job whose configuration matches must plan no change at all.
  EXPECT_THAT(Changed(planner->TypeOf("trelvane_job_vmware"), job_state, job_plan.planned),
              IsEmpty());

  const HVal source_config = planner->Object(
      "trelvane_source_vmware", {{"endpoint", HVal::Str("vc01.sim.local")},
                                 {"username", HVal::Str("administrator@vsphere.local")},
                                 {"cap_streams_per_datastore", HVal::Bool(true)},
                                 {"number_of_streams", HVal::Num(4)}});
  const HVal source_state =
      planner->Read("trelvane_source_vmware",
                    planner->Upgrade("trelvane_source_vmware", source.state), source.priv);
  HostDriver::Plan source_plan =
      planner->PlanChange("trelvane_source_vmware", source_state, source_config, source.priv);
  // Exactly these three may differ; a fourth name, a missing one or another order fails.
  EXPECT_THAT(Changed(planner->TypeOf("trelvane_source_vmware"), source_state, source_plan.planned),
              ElementsAre("ca_certificate", "enable_ssl_verification", "password"));
  // source_config leaves the password out, so the planned value has to come from the environment
  // variable set in Start().
  EXPECT_EQ(source_plan.planned.Get("password").s, kVcenterPassword);

  // The data sources the same plan reads.
  HostDriver::DataRead read = planner->ReadData(
      "trelvane_job_vmware", HostDriver::Shape(planner->DataBlock("trelvane_job_vmware"),
                                               {{"name", HVal::Str("All of vc01")}}));
  ASSERT_THAT(read.errors, IsEmpty());
  // Fatal, because the next line indexes the first element.
  ASSERT_EQ(read.state.Get("last_run").arr.size(), 1u) << Describe(read.state);
  EXPECT_EQ(read.state.Get("last_run").arr[0].Get("status").s, "Failure");
  EXPECT_EQ(read.state.Get("priority").s, "Low");
  read = planner->ReadData("trelvane_vmware_vm_snapshots",
                           HostDriver::Shape(planner->DataBlock("trelvane_vmware_vm_snapshots"),
                                             {{"job_name", HVal::Str("Web servers")},
                                              {"vm_name", HVal::Str("web-01")},
                                              {"timezone", HVal::Str("UTC")}}));
  ASSERT_THAT(read.errors, IsEmpty());
  ASSERT_EQ(read.state.Get("snapshots").arr.size(), 2u) << Describe(read.state);
  EXPECT_EQ(read.state.Get("snapshots").arr[0].Get("backup_timestamp").s, "2020-03-06 06:30 UTC");
  // This read is meant to fail, with exactly one error of this text.
  read = planner->ReadData("trelvane_cluster",
                           HostDriver::Shape(planner->DataBlock("trelvane_cluster"), {}));
  EXPECT_THAT(read.errors, ElementsAre("The node is not part of a cluster"));

  // Covers importer and planner alike, as both stay in providers_ until the fixture is destroyed.
  for (const auto& p : providers_) {
    EXPECT_THAT(p->Stderr(), Not(HasSubstr(kPassword)));
    EXPECT_THAT(p->Stderr(), Not(HasSubstr(kVcenterPassword)));
  }
}

}  // namespace
}  // namespace e2e
