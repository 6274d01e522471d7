// The cluster deployment resources end to end: the shipped plug-in, started
// as the host starts it, deploys, refreshes, refuses to update and destroys a
// cluster on trelvane-sim started as a process (127.0.0.96-127.0.0.98). The
// simulated node forms and dissolves at the first status query, so no wait
// sleeps.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/conformance/host_check.h"
#include "tests/conformance/host_driver.h"
#include "tests/conformance/plugin_process.h"

namespace e2e {
namespace {

using conformance::CallTimeouts;
using conformance::Describe;
using conformance::Equal;
using conformance::HostDriver;
using conformance::HType;
using conformance::HVal;
using conformance::LaunchOptions;
using conformance::PluginProcess;
using std::chrono::seconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The test ends by searching the plug-in's log for both passwords, so neither may be a text that a
// log line could contain for another reason.
constexpr char kPassword[] = "e2e-cluster-pw";
constexpr char kIpmiPassword[] = "e2e-ipmi-pw";
// Long enough for a create or destroy that the cluster answers at once.
constexpr CallTimeouts kCallTimeouts{seconds(60), seconds(60)};

// Opens the file anew on each call and so sees what the simulator has appended since. A file that
// cannot be opened reads as empty, which makes the counts below zero.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int CountOf(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// An empty vector gives an empty array, not null; the test sends ntp_servers that way.
HVal Strings(std::vector<std::string> v) {
  std::vector<HVal> out;
  for (auto& s : v) out.push_back(HVal::Str(std::move(s)));
  return HVal::Arr(std::move(out));
}

// Editions() fills this aggregate by position, so the order of the data members matters: word, ip,
// attrs, changed_attribute, changed_value.
struct Edition {
  std::string word;  // "cloud", "virtual", "physical"
  std::string ip;
  std::map<std::string, HVal> attrs;  // beyond the shared network settings

  // Keeps test names stable: without it gtest prints the parameter's bytes.
  friend void PrintTo(const Edition& e, std::ostream* os) {
    *os << e.word << " edition at " << e.ip;
  }
  std::string changed_attribute;
  HVal changed_value;

  // For the word "cloud" this is "trelvane_cloud_edition_cluster".
  std::string type() const { return "trelvane_" + word + "_edition_cluster"; }
};

// Each edition has a loopback address of its own, so simulators of different editions can listen
// at the same time. The physical edition describes its nodes by node_configs and takes no
// node_ips.
std::vector<Edition> Editions() {
  HVal nodes = Strings({"10.0.0.11", "10.0.0.12", "10.0.0.13"});
  return {
      {"cloud", "127.0.0.96", {{"node_ips", nodes}}, "dns_servers", Strings({"10.0.0.54"})},
      {"virtual",
       "127.0.0.97",
       {{"node_ips", nodes},
        {"virtual_ips", Strings({"10.0.0.100"})},
        {"virtual_ip_hostname", HVal::Str("vip.example")}},
       "virtual_ip_hostname",
       HVal::Str("vip2.example")},
      {"physical",
       "127.0.0.98",
       {{"virtual_ips", Strings({"10.0.0.100"})},
        {"virtual_ip_hostname", HVal::Str("vip.example")},
        {"ipmi_gateway", HVal::Str("10.1.0.1")},
        {"ipmi_subnet_mask", HVal::Str("255.255.0.0")},
        {"ipmi_username", HVal::Str("ipmi-admin")},
        {"ipmi_password", HVal::Str(kIpmiPassword)},
        {"node_configs", HVal::Arr({HVal::Map({{"node_ip", HVal::Str("10.0.0.11")},
                                               {"node_ipmi_ip", HVal::Str("10.1.0.11")}})})}},
       "node_configs",
       HVal::Arr({HVal::Map(
           {{"node_ip", HVal::Str("10.0.0.12")}, {"node_ipmi_ip", HVal::Str("10.1.0.12")}})})},
  };
}

class ClusterE2eTest : public ::testing::TestWithParam<Edition> {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char dir[] = "/tmp/trelvane-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    const std::string seed = dir_ + "/seed.json";
    // The temporary stream is closed at the end of the statement, so the seed is completely on
    // disk before the simulator starts.
    std::ofstream(seed) << R"({"cluster": {}, "users": [{"username": "admin", "password": ")"
                        << kPassword << R"(", "domain": "LOCAL"}]})";
    ca_ = dir_ + "/ca.pem";
    requests_ = dir_ + "/requests.jsonl";

    // The simulator is no plug-in: it is launched without cookie or certificate and prints no
    // handshake that is read here. Its readiness is taken from a line on stderr instead.
    LaunchOptions sim_opts;
    sim_opts.with_cookie = false;
    sim_opts.with_client_cert = false;
    sim_opts.args = {"--listen", GetParam().ip,   "--seed",  seed,        "--ca-out",
                     ca_,        "--request-log", requests_, "--threads", "4"};
    sim_ = PluginProcess::Start(SIM_BIN, sim_opts);
    ASSERT_NE(sim_, nullptr);
    ASSERT_TRUE(sim_->WaitForStderr("trelvane-sim listening on", 1, seconds(20))) << sim_->Stderr();

    LaunchOptions opts;
    // OpenSSL reads its default trust roots from the file named here, so the plug-in can verify
    // the simulator's certificate. The path is the one given to the simulator as --ca-out, which
    // is why the plug-in starts second.
    opts.extra_env = {{"SSL_CERT_FILE", ca_}};
    provider_ = PluginProcess::Start(PROVIDER_BIN, opts);
    ASSERT_NE(provider_, nullptr);
    auto line = provider_->ReadHandshakeLine(seconds(20));
    ASSERT_TRUE(line.has_value()) << line.error();
    host_ = std::make_unique<HostDriver>(
        provider_->Connect(conformance::ParseHandshake(*line), &provider_->client_cert()),
        kCallTimeouts);
  }

  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, so both the process and the directory
    // may be missing. The simulator is stopped before its directory is removed, because its
    // request log lies there. The plug-in is ended by its destructor.
    if (sim_ != nullptr) {
      sim_->Signal(SIGTERM);
      sim_->WaitExit(seconds(5));
    }
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Members are destroyed in reverse order, so the driver with its channel goes before the plug-in
  // process it talks to.
  std::string dir_, ca_, requests_;
  std::unique_ptr<PluginProcess> sim_;
  std::unique_ptr<PluginProcess> provider_;
  std::unique_ptr<HostDriver> host_;
};

TEST_P(ClusterE2eTest, CreateReadRefusedUpdateDestroy) {
  const Edition& e = GetParam();
  const std::string type = e.type();
  HostDriver& h = *host_;
  // Comes first, as the provider block, the config object and the type used below are all taken
  // from the loaded schema.
  h.LoadSchema();
  ASSERT_TRUE(h.schema().resource_schemas().contains(type));
  h.ConfigureProvider(HostDriver::Shape(h.schema().provider().block(),
                                        {{"cluster_vip", HVal::Str(e.ip)},
                                         {"cluster_username", HVal::Str("admin")},
                                         {"cluster_password", HVal::Str(kPassword)}}));

  std::map<std::string, HVal> attrs = {{"cluster_name", HVal::Str("e2e-" + e.word)},
                                       {"cluster_gateway", HVal::Str("10.0.0.1")},
                                       {"cluster_subnet_mask", HVal::Str("255.255.255.0")},
                                       {"domain_names", Strings({"example.com"})},
                                       {"ntp_servers", Strings({})},
                                       {"dns_servers", Strings({"10.0.0.53"})}};
  // An edition's entry would replace a shared one of the same name.
  for (const auto& [k, v] : e.attrs) attrs[k] = v;
  const HVal config = h.Object(type, attrs);
  const HType t = h.TypeOf(type);

  // Plan and apply the create.
  HostDriver::Plan create = h.PlanChange(type, HVal::Null(), config, "");
  EXPECT_TRUE(create.planned.Get("id").IsUnknown());
  // The config sets neither this attribute nor the next one, so the values come from the plan.
  // Numbers are compared as decimal text.
  EXPECT_EQ(create.planned.Get("operation_timeout").s, "120");
  EXPECT_EQ(create.planned.Get("encryption_keys_rotation_period").s, e.word == "cloud" ? "0" : "1");
  HostDriver::Applied created = h.Apply(type, HVal::Null(), create, config);
  ASSERT_THAT(created.errors, IsEmpty()) << provider_->Stderr();
  const std::string id = created.state.Get("id").s;
  EXPECT_FALSE(id.empty());
  // Holds for an empty string too, so the id is checked for being non-empty separately.
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;
  // The closing quote in the needle pins the end of the path. A count of exactly one also rules
  // out a create that was sent twice.
  EXPECT_EQ(CountOf(ReadFile(requests_), "/public/clusters/" + e.word + "Edition\""), 1);

  // Refresh keeps it.
  HVal refreshed = h.Read(type, created.state, created.priv);
  EXPECT_TRUE(Equal(t, refreshed, created.state)) << Describe(refreshed);

  // A changed attribute plans an in-place update, which is refused; the host
  // keeps the prior state.
  HVal changed = config;
  // All other attributes keep their configured values, so a planned difference comes from this
  // one.
  changed.map[e.changed_attribute] = e.changed_value;
  HostDriver::Plan update = h.PlanChange(type, refreshed, changed, created.priv);
  // If the plan equalled the state, the refusal below would prove nothing.
  EXPECT_FALSE(Equal(t, update.planned, refreshed)) << "the change was not planned";
  // A known, unchanged id marks an update in place; in the create plan above the id was unknown.
  EXPECT_EQ(update.planned.Get("id").s, id);
  HostDriver::Applied refused = h.Apply(type, refreshed, update, changed);
  EXPECT_THAT(refused.errors, ElementsAre("Failed to update " + e.word + " edition cluster"));
  EXPECT_TRUE(Equal(t, refused.state, refreshed)) << Describe(refused.state);
  // Reads once more through the plug-in, to show that the refused update left the cluster as it
  // was and not just the returned state.
  EXPECT_TRUE(Equal(t, h.Read(type, refused.state, refused.priv), refreshed));

  // Destroy.
  HostDriver::Applied gone =
      h.Apply(type, refused.state, HostDriver::DestroyPlan(refused.priv), HVal::Null());
  EXPECT_THAT(gone.errors, IsEmpty());
  EXPECT_TRUE(gone.state.IsNull());
  // The quote right after "clusters" excludes longer paths, and the needle relies on the log
  // writing method before path without spaces.
  EXPECT_EQ(CountOf(ReadFile(requests_),
                    R"("method":"DELETE","path":"/quarnservices/api/v1/public/clusters")"),
            1);

  // Log lines travel through a pipe that is drained on another thread: wait
  // for the last one before reading the whole log.
  const std::string destroyed = "[INFO] Destroyed " + e.word + " edition cluster: e2e-" + e.word;
  // The result is not tested here: after a timeout the HasSubstr check on the same text fails and
  // shows the log.
  provider_->WaitForStderr(destroyed, 1, std::chrono::seconds(5));
  const std::string log = provider_->Stderr();
  EXPECT_THAT(
      log, HasSubstr("[INFO] Successfully created " + e.word + " edition cluster e2e-" + e.word));
  EXPECT_THAT(log, HasSubstr(destroyed));
  EXPECT_THAT(log, Not(HasSubstr(kPassword)));
  // Only the physical edition is configured with this password, so the check has something to find
  // in that run alone.
  EXPECT_THAT(log, Not(HasSubstr(kIpmiPassword)));
}

INSTANTIATE_TEST_SUITE_P(Editions, ClusterE2eTest, ::testing::ValuesIn(Editions()),
                         [](const ::testing::TestParamInfo<Edition>& info) {
                           // The word becomes the last part of the test name, as in
                           // "Editions/ClusterE2eTest.CreateReadRefusedUpdateDestroy/cloud". It
                           // must be unique and consist of letters, digits or underscores.
                           return info.param.word;
                         });

}  // namespace
}  // namespace e2e
