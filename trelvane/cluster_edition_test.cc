// The three cluster deployment resources driven through the framework's core
// (plan, apply, read) against the in-process simulator, one loopback address
// per test (127.0.0.83-127.0.0.95, 127.0.10.1, 127.0.21.1, 127.43.0.3, 127.43.0.7), on
// the virtual clock.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "simulator/server.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/testkit/fake_clock.h"
#include "trelvane/provider.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using std::chrono::seconds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::ErrorsOf;
using testkit::Host;
using testkit::kPassword;
using testkit::Seed;
using testkit::Sent;
using testkit::SimCluster;
using testkit::Slept;
using testkit::Summaries;
using testkit::WarningsOf;
using tfplugin::Type;
using tfplugin::Value;

// The same text is spelled out inside the physical edition's default body and several expected
// bodies below, so changing it here means changing those literals too.
constexpr char kIpmiPassword[] = "ipmi-s3cret";
// The query that both the waits and the read send. Fault rules match on this path and the query
// counts are taken from it, so one create normally shows up as its polls plus one closing read.
constexpr char kBasicInfo[] = "/public/basicClusterInfo";
// The private data of a cluster whose create stopped waiting before it formed.
constexpr char kForming[] = R"({"cluster_forming":true})";

// Callers pass the elements out of order on purpose: the set goes in as ntp2, ntp1 and the
// expected request bodies list ntp1, ntp2, so the tests also pin that the order in which a set was
// written does not reach the request.
Value Strings(std::vector<std::string> v) { return Value::StringSet(std::move(v)); }

// Builds the value of node_configs from pairs of node address and IPMI address. The element type
// is spelled out rather than taken from the elements, so that an empty list of nodes still gives a
// set of the right type, as the empty node list test needs.
Value NodeConfigs(std::vector<std::pair<std::string, std::string>> nodes) {
  Type block = Type::Object({{"node_ip", Type::String()}, {"node_ipmi_ip", Type::String()}});
  Value::Elements elems;
  for (auto& [ip, ipmi] : nodes) {
    elems.push_back(
        Value::Object({{"node_ip", Value::String(ip)}, {"node_ipmi_ip", Value::String(ipmi)}}));
  }
  return Value::Set(block, std::move(elems));
}

// What differs between the editions, with the texts for cluster "c1".
struct Edition {
  // The resource type as a configuration names it, such as trelvane_cloud_edition_cluster. Tests
  // also search it for "physical" to decide whether a password is configured.
  std::string type;
  std::string create_path;
  Value::Attributes config;  // every required attribute, optional ones left out
  // Compared with the sent body as plain text, so member order and spacing count: members stand in
  // alphabetical order and set elements are sorted. Rotation is 0 for the cloud edition and 1 for
  // the other two, which pins each edition's own default.
  std::string default_body;  // the create body for `config`
  // Complete lines with the name c1 already filled in, as they must appear in the log, except
  // create_failed, which is the summary of the returned error.
  std::string create_start, create_failed, create_accepted, formed, no_cluster_id, gone;
  std::string update_start, update_failed, destroy_start, destroy_failed, destroy_accepted,
      destroyed;
  // The update test sets this attribute to changed_value so that the planned configuration differs
  // from the prior state. Each edition names another attribute, so the refusal is seen for a plain
  // set, for virtual IPs and for node blocks.
  std::string changed_attribute;  // an attribute an update changes
  Value changed_value;
  std::string named;  // `cloud edition cluster "c1"`, as warnings name it
};

// The required attributes common to the three editions. Optional ones are left out so that a
// create exercises the schema defaults, for example a timeout of 120 minutes and encryption turned
// on. The empty domain_names must be sent as an empty array, not dropped.
Value::Attributes NetworkAttributes() {
  return {{"cluster_name", Value::String("c1")},
          {"cluster_gateway", Value::String("10.0.0.1")},
          {"cluster_subnet_mask", Value::String("255.255.255.0")},
          {"domain_names", Strings({})},
          {"ntp_servers", Strings({"ntp2.example", "ntp1.example"})},
          {"dns_servers", Strings({"10.0.0.53"})}};
}

// Only the members, without the surrounding braces, so that the editions with virtual IPs can
// append vipHostname and vips after ntpServers and keep the alphabetical order of the object.
constexpr char kNetworkJson[] =
    R"("clusterGateway":"10.0.0.1","clusterSubnetMask":"255.255.255.0","dnsServers":["10.0.0.53"],)"
    R"("domainNames":[],"ntpServers":["ntp1.example","ntp2.example"])";

// Fills every "@" in the text with the edition's word: "Update @ edition cluster: c1" with "cloud"
// gives "Update cloud edition cluster: c1". The search restarts at the front after each
// replacement, so the word itself must not contain "@".
std::string Texts(std::string_view word, std::string_view text) {
  std::string out(text);
  for (size_t at; (at = out.find("@")) != std::string::npos;) out.replace(at, 1, word);
  return out;
}

// Derives the texts that follow one pattern from the edition's word. The create failure and the
// line for a vanished cluster are passed in whole, because their wording differs between editions:
// the cloud failure says "a cloud edition cluster", the virtual one has no article.
Edition MakeEdition(std::string word, std::string create_path, Value::Attributes extra,
                    std::string body, std::string create_failed, std::string gone,
                    std::string changed, Value changed_value) {
  Edition e;
  e.type = "trelvane_" + word + "_edition_cluster";
  e.create_path = std::move(create_path);
  e.config = NetworkAttributes();
  // An edition's own attributes are laid over the shared ones, so an extra with the same name
  // would replace the shared value.
  for (auto& [k, v] : extra) e.config[k] = v;
  e.default_body = std::move(body);
  e.create_start = Texts(word, "[INFO] Create @ edition cluster: c1");
  e.create_failed = std::move(create_failed);
  e.create_accepted = Texts(word, "[INFO] Create request for @ edition cluster (c1) successful");
  e.formed = Texts(word, "[INFO] Successfully created @ edition cluster c1");
  e.no_cluster_id = Texts(word,
                          "[WARN] Create answer for @ edition cluster (c1) carries no cluster id; "
                          "the cluster name is its identifier");
  e.gone = std::move(gone);
  e.update_start = Texts(word, "[INFO] Update @ edition cluster: c1");
  e.update_failed = Texts(word, "Failed to update @ edition cluster");
  e.destroy_start = Texts(word, "[INFO] Destroy @ edition cluster: c1");
  e.destroy_failed = Texts(word, "Failed to destroy @ edition cluster");
  e.destroy_accepted = Texts(word, "[INFO] Destroy request for @ edition cluster (c1) successful");
  e.destroyed = Texts(word, "[INFO] Destroyed @ edition cluster: c1");
  e.changed_attribute = std::move(changed);
  e.changed_value = std::move(changed_value);
  e.named = Texts(word, "@ edition cluster \"c1\"");
  return e;
}

// Built once, on first use, and never freed, so tests may keep pointers and references to its
// elements. The order is part of the contract: tests pick cloud, virtual and physical by the
// indexes 0, 1 and 2.
const std::vector<Edition>& Editions() {
  static const auto* editions = new std::vector<Edition>{
      MakeEdition(
          "cloud", "/public/clusters/cloudEdition",
          {{"node_ips", Strings({"10.0.0.13", "10.0.0.11", "10.0.0.12"})}},
          absl::StrCat(
              R"({"clusterName":"c1",)",
              R"("encryptionConfig":{"enableEncryption":true,"enableFipsMode":true,"rotationPeriod":0},)",
              R"("metadataFaultTolerance":0,"networkConfig":{)", kNetworkJson, "},",
              R"("nodeIps":["10.0.0.11","10.0.0.12","10.0.0.13"]})"),
          "Failed to create a cloud edition cluster",
          "[INFO] c1 cloud edition cluster doesn't exist", "dns_servers", Strings({"10.0.0.54"})),
      MakeEdition(
          "virtual", "/public/clusters/virtualEdition",
          {{"node_ips", Strings({"10.0.0.13", "10.0.0.11", "10.0.0.12"})},
           {"virtual_ips", Strings({"10.0.0.101", "10.0.0.100"})},
           {"virtual_ip_hostname", Value::String("c1-vip.example")}},
          absl::StrCat(
              R"({"clusterName":"c1",)",
              R"("encryptionConfig":{"enableEncryption":true,"enableFipsMode":true,"rotationPeriod":1},)",
              R"("metadataFaultTolerance":0,"networkConfig":{)", kNetworkJson,
              R"(,"vipHostname":"c1-vip.example","vips":["10.0.0.100","10.0.0.101"]},)",
              R"("nodeConfigs":[{"nodeIp":"10.0.0.11"},{"nodeIp":"10.0.0.12"},{"nodeIp":"10.0.0.13"}]})"),
          "Failed to create virtual edition cluster",
          "[INFO] c1 virtaul edition cluster doesn't exist", "virtual_ips",
          Strings({"10.0.0.102"})),
      MakeEdition(
          "physical", "/public/clusters/physicalEdition",
          {{"virtual_ips", Strings({"10.0.0.101", "10.0.0.100"})},
           {"virtual_ip_hostname", Value::String("c1-vip.example")},
           {"ipmi_gateway", Value::String("10.1.0.1")},
           {"ipmi_subnet_mask", Value::String("255.255.0.0")},
           {"ipmi_username", Value::String("ipmi-admin")},
           {"ipmi_password", Value::String(kIpmiPassword)},
           {"node_configs", NodeConfigs({{"10.0.0.12", "10.1.0.12"}, {"10.0.0.11", "10.1.0.11"}})}},
          absl::StrCat(
              R"({"clusterName":"c1",)",
              R"("encryptionConfig":{"enableEncryption":true,"enableFipsMode":true,"rotationPeriod":1},)",
              R"("ipmiConfig":{"ipmiGateway":"10.1.0.1","ipmiPassword":"ipmi-s3cret",)",
              R"("ipmiSubnetMask":"255.255.0.0","ipmiUsername":"ipmi-admin"},)",
              R"("metadataFaultTolerance":0,"networkConfig":{)", kNetworkJson,
              R"(,"vipHostname":"c1-vip.example","vips":["10.0.0.100","10.0.0.101"]},)",
              R"("nodeConfigs":[{"nodeIp":"10.0.0.11","nodeIpmiIp":"10.1.0.11"},)",
              R"({"nodeIp":"10.0.0.12","nodeIpmiIp":"10.1.0.12"}]})"),
          "Failed to create physical edition cluster",
          "[INFO] c1 physical edition cluster doesn't exist", "node_configs",
          NodeConfigs({{"10.0.0.13", "10.1.0.13"}})),
  };
  return *editions;
}

// Every test runs on the virtual clock and captures the log.
class ClusterTest : public testkit::ClockedTest {};

// Replaces the first occurrence only. A missing pattern fails the test and returns the text
// unchanged, so an expectation built from a default body cannot silently stay the default when
// that body is edited.
std::string Replaced(std::string s, std::string_view from, std::string_view to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// Checks the exact body, the calls, the log lines and the identifier of a create whose cluster is
// formed at the first poll, with defaults for all editions and with overridden values for the
// physical one.
TEST_F(ClusterTest, CreateSendsTheRequestAsConfiguredAndWaitsForTheCluster) {
  SimCluster sim("127.0.0.83");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());

  struct Case {
    const Edition* edition;
    Value::Attributes overrides;
    // An empty string selects the default body, so a case that really expects an empty body cannot
    // be written this way.
    std::string want_body;  // empty: the edition's default body
  };
  std::vector<Case> cases;
  for (const Edition& e : Editions()) cases.push_back({&e, {}, ""});
  // Members that are always sent, also when false or 0.
  const Edition& physical = Editions()[2];
  // Derived from the default body rather than written out, so that only the changed members
  // differ. The three encryption members are replaced as one run of text, which relies on their
  // standing next to each other.
  std::string off_body = Replaced(
      physical.default_body, R"("enableEncryption":true,"enableFipsMode":true,"rotationPeriod":1)",
      R"("enableEncryption":false,"enableFipsMode":false,"rotationPeriod":0)");
  off_body = Replaced(off_body, R"("metadataFaultTolerance":0)", R"("metadataFaultTolerance":2)");
  cases.push_back({&physical,
                   {{"enable_encryption", Value::Bool(false)},
                    {"enable_fips_mode", Value::Bool(false)},
                    {"encryption_keys_rotation_period", Value::Int(0)},
                    {"metadata_fault_tolerance", Value::Int(2)}},
                   off_body});

  for (const Case& c : cases) {
    const Edition& e = *c.edition;
    SCOPED_TRACE(e.type + (c.overrides.empty() ? " defaults" : " overrides"));
    // The simulator, the log and the clock start afresh for each case, because the exact call
    // list, log lines and sleep count below would otherwise include those of the case before.
    sim.Reset(Seed());
    log_.Clear();
    tfplugin::FakeClock& clock = NewClock();
    Value::Attributes attrs = e.config;
    for (const auto& [k, v] : c.overrides) attrs[k] = v;

    auto result = host.Create(e.type, attrs);
    EXPECT_THAT(result.diags, IsEmpty());
    EXPECT_EQ(result.new_state.GetAttr("id").AsString(), sim.ClusterId());
    // The first query is the wait's only poll, which already finds a name, and the second is the
    // read that closes the create. Sign-in requests are not in this list.
    EXPECT_THAT(sim.Calls(), ElementsAre("POST " + e.create_path, std::string("GET ") + kBasicInfo,
                                         std::string("GET ") + kBasicInfo));
    std::vector<Sent> sent = sim.Requests();
    ASSERT_GE(sent.size(), 2u);
    // Requests, unlike the call list, includes the sign-in, which comes first. The create request
    // is therefore at index 1, and the size check above it keeps that access in range.
    EXPECT_EQ(sent[1].body, c.want_body.empty() ? e.default_body : c.want_body);
    // The formed line appears once: the create logs it when its wait succeeds, and the closing
    // read repeats it only for a resource that carries the forming mark, which is not set on this
    // path.
    EXPECT_THAT(log_.lines(), ElementsAre(e.create_start, e.create_accepted, e.formed));
    EXPECT_EQ(clock.SleepCount(), 0);
  }
}

// A wait that gives up (budget spent, or Stop) still stores the cluster the
// node is forming, with a warning; so does a create without any budget. The
// read that closes the create tells a formed cluster from one still forming.
TEST_F(ClusterTest, CreateWaitFollowsTheBudget) {
  SimCluster sim("127.0.0.84");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());

  // "@" stands for the edition's `cloud edition cluster "c1"`.
  const std::string after_a_minute = "Stopped waiting for @ to form (after 1 minute)";
  struct Case {
    const char* name;
    // Minutes. With 30-second sleeps, 1 gives two sleeps, 0 gives no poll at all, and 120 would
    // allow 240 sleeps.
    int64_t timeout;
    // How many information queries are answered without a name before the cluster counts as
    // formed. With 2, the third query sees it: under a 120-minute budget that is three polls with
    // two sleeps between them, plus the closing read, so four queries in all.
    int form_queries;
    const char* fault;  // rule for the basic information query, or nullptr
    // 0 means that Terraform never interrupts the wait.
    int stop_after_sleeps;
    // With a budget of 1 minute the wait polls, sleeps, polls and sleeps again, then gives up
    // without a third poll, and the closing read brings the count to 3. After a stop there is no
    // closing read, so one poll is the whole count.
    int want_queries;  // including the read at the end
    int want_sleeps;   // of 30 s each
    bool want_formed_line;
    std::vector<std::string> want_warnings;
    // False also for a wait that gave up when the closing read then found a name: that read logs
    // the formed line and clears the mark the create had just set.
    bool want_forming;  // stored as a cluster still forming
  };
  const std::vector<Case> cases = {
      {"no budget: no query, the read sees it formed", 0, 0, nullptr, 0, 1, 0, true, {}, false},
      {"no budget while it forms",
       0,
       1000,
       nullptr,
       0,
       1,
       0,
       false,
       {"Stopped waiting for @ to form (at once, as operation_timeout allows no wait)"},
       true},
      {"formed at the first query", 120, 0, nullptr, 0, 2, 0, true, {}, false},
      {"formed at the third query", 120, 2, nullptr, 0, 4, 2, true, {}, false},
      {"formed during the last sleep: the read sees it", 1, 2, nullptr, 0, 3, 2, true, {}, false},
      {"one minute never formed", 1, 1000, nullptr, 0, 3, 2, false, {after_a_minute}, true},
      {"stop during a sleep ends the wait, and no read follows it",
       120,
       1000,
       nullptr,
       1,
       1,
       1,
       false,
       {"Stopped waiting for @ to form (interrupted by Terraform)"},
       true},
      {"failing queries until the budget is spent",
       1,
       0,
       R"({"action": "respond", "status": 503})",
       0,
       3,
       2,
       false,
       {after_a_minute, "Could not check @"},
       true},
      {"null answers count as not formed",
       1,
       0,
       R"({"action": "respond", "status": 200, "body": "null"})",
       0,
       3,
       2,
       false,
       {after_a_minute, "Could not check @"},
       true},
  };
  for (const Edition& e : Editions()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(e.type + ": " + c.name);
      sim.Reset(Seed("{}", c.form_queries));
      // The table gives only the answer of the rule. Method and path are added here, so that each
      // fault hits the information query and leaves the create request and the sign-in alone.
      if (c.fault != nullptr) {
        bjson::object rule = bjson::parse(c.fault).as_object();
        rule["method"] = "GET";
        rule["path"] = kBasicInfo;
        sim.Fault(bjson::serialize(rule));
      }
      tfplugin::FakeClock& clock = NewClock();
      // Must come after NewClock, since the stop is set on the clock this case runs on.
      if (c.stop_after_sleeps > 0) clock.StopAfterSleeps(c.stop_after_sleeps);
      log_.Clear();
      Value::Attributes attrs = e.config;
      attrs["operation_timeout"] = Value::Int(c.timeout);

      auto result = host.Create(e.type, attrs);
      std::vector<std::string> want_warnings;
      for (const std::string& w : c.want_warnings) {
        want_warnings.push_back(Replaced(w, "@", e.named));
      }
      EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
      EXPECT_EQ(WarningsOf(result.diags), want_warnings);
      // The detail says this only when the closing read got an answer without a name. A failed or
      // null answer proves nothing about the cluster, and after a stop no read is made, so those
      // cases are left out.
      if (c.want_forming && c.fault == nullptr && c.stop_after_sleeps == 0) {
        ASSERT_FALSE(result.diags.empty());
        EXPECT_THAT(result.diags[0].detail, HasSubstr("The cluster has not formed yet."));
      }
      EXPECT_EQ(sim.Count("POST", e.create_path), 1);
      EXPECT_EQ(sim.Count("GET", kBasicInfo), c.want_queries);
      EXPECT_EQ(Slept(clock), std::vector<seconds>(c.want_sleeps, seconds(30)));
      EXPECT_EQ(Logged(e.formed), c.want_formed_line);
      // Logging this text goes with clearing the identifier, which would drop a cluster the node
      // is still forming from the state.
      EXPECT_FALSE(Logged(e.gone));
      // The cluster is in the state either way, so that the next apply does
      // not ask the node to form it a second time.
      EXPECT_EQ(result.new_state.GetAttr("id").AsString(), sim.ClusterId());
      // The mark is what later lets a read keep the resource while no name is answered, and lets a
      // destroy accept a 404, so it must be stored exactly when the cluster was not seen to form.
      EXPECT_EQ(result.private_data, c.want_forming ? kForming : "");
    }
  }
}

// A cluster that was still forming when its create stopped waiting stays in
// the state while the node answers without a name, until a refresh sees it
// formed; the next apply plans nothing and sends nothing.
TEST_F(ClusterTest, AFormingClusterStaysUntilARefreshSeesItFormed) {
  SimCluster sim("127.0.21.1");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  for (const Edition& e : Editions()) {
    SCOPED_TRACE(e.type);
    // Three queries go unanswered by a name. The create below has no budget and does not poll, so
    // its closing read uses up the first one and leaves two for the refreshes.
    sim.Reset(Seed("{}", 3));
    NewClock();
    Value::Attributes attrs = e.config;
    attrs["operation_timeout"] = Value::Int(0);
    auto created = host.Create(e.type, attrs);
    // The rest of the test depends on the mark, so it stops here if the create saw a formed
    // cluster or did not store it.
    ASSERT_EQ(created.private_data, kForming);
    const std::string id = created.new_state.GetAttr("id").AsString();
    ASSERT_EQ(id, sim.ClusterId());

    // Queries 2 and 3 still see no name; the 4th sees the cluster formed.
    for (int refresh = 2; refresh <= 4; ++refresh) {
      SCOPED_TRACE(refresh);
      log_.Clear();
      // Each refresh starts from the state and mark the create left, not from the result of the
      // previous refresh. The last one therefore still carries the mark when it sees the name,
      // which is what makes it log the formed line.
      auto read = host.Read(e.type, created.new_state, created.private_data);
      EXPECT_THAT(ErrorsOf(read.diags), IsEmpty());
      EXPECT_TRUE(read.unchanged);
      if (refresh < 4) {
        EXPECT_THAT(WarningsOf(read.diags), ElementsAre("The " + e.named + " has not formed yet"));
        EXPECT_EQ(read.private_data, kForming);
        EXPECT_THAT(log_.lines(), ElementsAre(StartsWith("[WARN] " + e.named)));
        // A kept resource must also plan as unchanged. A planned difference would lead to an
        // update, and the editions refuse every update.
        EXPECT_TRUE(host.PlanUpdate(e.type, read.new_state, attrs).unchanged);
      } else {
        EXPECT_THAT(read.diags, IsEmpty());
        EXPECT_EQ(read.private_data, "");
        EXPECT_THAT(log_.lines(), ElementsAre(e.formed));
      }
    }
    // One request for the create and the three refreshes together: none of them asked the node to
    // form the cluster again.
    EXPECT_EQ(sim.Count("POST", e.create_path), 1);
  }
}

// A create whose closing read cannot sign in still stores the cluster the
// node accepted, beside the error (Terraform taints it).
TEST_F(ClusterTest, AClusterTheNodeAcceptedStaysInTheState) {
  SimCluster sim("127.43.0.7");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  for (const Edition& e : Editions()) {
    SCOPED_TRACE(e.type);
    sim.Reset(Seed());
    // The create signs in twice, once for its own client, which also does the polling, and once in
    // the closing read. Skipping one match lets the first through and refuses the second, so the
    // failure comes after the node has accepted the request.
    sim.Fault(R"({"method": "POST", "path": "/public/accessTokens", "status": 401, "skip": 1})");
    NewClock();
    auto created = host.Create(e.type, e.config);
    EXPECT_THAT(ErrorsOf(created.diags), ElementsAre("Failed to authenticate with Trelvane"));
    // The identifier is set before the closing read runs, so an error from that read cannot lose
    // it.
    EXPECT_EQ(created.new_state.GetAttr("id").AsString(), sim.ClusterId());
    // Without this, the comparison above would also hold if both sides were empty.
    EXPECT_FALSE(sim.ClusterId().empty());
  }
}

// A refusal the node did not accept returns before any identifier is set and before the wait, so
// the state stays null and the create request is the only call.
TEST_F(ClusterTest, CreateRefusedLeavesNothingInTheState) {
  SimCluster sim("127.0.0.85");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  for (const Edition& e : Editions()) {
    SCOPED_TRACE(e.type);
    sim.Reset(Seed());
    // The answer echoes the IPMI password: it must not reach the log.
    sim.Fault(absl::StrFormat(
        R"({"method": "POST", "path": "%s", "action": "respond", "status": 400, "body": "{\"message\":\"bad %s\"}"})",
        e.create_path, kIpmiPassword));
    log_.Clear();

    auto result = host.Create(e.type, e.config);
    ASSERT_THAT(Summaries(result.diags), ElementsAre(e.create_failed));
    EXPECT_TRUE(result.new_state.IsNull());
    EXPECT_THAT(sim.Calls(), ElementsAre("POST " + e.create_path));
    // Only the physical edition has the IPMI password in its configuration, so only there is the
    // echoed text a known secret to mask. For the other two it is ordinary text and appears as the
    // node sent it.
    const std::string shown =
        e.type.find("physical") != std::string::npos ? "********" : kIpmiPassword;
    // The error says why, as the log does, masked the same way.
    EXPECT_EQ(result.diags[0].detail, "the cluster at 127.0.0.85 answered 400: bad " + shown);
    EXPECT_THAT(
        log_.lines(),
        ElementsAre(e.create_start,
                    R"(Response status code: 400, Response: {"message":"bad )" + shown + "\"} "));
  }
}

TEST_F(ClusterTest, CreateSendsAnEmptyNodeListAsAnEmptyArray) {
  SimCluster sim("127.0.10.1");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  const struct {
    const Edition* edition;
    const char* attribute;
    Value empty;
    // Must match the default body exactly, since it is cut out of that body to build the expected
    // one.
    std::string nodes;  // the member in the edition's default body
  } cases[] = {
      {&Editions()[0], "node_ips", Strings({}),
       R"("nodeIps":["10.0.0.11","10.0.0.12","10.0.0.13"])"},
      {&Editions()[1], "node_ips", Strings({}),
       R"("nodeConfigs":[{"nodeIp":"10.0.0.11"},{"nodeIp":"10.0.0.12"},{"nodeIp":"10.0.0.13"}])"},
      {&Editions()[2], "node_configs", NodeConfigs({}),
       R"("nodeConfigs":[{"nodeIp":"10.0.0.11","nodeIpmiIp":"10.1.0.11"},{"nodeIp":"10.0.0.12","nodeIpmiIp":"10.1.0.12"}])"},
  };
  for (const auto& c : cases) {
    const Edition& e = *c.edition;
    SCOPED_TRACE(e.type);
    sim.Reset(Seed());
    Value::Attributes attrs = e.config;
    attrs[c.attribute] = c.empty;

    // The cluster refuses to form without nodes; what matters is the request.
    auto result = host.Create(e.type, attrs);
    EXPECT_THAT(Summaries(result.diags), ElementsAre(e.create_failed));
    std::vector<Sent> sent = sim.Requests();
    // Stops the case before the access at index 1 if the create request was never sent.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1].path, e.create_path);
    const std::string member = c.nodes.substr(0, c.nodes.find(':') + 1);
    EXPECT_EQ(sent[1].body, Replaced(e.default_body, c.nodes, member + "[]"));
  }
}

TEST_F(ClusterTest, CreateAnswerWithoutClusterIdKeepsTheFormingCluster) {
  SimCluster sim("127.0.0.86");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  for (const Edition& e : Editions()) {
    // Two ways to lack an identifier: an object without a cluster id, and a JSON null, which gives
    // a successful answer holding no result. The quotes are escaped because the text is placed
    // inside a JSON string of the fault rule.
    for (const char* answer : {R"({\"message\":\"started\"})", "null"}) {
      SCOPED_TRACE(e.type + " answering " + answer);
      // The node is forming c1 already; the create answer names no cluster.
      sim.Reset(R"({"cluster": {}, "clusterChange": {"action": "form", "remaining": 1, "name": "c1",
                    "clusterType": "kPhysical"},
                    "users": [{"username": "admin", "password": "pw-admin"}]})");
      sim.Fault(absl::StrFormat(
          R"({"method": "POST", "path": "%s", "action": "respond", "status": 201, "body": "%s"})",
          e.create_path, answer));
      log_.Clear();

      auto result = host.Create(e.type, e.config);
      EXPECT_THAT(result.diags, IsEmpty());
      // With no cluster id the configured name takes its place, so the resource still has a
      // non-empty identifier and stays in the state.
      EXPECT_EQ(result.new_state.GetAttr("id").AsString(), "c1");
      // The formed line comes before the one about the missing id, because the create waits first
      // and chooses the identifier afterwards.
      EXPECT_THAT(log_.lines(),
                  ElementsAre(e.create_start, e.create_accepted, e.formed, e.no_cluster_id));
    }
  }
}

// A read asks one question, whether the node answers with any name. It does not compare that name
// with the configured one, and it clears the identifier only for an answer without a name on a
// resource not marked as forming.
TEST_F(ClusterTest, ReadChecksExistenceOnly) {
  SimCluster sim("127.0.0.87");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  struct Case {
    const char* name;
    // The simulator's cluster at the start of the case. An empty object is a node without a
    // cluster, while an empty name still counts as a name.
    const char* cluster;
    // The inner members of a fault rule, without braces. They are spliced into the rule for the
    // information query below.
    const char* fault;
    bool forming;  // the state is of a cluster still forming
    bool want_kept;
    std::string want_warning;  // "@" for the edition's `cloud edition cluster "c1"`
  };
  const std::vector<Case> cases = {
      {"another cluster's name", R"({"name": "other"})", nullptr, false, true, ""},
      {"an empty name is a name", R"({"name": ""})", nullptr, false, true, ""},
      {"no name", "{}", nullptr, false, false, ""},
      {"failing query", "{}", R"("status": 500)", false, true, "Could not check @"},
      {"null answer", "{}", R"("status": 200, "body": "null")", false, true, "Could not check @"},
      {"forming, no name yet", "{}", nullptr, true, true, "The @ has not formed yet"},
      {"forming, failing query", "{}", R"("status": 500)", true, true, "Could not check @"},
  };
  for (const Edition& e : Editions()) {
    // The identifier is made up and matches nothing in the simulator. The kept cases pass all the
    // same, which shows that the read does not look at it.
    Value state = host.State(e.type, e.config, "1234");
    for (const Case& c : cases) {
      SCOPED_TRACE(e.type + ": " + c.name);
      sim.Reset(Seed(c.cluster));
      if (c.fault != nullptr) {
        sim.Fault(absl::StrFormat(R"({"method": "GET", "path": "%s", "action": "respond", %s})",
                                  kBasicInfo, c.fault));
      }
      log_.Clear();

      auto result = host.Read(e.type, state, c.forming ? kForming : "");
      EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
      if (c.want_warning.empty()) {
        EXPECT_THAT(WarningsOf(result.diags), IsEmpty());
      } else {
        EXPECT_THAT(WarningsOf(result.diags), ElementsAre(Replaced(c.want_warning, "@", e.named)));
      }
      // A single query in every case: a read neither polls nor retries, even when the query fails
      // or the cluster is still forming.
      EXPECT_THAT(sim.Calls(), ElementsAre(std::string("GET ") + kBasicInfo));
      if (c.want_kept) {
        EXPECT_TRUE(result.unchanged);
        // A failed query or an answer without a name must not end the forming mark, since neither
        // shows that the cluster has formed.
        EXPECT_EQ(result.private_data, c.forming ? kForming : "");
        if (c.want_warning.empty()) {
          EXPECT_THAT(log_.lines(), IsEmpty());
        } else {
          EXPECT_THAT(log_.lines(), ElementsAre(StartsWith("[WARN] ")));
        }
      } else {
        // Clearing the identifier is how the read reports a resource as gone, and the host then
        // stores a null state.
        EXPECT_TRUE(result.new_state.IsNull());
        EXPECT_THAT(log_.lines(), ElementsAre(e.gone));
      }
    }
  }
}

// An update fails whatever was changed. Its callback turns on partial mode and marks nothing as
// saved, so the host keeps the prior state instead of recording values the cluster never received.
TEST_F(ClusterTest, UpdateIsRefusedAndKeepsThePriorState) {
  SimCluster sim("127.0.0.88");
  ASSERT_TRUE(sim.Start(Seed(R"({"name": "c1"})")));
  Host host(sim.ip());
  for (const Edition& e : Editions()) {
    SCOPED_TRACE(e.type + " changing " + e.changed_attribute);
    sim.Reset(Seed(R"({"name": "c1"})"));
    log_.Clear();
    Value prior = host.State(e.type, e.config, "1234");
    Value::Attributes changed = e.config;
    changed[e.changed_attribute] = e.changed_value;

    auto result = host.Update(e.type, prior, changed);
    EXPECT_THAT(Summaries(result.diags), ElementsAre(e.update_failed));
    EXPECT_EQ(result.new_state, prior);
    EXPECT_THAT(log_.lines(), ElementsAre(e.update_start));
    EXPECT_THAT(sim.Calls(), IsEmpty());
    // The update does build a client before it refuses, so there is exactly one sign-in, although
    // the list of calls above is empty.
    EXPECT_EQ(sim.Count("POST", "/public/accessTokens"), 1);
  }
}

TEST_F(ClusterTest, DeleteWaitsForTheClusterToDissolve) {
  SimCluster sim("127.0.0.89");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  const std::string after_a_minute = "Stopped waiting for @ to dissolve (after 1 minute)";
  struct Case {
    const char* name;
    // The last number given to Seed is how many information queries still see the name after the
    // destroy was accepted. With 2, the third query finds it gone, after two sleeps.
    std::string seed;
    const char* fault;  // for the basic information query
    int64_t timeout;
    int stop_after_sleeps;
    // Any non-empty text selects the failure branch below. The word is not compared itself: the
    // expected summary comes from the edition.
    std::string want_error;  // "" for success; "destroy_failed" for the edition's text
    // One lower than for a create under the same budget, because a destroy has no closing read: 1
    // minute gives two polls and two sleeps, and no budget gives no query at all.
    int want_queries;
    int want_sleeps;
    bool want_destroyed_line;
    std::string want_warning;  // "@" for the edition's `cloud edition cluster "c1"`
  };
  const std::vector<Case> cases = {
      {"dissolved at the first query", Seed(R"({"name": "c1"})"), nullptr, 120, 0, "", 1, 0, true,
       ""},
      {"dissolved at the third query", Seed(R"({"name": "c1"})", 0, 2), nullptr, 120, 0, "", 3, 2,
       true, ""},
      {"failing queries until the budget is spent", Seed(R"({"name": "c1"})"), R"("status": 503)",
       1, 0, "", 2, 2, false, after_a_minute},
      {"null answers count as not dissolved", Seed(R"({"name": "c1"})"),
       R"("status": 200, "body": "null")", 1, 0, "", 2, 2, false, after_a_minute},
      {"stop during a sleep ends the wait", Seed(R"({"name": "c1"})", 0, 1000), nullptr, 120, 1, "",
       1, 1, false, "Stopped waiting for @ to dissolve (interrupted by Terraform)"},
      {"no budget sends no query", Seed(R"({"name": "c1"})"), nullptr, 0, 0, "", 0, 0, false,
       "Stopped waiting for @ to dissolve (at once, as operation_timeout allows no wait)"},
      {"request refused", Seed("{}"), nullptr, 120, 0, "destroy_failed", 0, 0, false, ""},
  };
  for (const Edition& e : Editions()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(e.type + ": " + c.name);
      sim.Reset(c.seed);
      if (c.fault != nullptr) {
        sim.Fault(absl::StrFormat(R"({"method": "GET", "path": "%s", "action": "respond", %s})",
                                  kBasicInfo, c.fault));
      }
      tfplugin::FakeClock& clock = NewClock();
      if (c.stop_after_sleeps > 0) clock.StopAfterSleeps(c.stop_after_sleeps);
      log_.Clear();
      Value::Attributes attrs = e.config;
      attrs["operation_timeout"] = Value::Int(c.timeout);
      // A destroy has no configuration to read, so the timeout has to be in the prior state to
      // take effect.
      Value prior = host.State(e.type, attrs, "1234");

      auto result = host.Destroy(e.type, prior);
      EXPECT_EQ(sim.Count("DELETE", "/public/clusters"), 1);
      EXPECT_EQ(sim.Count("GET", kBasicInfo), c.want_queries);
      EXPECT_EQ(Slept(clock), std::vector<seconds>(c.want_sleeps, seconds(30)));
      if (c.want_error.empty()) {
        EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
        // Giving up on the wait still counts as success: the node accepted the request, so the
        // resource leaves the state and only a warning tells that the cluster was not seen to
        // dissolve.
        EXPECT_TRUE(result.new_state.IsNull());
        std::vector<std::string> want = {e.destroy_start, e.destroy_accepted};
        if (c.want_destroyed_line) want.push_back(e.destroyed);
        if (c.want_warning.empty()) {
          EXPECT_THAT(result.diags, IsEmpty());
        } else {
          ASSERT_THAT(WarningsOf(result.diags),
                      ElementsAre(Replaced(c.want_warning, "@", e.named)));
          EXPECT_THAT(result.diags[0].detail, HasSubstr("removes the resource from its state"));
          ASSERT_FALSE(log_.lines().empty());
          // The warning's own line is taken from the log and checked by its prefix only. The
          // comparison that follows then pins the number and order of the lines without repeating
          // the whole warning text here.
          want.push_back(log_.lines().back());
          EXPECT_THAT(log_.lines().back(), StartsWith("[WARN] Stopped waiting for " + e.named));
        }
        EXPECT_EQ(log_.lines(), want);
      } else {
        ASSERT_THAT(Summaries(result.diags), ElementsAre(e.destroy_failed));
        // This destroy carries no forming mark, so the 404 is an ordinary failure and the prior
        // state is kept. The next test covers the same answer with the mark.
        EXPECT_EQ(result.diags[0].detail,
                  "the cluster at 127.0.0.89 answered 404: The node is not part of a formed "
                  "cluster");
        EXPECT_EQ(result.new_state, prior);
        EXPECT_THAT(log_.lines(), ElementsAre(e.destroy_start,
                                              StartsWith("Response status code: 404, Response: ")));
      }
    }
  }
}

// A cluster whose create stopped waiting before it formed is marked as
// forming. A node that never formed it answers its destroy with 404, and
// the destroy succeeds with a warning instead of failing for ever; any other
// refusal, or a 404 for a cluster not so marked, still fails.
TEST_F(ClusterTest, DestroyOfAClusterTheNodeNeverFormed) {
  SimCluster sim("127.43.0.3");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  struct Case {
    const char* name;
    // The huge count in the first case keeps the node forming through every query the case can
    // send, so the cluster cannot become formed halfway.
    std::string seed;
    // When set, state and mark come from a real create. Otherwise the state is built by hand and
    // the mark is taken from the forming field.
    bool create_first;  // created first, on a node that goes on forming it
    const char* fault;  // for the destroy request, or nullptr
    bool forming;       // the resource carries the forming mark
    bool want_ok;
    bool want_never_formed;  // the warning that the node never formed it
  };
  const std::vector<Case> cases = {
      {"still forming: 404", Seed("{}", 1000000), true, nullptr, true, true, true},
      {"never asked to form it: 404", Seed("{}"), false, nullptr, true, true, true},
      {"formed meanwhile: destroyed as usual", Seed(R"({"name": "c1"})"), false, nullptr, true,
       true, false},
      {"forming, refused otherwise", Seed("{}"), false, R"("status": 503)", true, false, false},
      {"not marked as forming: 404 fails", Seed("{}"), false, nullptr, false, false, false},
  };
  for (const Edition& e : Editions()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(e.type + ": " + c.name);
      sim.Reset(c.seed);
      NewClock();
      Value::Attributes attrs = e.config;
      // Without a budget the create gives up at once and leaves the mark. The destroy that
      // succeeds as usual does not wait either and so warns about that, which is why its case does
      // not claim an absence of warnings.
      attrs["operation_timeout"] = Value::Int(0);
      Value prior = host.State(e.type, attrs, "1234");
      std::string private_data = c.forming ? kForming : "";
      if (c.create_first) {
        // The create stops waiting at once; the node goes on forming.
        auto created = host.Create(e.type, attrs);
        ASSERT_THAT(ErrorsOf(created.diags), IsEmpty());
        ASSERT_EQ(created.private_data, kForming);
        prior = created.new_state;
        private_data = created.private_data;
      }
      if (c.fault != nullptr) {
        sim.Fault(
            absl::StrFormat(R"({"method": "DELETE", "path": "/public/clusters", %s})", c.fault));
      }
      log_.Clear();
      // A create run first has already sent its closing query, so the destroy is judged by the
      // difference from this count and not by the total.
      const int queries = sim.Count("GET", kBasicInfo);

      auto result = host.Destroy(e.type, prior, private_data);
      EXPECT_EQ(sim.Count("DELETE", "/public/clusters"), 1);
      // Both conditions are needed for the lenient path. A 503 on a marked resource and a 404 on
      // an unmarked one each end here, with the prior state kept so that the destroy can be tried
      // again.
      if (!c.want_ok) {
        EXPECT_THAT(Summaries(result.diags), ElementsAre(e.destroy_failed));
        EXPECT_EQ(result.new_state, prior);
        continue;
      }
      EXPECT_THAT(ErrorsOf(result.diags), IsEmpty());
      EXPECT_TRUE(result.new_state.IsNull());
      if (!c.want_never_formed) {
        // The cluster had formed in the meantime, so the destroy went through normally. The mark
        // alone must not produce the message that nothing was there to destroy.
        EXPECT_FALSE(
            Logged("[WARN] The node never formed the " + e.named + "; nothing to destroy"));
        continue;
      }
      ASSERT_THAT(WarningsOf(result.diags), ElementsAre("The " + e.named + " was never formed"));
      EXPECT_EQ(result.diags[0].detail,
                "The destroy request was refused (the cluster at 127.43.0.3 answered 404: The node "
                "is not part of a formed cluster): the node has not formed the cluster, whose "
                "create stopped waiting before it had formed, so there was nothing to destroy and "
                "Terraform removes the resource from its state. The node may still be forming it: "
                "check that the basic cluster information of the node at 127.43.0.3 names no "
                "cluster. If it names the cluster later, the cluster has formed after all and "
                "must be destroyed on the node.");
      EXPECT_EQ(sim.Count("GET", kBasicInfo), queries) << "nothing to wait for";
      EXPECT_THAT(
          log_.lines(),
          ElementsAre(e.destroy_start, StartsWith("Response status code: 404, Response: "),
                      "[WARN] The node never formed the " + e.named + "; nothing to destroy"));
    }
  }
}

// Each callback needs a client before it can do its work, and when none can be built it returns
// that error and leaves the state as it was: null after a create, the prior state after the rest.
TEST_F(ClusterTest, EveryCallbackFailsWithoutAClient) {
  SimCluster sim("127.0.0.90");
  ASSERT_TRUE(sim.Start(Seed(R"({"name": "c1"})")));
  Host wrong_password(sim.ip(), "not-the-password");
  Host no_address("");
  const std::string refused = "Response status code: 401, Response: ";
  for (const Edition& e : Editions()) {
    Value prior = wrong_password.State(e.type, e.config, "1234");
    Value::Attributes changed = e.config;
    changed[e.changed_attribute] = e.changed_value;
    struct Case {
      const char* name;
      const Host* host;
      std::string op;
      std::string cause;  // prefix of the logged cause
      // Create and read build the client before they log anything, while update and delete log
      // their start line first. The difference is visible in the log, so each case lists what
      // precedes the cause.
      std::vector<std::string> lines_before;
      std::string want_detail;
    };
    const std::string answered =
        "the cluster at 127.0.0.90 answered 401: Invalid username or password";
    const std::string no_vip =
        "no cluster address is set (cluster_vip in the provider block, or TRELVANE_IP)";
    const std::vector<Case> cases = {
        {"create, token refused", &wrong_password, "create", refused, {}, answered},
        {"read, token refused", &wrong_password, "read", refused, {}, answered},
        {"update, token refused", &wrong_password, "update", refused, {e.update_start}, answered},
        {"delete, token refused", &wrong_password, "delete", refused, {e.destroy_start}, answered},
        {"create, no address", &no_address, "create", "Invalid Url format.", {}, no_vip},
        {"delete, no address",
         &no_address,
         "delete",
         "Invalid Url format.",
         {e.destroy_start},
         no_vip},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(e.type + ": " + c.name);
      sim.Reset(Seed(R"({"name": "c1"})"));
      log_.Clear();
      tfplugin::Diagnostics diags;
      if (c.op == "create") {
        auto r = c.host->Create(e.type, e.config);
        diags = r.diags;
        EXPECT_TRUE(r.new_state.IsNull());
      } else if (c.op == "read") {
        auto r = c.host->Read(e.type, prior);
        diags = r.diags;
        EXPECT_EQ(r.new_state, prior);
      } else if (c.op == "update") {
        auto r = c.host->Update(e.type, prior, changed);
        diags = r.diags;
        EXPECT_EQ(r.new_state, prior);
      } else {
        auto r = c.host->Destroy(e.type, prior);
        diags = r.diags;
        EXPECT_EQ(r.new_state, prior);
      }
      ASSERT_THAT(Summaries(diags), ElementsAre("Failed to authenticate with Trelvane"));
      EXPECT_EQ(diags[0].detail, c.want_detail);
      // The size is checked first because the prefix comparison below reads as many log lines as
      // the case lists, and the last line is then the cause.
      ASSERT_EQ(log_.lines().size(), c.lines_before.size() + 1);
      EXPECT_TRUE(std::equal(c.lines_before.begin(), c.lines_before.end(), log_.lines().begin()));
      EXPECT_THAT(log_.lines().back(), StartsWith(c.cause));
      // Without a client no request about the cluster goes out. In particular, a destroy that
      // cannot sign in has not touched the cluster.
      EXPECT_THAT(sim.Calls(), IsEmpty());
    }
  }
}

// Pins which source wins for the IPMI credentials: the write-only password or a configured value
// comes before the environment, and without any of them an empty string is sent.
TEST_F(ClusterTest, IpmiCredentialsFromTheEnvironment) {
  SimCluster sim("127.0.0.91");
  ASSERT_TRUE(sim.Start(Seed()));
  const Edition& physical = Editions()[2];
  struct Case {
    const char* name;
    Host::Env env;
    bool configured;         // the configuration gives both values
    const char* write_only;  // ipmi_password_wo, when given
    // A run of adjacent members from the request body. The subnet mask stands between the two
    // credentials in alphabetical order, so one piece of text checks both.
    std::string want_ipmi;
    // The password is stored as it was resolved, so one taken from the environment ends up in the
    // state as well. With the write-only attribute the stored value is null.
    Value want_stored;  // ipmi_password in the state
  };
  const std::vector<Case> cases = {
      {"from the environment",
       {{"PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME", "env-user"},
        {"PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD", "env-pw"}},
       false,
       nullptr,
       R"("ipmiPassword":"env-pw","ipmiSubnetMask":"255.255.0.0","ipmiUsername":"env-user")",
       Value::String("env-pw")},
      {"unset variables give empty strings",
       {},
       false,
       nullptr,
       R"("ipmiPassword":"","ipmiSubnetMask":"255.255.0.0","ipmiUsername":"")",
       Value::String("")},
      {"empty variables give empty strings",
       {{"PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME", ""},
        {"PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD", ""}},
       false,
       nullptr,
       R"("ipmiPassword":"","ipmiSubnetMask":"255.255.0.0","ipmiUsername":"")",
       Value::String("")},
      {"the configuration wins",
       {{"PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME", "env-user"},
        {"PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD", "env-pw"}},
       true,
       nullptr,
       R"("ipmiPassword":"ipmi-s3cret","ipmiSubnetMask":"255.255.0.0","ipmiUsername":"ipmi-admin")",
       Value::String("ipmi-s3cret")},
      // Sent, and stored nowhere: not even the variable's password.
      {"the write-only password wins and is not stored",
       {{"PHYSICAL_TRELVANE_CLUSTER_IPMI_USERNAME", "env-user"},
        {"PHYSICAL_TRELVANE_CLUSTER_IPMI_PASSWORD", "env-pw"}},
       false,
       "wo-ipmi-s3cret",
       R"("ipmiPassword":"wo-ipmi-s3cret","ipmiSubnetMask":"255.255.0.0","ipmiUsername":"env-user")",
       Value::Null(tfplugin::Type::String())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(Seed());
    // The host is created anew for each case because the environment variables are handed to it on
    // construction.
    Host host(sim.ip(), kPassword, c.env);
    Value::Attributes attrs = physical.config;
    if (!c.configured) {
      // The physical defaults configure both credentials, and a configured value wins, so they
      // have to go before the environment can be observed.
      attrs.erase("ipmi_username");
      attrs.erase("ipmi_password");
    }
    if (c.write_only) attrs["ipmi_password_wo"] = Value::String(c.write_only);
    auto result = host.Create(physical.type, attrs);
    EXPECT_THAT(result.diags, IsEmpty());
    std::vector<Sent> sent = sim.Requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_THAT(sent[1].body, HasSubstr(c.want_ipmi));
    EXPECT_EQ(result.new_state.GetAttr("ipmi_password"), c.want_stored);
    // Null in every case: the write-only value may be sent but must not be written to the state,
    // including when it is the one that was used.
    EXPECT_TRUE(result.new_state.GetAttr("ipmi_password_wo").IsNull());
  }
}

TEST_F(ClusterTest, IpmiPasswordNeverReachesTheLog) {
  SimCluster sim("127.0.0.92");
  ASSERT_TRUE(sim.Start(Seed()));
  Host host(sim.ip());
  const Edition& physical = Editions()[2];

  // A refused create whose answer echoes the password, then a full life cycle.
  sim.Fault(absl::StrFormat(
      R"({"method": "POST", "path": "%s", "action": "respond", "status": 400, "times": 1,)"
      R"( "body": "{\"ipmiPassword\":\"%s\"}"})",
      physical.create_path, kIpmiPassword));
  // This create uses up the fault, which applies once, so the next create reaches the simulator
  // normally.
  EXPECT_FALSE(host.Create(physical.type, physical.config).diags.empty());
  auto created = host.Create(physical.type, physical.config);
  ASSERT_THAT(created.diags, IsEmpty());
  host.Read(physical.type, created.new_state);
  Value::Attributes changed = physical.config;
  // The new password belongs to an update that is refused. It must stay out of the log even though
  // it never becomes part of the state.
  changed["ipmi_password"] = Value::String("another-s3cret");
  host.Update(physical.type, created.new_state, changed);
  sim.Fault(
      R"({"method": "DELETE", "path": "/public/clusters", "action": "respond", "status": 500,)"
      R"( "body": "{\"ipmiPassword\":\"ipmi-s3cret\"}"})");
  EXPECT_FALSE(host.Destroy(physical.type, created.new_state).diags.empty());

  // Guards the negative checks below against an almost empty log. The count is exact for the steps
  // above: two lines for the refused create, three for the successful one, none for the read, one
  // for the update and two for the failed destroy.
  ASSERT_GE(log_.lines().size(), 8u);
  // Shows that an answer echoing the password really was logged and masked. Without this, the next
  // check would also pass if the answers were not logged at all.
  EXPECT_THAT(log_.lines(), Contains(HasSubstr("********")));
  EXPECT_THAT(log_.lines(), Not(Contains(HasSubstr(kIpmiPassword))));
  EXPECT_THAT(log_.lines(), Not(Contains(HasSubstr("another-s3cret"))));
}

// Works on the provider definition alone and needs neither the simulator nor the clock. The
// descriptions are compared character by character, including the line break and tabs inside them.
TEST(ClusterSchemaTest, TextsTheHostShows) {
  tfplugin::ProviderDef def = Provider();
  struct Case {
    std::string type, attribute, description;
  };
  const std::vector<Case> cases = {
      {"trelvane_cloud_edition_cluster", "cluster_name",
       "The name of the new Cloud edition cluster"},
      {"trelvane_virtual_edition_cluster", "virtual_ips", "The virtauls IPs for the new cluster"},
      {"trelvane_physical_edition_cluster", "cluster_name",
       "The name of the new Physical edition cluste"},
      {"trelvane_physical_edition_cluster", "enable_encryption",
       "Specifies whether or not to enable encryption.\n\t\t\t\t If encryption is enabled, all "
       "data on the cluster "
       "will be encrypted"},
      {"trelvane_cloud_edition_cluster", "enable_fips_mode",
       "Specifies whether or not to enable FIPS mode.\n\t\t\t\t This must be set to true in order "
       "to enable FIPS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + "." + c.attribute);
    // Stops the test before the lookups below, which would throw for a missing resource or
    // attribute.
    ASSERT_TRUE(def.resources.contains(c.type));
    const auto& schema = def.resources.at(c.type).schema;
    ASSERT_TRUE(schema.contains(c.attribute));
    EXPECT_EQ(schema.at(c.attribute).description, c.description);
  }
  const auto& physical = def.resources.at("trelvane_physical_edition_cluster").schema;
  EXPECT_TRUE(physical.at("ipmi_password").sensitive);
  for (const auto& [type, resource] : def.resources) {
    // Selects the edition resources by their type name, so an added edition that follows the
    // naming is checked without touching this loop.
    if (type.find("_edition_cluster") == std::string::npos) continue;
    for (const auto& [name, attr] : resource.schema) {
      SCOPED_TRACE(type + "." + name);
      // An attribute that forced replacement would make Terraform destroy and recreate the cluster
      // on a change. With this off for every attribute, a change goes to the update callback,
      // which refuses it.
      EXPECT_FALSE(attr.force_new);
      EXPECT_FALSE(attr.computed);
      // Checked in both directions: the two password attributes must be marked sensitive, and any
      // other attribute marked so fails too. A new secret attribute therefore has to be added to
      // this condition.
      EXPECT_EQ(attr.sensitive, name == "ipmi_password" || name == "ipmi_password_wo");
    }
  }
}

}  // namespace
}  // namespace trelvane
