// The VMware source resource driven through the framework's core (validate,
// plan, apply, read) against the in-process simulator, one loopback address
// per test (127.0.13.10-127.0.13.29, 127.43.0.6). Requests are checked as the simulator
// received them; no log line may carry the vCenter password or the CA
// certificate.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "simulator/server.h"
#include "tfplugin/json_value.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/str.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

namespace bjson = simulator::bjson;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using testkit::Host;
using testkit::kPassword;
using testkit::Sent;
using testkit::SimCluster;
using testkit::Summaries;
using tfplugin::Value;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The type name that each Host call below is given, so one constant ties the whole suite to one
// resource. The two paths after it serve twice: as the expected text of the calls the simulator
// received, and as the address of the faults that the tests plant.
constexpr char kType[] = "trelvane_source_vmware";
constexpr char kListPath[] = "/public/protectionSources";
constexpr char kRegisterPath[] = "/public/protectionSources/register";
// The password of vCenter "vc-a.test" in the seed and the one SourceConfig sends. Lines() searches
// the log for it, so a test that uses another password has to search the log for that one itself.
constexpr char kVcPassword[] = "vc-s3cret";
// Holds the characters that a JSON writer might change: line breaks, plus, slash and equals sign.
// The text below is the same certificate as it must appear inside a request body. It is a raw
// string, so each \n there is a backslash and a letter, while plus, slash and equals sign stay
// unescaped.
constexpr char kCaPem[] = "-----BEGIN CERTIFICATE-----\nMIIBtestCA+/=\n-----END CERTIFICATE-----\n";
constexpr char kCaPemWritten[] =
    R"(-----BEGIN CERTIFICATE-----\nMIIBtestCA+/=\n-----END CERTIFICATE-----\n)";

// The summaries of the errors. Tests compare them whole, so a change of wording in the resource
// has to be made here too. The reason behind a failure goes into the detail of the diagnostic,
// which the tests check separately.
constexpr char kAuthFailed[] = "Failed to authenticate with Trelvane";
constexpr char kRegisterFailed[] = "Failed to register Trelvane protection source";
constexpr char kUpdateFailed[] = "Failed to update VMware protection source";
constexpr char kUnregisterFailed[] = "Failed to unregister VMware protection source";
constexpr char kTypeRefused[] = "Can't update vmware type of the protection source";

// Lines of the source "vc-a.test".
constexpr char kRegistering[] = "[INFO] Register VMware protection source vc-a.test";
constexpr char kRegistered[] = "[INFO] Successfully registered VMware protection source vc-a.test";
constexpr char kReading[] = "[INFO] Read Trelvane VMware protection source vc-a.test";
constexpr char kFound[] = "[INFO] Found the VMware protection source vc-a.test on trelvane cluster";
constexpr char kNotFound[] = "[INFO] Couldn't find the VMware protection source vc-a.test";
constexpr char kUpdating[] = "[INFO] Update VMware protection source vc-a.test";
constexpr char kUnregistering[] = "[INFO] Unregistering the VMware protection source vc-a.test";
constexpr char kUnregistered[] =
    "[INFO] Successfully unregistered the VMware protection source vc-a.test";

// The inventory: vCenters a, b (no password), an ESXi host and a vCloud
// Director, all with the user "root"; `sources` are registered already.
// Registrations get ids from 5000 on.
std::string SourceSeed(std::string_view sources = "[]") {
  // The five %s are filled in order: the cluster's own password, the vCenter password three times,
  // then `sources`, which goes in as raw text and so must be a JSON array. "vc-b.test" has no
  // password in the seed, which lets tests register it with whatever password they need. With
  // nextId 5000 the first registration after a reset gets id 5000.
  return absl::StrFormat(
      R"({"users": [{"username": "admin", "password": "%s", "domain": "LOCAL"}],
          "vcenters": [
            {"endpoint": "vc-a.test", "username": "root", "password": "%s",
             "children": [{"name": "DC", "type": "kDatacenter", "children": [{"name": "ds1", "type": "kDatastore"}]}]},
            {"endpoint": "vc-b.test", "username": "root"},
            {"endpoint": "esx-a.test", "type": "kHostSystem", "username": "root", "password": "%s"},
            {"endpoint": "vcd-a.test", "type": "kVCloudDirector", "username": "root", "password": "%s"}],
          "sources": %s,
          "nextId": 5000})",
      kPassword, kVcPassword, kVcPassword, kVcPassword, sources);
}
// The seed with "vc-a.test" registered under id 77.
std::string RegisteredSeed() {
  // Id 77 lies away from the 5000 range of new registrations, so an expected "77" shows that the
  // id came from the listing or the state and not from a fresh registration.
  return SourceSeed(R"([{"endpoint": "vc-a.test", "id": 77, "username": "root"}])");
}

// The required attributes for "vc-a.test" and `extra` on top.
Value::Attributes SourceConfig(Value::Attributes extra = {}) {
  Value::Attributes attrs = {{"endpoint", Value::String("vc-a.test")},
                             {"username", Value::String("root")},
                             {"password", Value::String(kVcPassword)}};
  // An entry of `extra` replaces the required attribute of the same name or is added beside it, so
  // a case can pass {"endpoint", "esx-a.test"} and keep the user and password. The map was passed
  // by value, so moving the values out does not touch the caller's copy.
  for (auto& [k, v] : extra) attrs[k] = std::move(v);
  return attrs;
}

// Every switch on, with settings that differ from the defaults.
Value::Attributes AllOn() {
  // 7 streams and latencies of 40 and 50 differ from the defaults 1, 30 and 30, and the two
  // latencies differ from each other. A setting that was reset, lost or swapped therefore shows up
  // in a comparison.
  return SourceConfig({{"enable_ssl_verification", Value::Bool(true)},
                       {"ca_certificate", Value::String(kCaPem)},
                       {"cap_streams_per_datastore", Value::Bool(true)},
                       {"number_of_streams", Value::Int(7)},
                       {"enable_latency_throttling", Value::Bool(true)},
                       {"new_task_latency", Value::Int(40)},
                       {"active_task_latency", Value::Int(50)}});
}
// Every switch off, with the settings of AllOn left in the configuration.
Value::Attributes AllOff() {
  // Starts from AllOn so that the certificate, 7, 40 and 50 remain while only the three switches
  // go to false. An update to this configuration must then reset those four settings in the state,
  // which would not be visible if they were left out here.
  Value::Attributes attrs = AllOn();
  attrs["enable_ssl_verification"] = Value::Bool(false);
  attrs["cap_streams_per_datastore"] = Value::Bool(false);
  attrs["enable_latency_throttling"] = Value::Bool(false);
  return attrs;
}

// Takes a copy and orders it by name, then value. Query parameters can then be compared with
// ReadQuery without fixing the order in which the client writes them; ReadQuery itself has to list
// its pairs in sorted order for this to work.
Pairs Sorted(Pairs pairs) {
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

// The listing of every read.
const Pairs& ReadQuery() {
  // Built on the first call and never deleted, so the returned reference stays valid until the
  // process ends and no destructor runs at exit.
  static const Pairs* query = new Pairs{{"environments", "kVMware"},
                                        {"includeDatastores", "true"},
                                        {"includeNetworks", "true"},
                                        {"includeVMFolders", "true"}};
  return *query;
}

// The logged text of an error answer of the simulator.
std::string Refused(int status, std::string_view error_code, std::string_view message) {
  // The space after the closing brace belongs to the logged text, and log lines are compared
  // exactly. The members come in the order errorCode, message.
  return absl::StrFormat(
      R"(Response status code: %d, Response: {"errorCode":"%s","message":"%s"} )", status,
      error_code, message);
}

// Describes a fault for the simulator: a request with this method and path gets the given status
// and body in place of the normal handling. A registration answered this way is not carried out
// unless "serve" is also set on the object.
bjson::object Answer(std::string_view method, std::string_view path, int status,
                     const bjson::value& body) {
  return bjson::object{{"method", method},
                       {"path", path},
                       {"action", "respond"},
                       {"status", status},
                       {"body", body}};
}
// An error answer that echoes the secrets of the request, as JSON.
bjson::object EchoingSecrets(std::string_view method, std::string_view path, int status) {
  // The password appears twice, once in the middle of a sentence and once as a member of its own,
  // and the certificate appears with its line breaks escaped. Masking therefore has to work on
  // free text and on the JSON form of a secret, not only on members with a known name.
  return Answer(method, path, status,
                bjson::object{{"message", absl::StrCat("rejected password ", kVcPassword)},
                              {"request", bjson::object{{"password", kVcPassword},
                                                        {"caCertificate", kCaPem}}}});
}

// Adds the secret check to the shared fixture, whose log_ collects the log lines. Tests read the
// log through Lines(), so each comparison of log lines also checks them for secrets.
class SourceVmwareTest : public testkit::ClockedTest {
 protected:
  // The log so far, after checking that no line carries a secret.
  const std::vector<std::string>& Lines() {
    // Looks for the middle of the certificate rather than the whole text, so a leak is found
    // however the line breaks were escaped. A hit is recorded as a failure without ending the
    // test, and the log is still returned for the comparison that follows.
    for (const std::string& line : log_.lines()) {
      EXPECT_THAT(line, Not(HasSubstr(kVcPassword)));
      EXPECT_THAT(line, Not(HasSubstr("MIIBtestCA")));
    }
    return log_.lines();
  }
};

// Runs a create for each combination of switches and compares the registration body byte for byte.
// That pins not only which settings are sent but also which are left out when their switch is off.
TEST_F(SourceVmwareTest, CreateSendsTheConfiguredRegistrationAndReads) {
  SimCluster sim("127.0.13.10");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  Host host(sim.ip());
  const std::string base =
      absl::StrCat(R"("environment":"kVMware","password":")", kVcPassword, R"(")");
  // Bodies are compared as text, so the members must come in alphabetical order: endpoint,
  // environment, password, then `middle` for sslVerification or throttlingPolicy, then username,
  // and `tail` for vmwareType. Both optional parts bring their own leading comma; with both empty
  // the object closes right after the username.
  auto body = [&](const std::string& endpoint, const std::string& middle, const std::string& tail) {
    return absl::StrCat(R"({"endpoint":")", endpoint, R"(",)", base, middle,
                        R"(,"username":"root")", tail, "}");
  };
  struct Case {
    std::string name;
    Value::Attributes attrs;
    std::string want_body;
  };
  // Several cases also set a value whose switch is off, to show that it stays out of the body:
  // new_task_latency 99 beside the stream cap, 9 streams beside latency throttling. With both
  // switches on and no values given, the defaults are sent: 1 stream and 30 ms for both latencies.
  // "vcenter" matches no known type exactly, so that body has no vmwareType.
  const std::vector<Case> cases = {
      {"defaults", SourceConfig(), body("vc-a.test", "", R"(,"vmwareType":"kVCenter")")},
      {"verification on with a certificate",
       SourceConfig({{"enable_ssl_verification", Value::Bool(true)},
                     {"ca_certificate", Value::String(kCaPem)}}),
       body("vc-a.test",
            absl::StrCat(R"(,"sslVerification":{"caCertificate":")", kCaPemWritten,
                         R"(","isEnabled":true})"),
            R"(,"vmwareType":"kVCenter")")},
      {"verification on without a certificate",
       SourceConfig({{"enable_ssl_verification", Value::Bool(true)}}),
       body("vc-a.test", R"(,"sslVerification":{"caCertificate":"","isEnabled":true})",
            R"(,"vmwareType":"kVCenter")")},
      {"a certificate without verification is not sent",
       SourceConfig({{"ca_certificate", Value::String(kCaPem)}}),
       body("vc-a.test", "", R"(,"vmwareType":"kVCenter")")},
      {"stream cap alone",
       SourceConfig({{"cap_streams_per_datastore", Value::Bool(true)},
                     {"number_of_streams", Value::Int(4)},
                     {"new_task_latency", Value::Int(99)}}),
       body("vc-a.test",
            R"(,"throttlingPolicy":{"enforceMaxStreams":true,"maxConcurrentStreams":4})",
            R"(,"vmwareType":"kVCenter")")},
      {"latency throttling alone",
       SourceConfig({{"enable_latency_throttling", Value::Bool(true)},
                     {"new_task_latency", Value::Int(40)},
                     {"active_task_latency", Value::Int(50)},
                     {"number_of_streams", Value::Int(9)}}),
       body(
           "vc-a.test",
           R"(,"throttlingPolicy":{"isEnabled":true,"latencyThresholds":{"activeTaskMsecs":50,"newTaskMsecs":40}})",
           R"(,"vmwareType":"kVCenter")")},
      {"both throttling switches with their defaults",
       SourceConfig({{"cap_streams_per_datastore", Value::Bool(true)},
                     {"enable_latency_throttling", Value::Bool(true)}}),
       body(
           "vc-a.test",
           R"(,"throttlingPolicy":{"enforceMaxStreams":true,"isEnabled":true,)"
           R"("latencyThresholds":{"activeTaskMsecs":30,"newTaskMsecs":30},"maxConcurrentStreams":1})",
           R"(,"vmwareType":"kVCenter")")},
      {"host system",
       SourceConfig({{"endpoint", Value::String("esx-a.test")},
                     {"vmware_type", Value::String("HostSystem")}}),
       body("esx-a.test", "", R"(,"vmwareType":"kHostSystem")")},
      {"vCloud Director",
       SourceConfig({{"endpoint", Value::String("vcd-a.test")},
                     {"vmware_type", Value::String("VCloudDirector")}}),
       body("vcd-a.test", "", R"(,"vmwareType":"kVCloudDirector")")},
      {"a type differing only in case sends none",
       SourceConfig({{"vmware_type", Value::String("vcenter")}}), body("vc-a.test", "", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back the seed, which also starts the ids at 5000 again and empties the record of
    // requests. Without it the second case would find "vc-a.test" already registered, and the
    // fixed id and request count below would not hold.
    sim.Reset(SourceSeed());
    log_.Clear();
    const std::string endpoint = c.attrs.at("endpoint").AsString();

    auto result = host.Create(kType, c.attrs);
    EXPECT_THAT(result.diags, IsEmpty());
    EXPECT_EQ(result.new_state.GetAttr("id").AsString(), "5000");
    // Calls() leaves out the token requests, while Requests() below includes them. The same create
    // thus shows two calls here and four requests there: token, register, token, listing. That is
    // why the registration is sent[1] and the listing sent[3].
    EXPECT_THAT(sim.Calls(),
                ElementsAre(absl::StrCat("POST ", kRegisterPath), absl::StrCat("GET ", kListPath)));
    std::vector<Sent> sent = sim.Requests();
    ASSERT_EQ(sent.size(), 4u);  // a token request before each callback's work
    EXPECT_EQ(sent[1].body, c.want_body);
    EXPECT_THAT(sent[1].query, IsEmpty());
    EXPECT_EQ(Sorted(sent[3].query), ReadQuery());
    EXPECT_EQ(sent[3].body, "");
    // The exact list also shows that a plain create logs nothing beyond these four lines: two from
    // the registration and two from the read that closes it. Comparing through Lines() checks them
    // for secrets as well.
    EXPECT_THAT(Lines(),
                ElementsAre("[INFO] Register VMware protection source " + endpoint,
                            "[INFO] Successfully registered VMware protection source " + endpoint,
                            "[INFO] Read Trelvane VMware protection source " + endpoint,
                            "[INFO] Found the VMware protection source " + endpoint +
                                " on trelvane cluster"));
  }
}

// Checks where the password comes from: the configuration first, then the environment variable,
// then the empty text. A password taken from the environment is also written to the state, unlike
// one given as password_wo.
TEST_F(SourceVmwareTest, PasswordFromTheEnvironment) {
  SimCluster sim("127.0.13.11");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  struct Case {
    std::string name;
    Host::Env env;
    std::optional<std::string> configured;
    std::string want_password;
  };
  const std::vector<Case> cases = {
      {"from the variable",
       {{"TRELVANE_SOURCE_VMWARE_PASSWORD", "env-pw"}},
       std::nullopt,
       "env-pw"},
      {"the configuration wins",
       {{"TRELVANE_SOURCE_VMWARE_PASSWORD", "env-pw"}},
       "conf-pw",
       "conf-pw"},
      {"unset gives the empty text", {}, std::nullopt, ""},
      {"empty gives the empty text", {{"TRELVANE_SOURCE_VMWARE_PASSWORD", ""}}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(SourceSeed());
    // The environment is an argument of Host, so each case needs a host of its own, while the
    // simulator is shared and only reset.
    Host host(sim.ip(), kPassword, c.env);
    // "vc-b.test" has no password in the seed, so "env-pw", "conf-pw" and the empty text are all
    // accepted and the test can look at what was sent.
    Value::Attributes attrs = {{"endpoint", Value::String("vc-b.test")},
                               {"username", Value::String("root")}};
    // When nothing is configured the attribute is left out altogether. An explicit empty text
    // would be a configured value and would not exercise the fallback to the environment.
    if (c.configured) attrs["password"] = Value::String(*c.configured);

    auto result = host.Create(kType, attrs);
    EXPECT_THAT(result.diags, IsEmpty());
    EXPECT_EQ(result.new_state.GetAttr("password").AsString(), c.want_password);
    std::vector<Sent> sent = sim.Requests();
    // Stops the case before sent[1] is read if the registration never went out; sent[0] is the
    // token request.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_THAT(sent[1].body, HasSubstr(absl::StrCat(R"("password":")", c.want_password, R"(")")));
  }
}

// password_wo goes to the cluster and nowhere else: the state keeps
// neither it nor the stored password (also when the environment has one, or
// a password was stored before); a new password_wo_version plans an update,
// which sends the value again, while a changed password_wo alone plans
// nothing.
TEST_F(SourceVmwareTest, WriteOnlyPasswordIsSentButNeverStored) {
  SimCluster sim("127.45.1.1");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  Host host(sim.ip(), kPassword, {{"TRELVANE_SOURCE_VMWARE_PASSWORD", "env-pw"}});
  const std::string first = "wo-first-s3cret", second = "wo-second-s3cret";
  // Leaves `password` out while the host's environment offers "env-pw". The write-only value must
  // win over the environment, and the environment's value must not slip into the state either.
  auto config = [](const std::string& wo, int64_t version) {
    return Value::Attributes{{"endpoint", Value::String("vc-b.test")},
                             {"username", Value::String("root")},
                             {"password_wo", Value::String(wo)},
                             {"password_wo_version", Value::Int(version)}};
  };
  auto sent_password = [&](const std::string& password) {
    return absl::StrCat(R"("password":")", password, R"(")");
  };
  // Besides the two password attributes, the whole encoded state is searched, so a secret that
  // ended up in some other attribute is found too. "env-pw" is on the list because the fallback to
  // the environment could have filled `password`.
  auto expect_stored_without_secrets = [&](const Value& state) {
    EXPECT_TRUE(state.GetAttr("password").IsNull());
    EXPECT_TRUE(state.GetAttr("password_wo").IsNull());
    for (const std::string& secret : {first, second, std::string("env-pw")})
      EXPECT_THAT(tfplugin::EncodeJsonValue(state, state.type()).value_or(""),
                  Not(HasSubstr(secret)));
  };

  auto created = host.Create(kType, config(first, 1));
  ASSERT_THAT(Summaries(created.diags), IsEmpty());
  expect_stored_without_secrets(created.new_state);
  EXPECT_EQ(created.new_state.GetAttr("password_wo_version"), Value::Int(1));
  std::vector<Sent> sent = sim.Requests();
  ASSERT_GE(sent.size(), 2u);
  EXPECT_THAT(sent[1].body, HasSubstr(sent_password(first)));

  // The value changes from first to second but the version stays 1, so no change is planned. A
  // user who rotates the password has to raise password_wo_version, as the update below does with
  // 2.
  EXPECT_TRUE(host.PlanUpdate(kType, created.new_state, config(second, 1)).unchanged);
  // Seeds "vc-b.test" under id 5000, the id that the create above stored, so the PATCH finds its
  // source. The reset also drops the earlier requests, so the call list below holds the update
  // alone.
  sim.Reset(SourceSeed(R"([{"endpoint": "vc-b.test", "id": 5000, "username": "root"}])"));
  auto updated = host.Update(kType, created.new_state, config(second, 2));
  ASSERT_THAT(Summaries(updated.diags), IsEmpty());
  expect_stored_without_secrets(updated.new_state);
  EXPECT_EQ(updated.new_state.GetAttr("password_wo_version"), Value::Int(2));
  sent = sim.Requests();
  // The update is a single PATCH without a closing read, so the last request recorded is the one
  // whose body carries the new password.
  ASSERT_EQ(sim.Calls(), std::vector<std::string>{"PATCH /public/protectionSources/5000"});
  EXPECT_THAT(sent.back().body, HasSubstr(sent_password(second)));

  // A password stored before leaves the state with the first update.
  Value stored = created.new_state.WithAttr("password", Value::String("env-pw"));
  // `stored` differs from the created state only in `password`, and the configuration is the one
  // used for the create. The planned change can therefore come only from the stored password,
  // which the plan sets to null.
  tfplugin::Plan moved = host.PlanUpdate(kType, stored, config(first, 1));
  EXPECT_FALSE(moved.unchanged);
  EXPECT_TRUE(moved.planned.GetAttr("password").IsNull());
  // Reads log_ directly because Lines() looks for the usual vCenter password and certificate, not
  // for the two write-only values of this test.
  for (const std::string& line : log_.lines()) {
    EXPECT_THAT(line, Not(HasSubstr(first)));
    EXPECT_THAT(line, Not(HasSubstr(second)));
  }
}

// A setting of a switch that is off has no effect, and the update writes a
// fixed value into it, so a configuration that gives another one never
// converges: the warning names the setting and how to converge, and for the
// CA certificate points at the switch and never shows the certificate.
TEST_F(SourceVmwareTest, ValidationWarnsAboutSettingsOfASwitchThatIsOff) {
  // Validation looks at the configuration alone, so a host is enough and no simulator is started.
  Host host("127.0.13.20");
  // Has a marker of its own in the body, so the check on summary and detail below finds any part
  // of a warning that quotes the certificate's content.
  const std::string kPem = "-----BEGIN CERTIFICATE-----\nMIIWarnMarker\n-----END CERTIFICATE-----";
  const Value kUnknownInt = Value::Unknown(tfplugin::Type::Number());
  struct Case {
    std::string name;
    Value::Attributes attrs;
    Pairs warnings;  // (attribute, summary)
  };
  // A warning needs a known switch that is off and a known value other than the one the update
  // writes. So 8 streams warn and 1 does not, and a latency of 30 stays quiet beside one of 40
  // that warns. An unknown switch or value may still turn out right at apply and gives nothing.
  // The certificate's warning is attached to enable_ssl_verification, not to ca_certificate.
  const std::vector<Case> cases = {
      {"streams without the cap",
       {{"number_of_streams", Value::Int(8)}},
       {{"number_of_streams", "number_of_streams has no effect"}}},
      {"streams with the cap off",
       {{"number_of_streams", Value::Int(8)}, {"cap_streams_per_datastore", Value::Bool(false)}},
       {{"number_of_streams", "number_of_streams has no effect"}}},
      {"streams with the cap on",
       {{"number_of_streams", Value::Int(8)}, {"cap_streams_per_datastore", Value::Bool(true)}},
       {}},
      {"the value the update writes", {{"number_of_streams", Value::Int(1)}}, {}},
      {"the cap not known yet",
       {{"number_of_streams", Value::Int(8)},
        {"cap_streams_per_datastore", Value::Unknown(tfplugin::Type::Bool())}},
       {}},
      {"the streams not known yet", {{"number_of_streams", kUnknownInt}}, {}},
      {"latencies without throttling",
       {{"new_task_latency", Value::Int(50)}, {"active_task_latency", Value::Int(40)}},
       {{"new_task_latency", "new_task_latency has no effect"},
        {"active_task_latency", "active_task_latency has no effect"}}},
      {"one latency at the value the update writes",
       {{"new_task_latency", Value::Int(30)}, {"active_task_latency", Value::Int(40)}},
       {{"active_task_latency", "active_task_latency has no effect"}}},
      {"latencies with throttling",
       {{"new_task_latency", Value::Int(50)},
        {"active_task_latency", Value::Int(40)},
        {"enable_latency_throttling", Value::Bool(true)}},
       {}},
      {"a certificate without verification",
       {{"ca_certificate", Value::String(kPem)}},
       {{"enable_ssl_verification", "ca_certificate has no effect"}}},
      {"a certificate with verification",
       {{"ca_certificate", Value::String(kPem)}, {"enable_ssl_verification", Value::Bool(true)}},
       {}},
      {"an empty certificate", {{"ca_certificate", Value::String("")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Collects the warnings in the order in which they are reported, and the comparison keeps that
    // order: new_task_latency has to come before active_task_latency.
    Pairs got;
    for (const tfplugin::Diagnostic& d : host.Validate(kType, SourceConfig(c.attrs))) {
      EXPECT_EQ(d.severity, tfplugin::Diagnostic::Severity::kWarning);
      EXPECT_THAT(d.summary + d.detail, Not(HasSubstr("MIIWarnMarker")));
      got.emplace_back(d.attribute.ToString(), d.summary);
    }
    EXPECT_EQ(got, c.warnings);
  }
  // Pins the full wording once, for the stream setting. It has to name the value that updates
  // write, 1, and both ways to converge, since the loop above compares only attribute and summary.
  auto streams = host.Validate(kType, SourceConfig({{"number_of_streams", Value::Int(8)}}));
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].detail,
            "cap_streams_per_datastore is false (or left out), so the resource does not send "
            "number_of_streams to the cluster, and every update writes 1 into it: after the first "
            "update every plan proposes to change it back. To converge, leave number_of_streams "
            "out, or set cap_streams_per_datastore = true.");
}

TEST_F(SourceVmwareTest, ValidationWarnsAboutAnUnrecognisedVmwareType) {
  Host host("127.0.13.12");
  // Fetches the registered resource to call its validate callback directly, so `diags` holds what
  // that callback adds and nothing from other checks. The callback has to be set before the loop
  // may call it.
  const auto& rt = host.Rt(kType);
  ASSERT_TRUE(rt.resource->validate);
  struct Case {
    std::string name;
    Value vmware_type;
    bool warns;
  };
  // The accepted texts are matched exactly, so "vcenter" warns, and so does "kVCenter", although
  // that is the form the request itself carries. A null or unknown value gives no warning, as
  // there is no text to judge yet.
  const std::vector<Case> cases = {
      {"VCenter", Value::String("VCenter"), false},
      {"HostSystem", Value::String("HostSystem"), false},
      {"VCloudDirector", Value::String("VCloudDirector"), false},
      {"letter case differs", Value::String("vcenter"), true},
      {"another entity type's wire text", Value::String("kVCenter"), true},
      {"left out", Value::Null(tfplugin::Type::String()), false},
      {"unknown until apply", Value::Unknown(tfplugin::Type::String()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tfplugin::Diagnostics diags;
    rt.resource->validate(host.Config(kType, SourceConfig({{"vmware_type", c.vmware_type}})),
                          diags);
    if (!c.warns) {
      EXPECT_THAT(diags, IsEmpty());
      continue;
    }
    // Indexing diags[0] needs exactly one entry, so this check ends the test when there is none.
    // The diagnostic is a warning and not an error: such a type is still allowed, and the create
    // then sends a request without vmwareType.
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0].severity, tfplugin::Diagnostic::Severity::kWarning);
    EXPECT_EQ(diags[0].attribute, "vmware_type");
    EXPECT_EQ(diags[0].summary, "Unrecognised vmware_type");
    EXPECT_EQ(diags[0].detail,
              "The value given is none of \"VCenter\", \"HostSystem\", \"VCloudDirector\" "
              "(compared exactly, letter "
              "case included): the request carries no vmwareType member, so the cluster decides "
              "the entity type.");
  }
}

// Covers a refused registration and one that was accepted without an id. In the second situation
// the id is looked up in the listing, and only when that yields none does the create fail, with
// nothing stored in the state.
TEST_F(SourceVmwareTest, CreateFailuresAndAnswersWithoutAnId) {
  SimCluster sim("127.0.13.13");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  Host host(sim.ip());
  const std::string no_id =
      "[WARN] Registration answer for VMware protection source vc-a.test carries no id";
  struct Case {
    std::string name;
    std::string seed;
    std::vector<bjson::object> faults;
    Value::Attributes attrs;
    std::string want_error;  // "" for success
    std::string want_id;     // with success
    std::vector<std::string> want_lines;
    std::string want_detail = "";  // of the error
  };
  // Begins with a space because it is appended to the sentence before it. Both messages that use
  // it tell the user that the cluster may hold a source which Terraform does not know, which would
  // make the next create fail with "already registered".
  const std::string may_exist =
      " The source may be registered on the cluster without being in Terraform's state: check "
      "the cluster for \"vc-a.test\", as the next apply cannot register it again while it is.";
  const std::string not_listed =
      "The cluster accepted the registration but named no id, and its listing of VMware sources "
      "shows none with an id under \"vc-a.test\"." +
      may_exist;
  const std::string listing_failed =
      "The cluster accepted the registration but named no id, and its listing of VMware sources "
      "failed (the cluster at 127.0.13.13 answered 503: busy)." +
      may_exist;
  // The refusals carry the cluster's own message in the detail, with the status in front. For an
  // answer without an id, the seed decides the outcome: with "vc-a.test" listed under 77 the
  // create succeeds with that id, and with no such source, or with a listing that answers 503, it
  // fails. In those two cases the log repeats the detail after "[INFO] ".
  const std::vector<Case> cases = {
      {"refused: unreachable endpoint",
       SourceSeed(),
       {},
       SourceConfig({{"endpoint", Value::String("nowhere.test")}}),
       kRegisterFailed,
       "",
       {"[INFO] Register VMware protection source nowhere.test",
        Refused(400, "kInvalidRequest", "Unable to connect to nowhere.test")},
       "the cluster at 127.0.13.13 answered 400: Unable to connect to nowhere.test"},
      {"refused: already registered",
       RegisteredSeed(),
       {},
       SourceConfig(),
       kRegisterFailed,
       "",
       {kRegistering,
        Refused(409, "kAlreadyExists", "Protection source vc-a.test is already registered")},
       "the cluster at 127.0.13.13 answered 409: Protection source vc-a.test is already "
       "registered"},
      {"answer without an id: taken from the listing",
       RegisteredSeed(),
       {Answer("POST", kRegisterPath, 201, bjson::object{{"name", "vc-a.test"}})},
       SourceConfig(),
       "",
       "77",
       {kRegistering, no_id, kRegistered, kReading, kFound}},
      {"null answer and the source not listed",
       SourceSeed(),
       {Answer("POST", kRegisterPath, 201, nullptr)},
       SourceConfig(),
       kRegisterFailed,
       "",
       {kRegistering, no_id, absl::StrCat("[INFO] ", not_listed)},
       not_listed},
      {"answer without an id and a failing listing",
       RegisteredSeed(),
       {Answer("POST", kRegisterPath, 201, bjson::object{}),
        Answer("GET", kListPath, 503, bjson::object{{"message", "busy"}})},
       SourceConfig(),
       kRegisterFailed,
       "",
       {kRegistering, no_id, R"(Response status code: 503, Response: {"message":"busy"} )",
        absl::StrCat("[INFO] ", listing_failed)},
       listing_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    // Faults are planted after the reset and before the create, in the order of the case, so the
    // registration and the listing of one create can each get a prepared answer.
    for (const bjson::object& fault : c.faults) sim.Fault(fault);
    log_.Clear();

    auto result = host.Create(kType, c.attrs);
    if (c.want_error.empty()) {
      EXPECT_THAT(result.diags, IsEmpty());
      EXPECT_EQ(result.new_state.GetAttr("id").AsString(), c.want_id);
    } else {
      ASSERT_THAT(Summaries(result.diags), ElementsAre(c.want_error));
      EXPECT_EQ(result.diags[0].detail, c.want_detail);
      // A failed create leaves no state at all, since there is no id under which the source could
      // later be updated or deleted.
      EXPECT_TRUE(result.new_state.IsNull());
    }
    EXPECT_EQ(Lines(), c.want_lines);
  }
}

// A source the cluster registered stays in the state whatever fails after
// the registration: beside a warning when its closing read could not confirm
// it, beside the error when that read could not sign in (Terraform taints
// it then).
TEST_F(SourceVmwareTest, ASourceTheClusterRegisteredStaysInTheState) {
  SimCluster sim("127.43.0.6");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  Host host(sim.ip());
  bjson::object no_id = Answer("POST", kRegisterPath, 201, bjson::object{});
  // With "serve" the simulator carries out the registration and only the answer is replaced. The
  // source then exists under id 5000 although the answer names none, and the lookup in the listing
  // can find it.
  no_id["serve"] = true;
  bjson::object second_sign_in_refused =
      Answer("POST", "/public/accessTokens", 401, bjson::object{{"message", "expired"}});
  // Lets the first token request pass and refuses the second. A create signs in once for the
  // registration and once for its closing read, so the source is already registered when the
  // sign-in fails.
  second_sign_in_refused["skip"] = 1;
  const std::string not_checked = "Could not check VMware protection source \"vc-a.test\"";
  struct Case {
    const char* name;
    std::vector<bjson::object> faults;
    std::string want_error;  // "" for success
    std::vector<std::string> want_warnings;
  };
  // The first three cases fail to confirm the source and end in a warning: an answer of 503, a
  // truncated one, and a listing without the source. The fourth cannot sign in and ends in an
  // error. The last shows that an id taken from the listing leads to a create without any
  // diagnostic.
  const std::vector<Case> cases = {
      {"the closing read is refused",
       {Answer("GET", kListPath, 503, bjson::object{{"message", "busy"}})},
       "",
       {not_checked}},
      {"the closing read is cut off", {testkit::Truncated("GET", kListPath)}, "", {not_checked}},
      {"the closing read lists no source",
       {Answer("GET", kListPath, 200, bjson::array{})},
       "",
       {"The cluster does not list VMware protection source \"vc-a.test\" yet"}},
      {"the closing read cannot sign in", {second_sign_in_refused}, kAuthFailed, {}},
      {"the answer names no id: the listing does", {no_id}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(SourceSeed());
    for (const bjson::object& f : c.faults) sim.Fault(f);
    log_.Clear();
    auto result = host.Create(kType, SourceConfig());
    // Makes sure that the case is set up as meant: the rest would say nothing about a registered
    // source if the fault had kept the registration from happening.
    ASSERT_EQ(sim.State().at("sources").as_array().size(), 1u) << "the cluster registered it";
    EXPECT_THAT(testkit::ErrorsOf(result.diags), c.want_error.empty()
                                                     ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.want_error});
    EXPECT_EQ(testkit::WarningsOf(result.diags), c.want_warnings);
    // Checked for the error case as well. Losing the id there would leave a source on the cluster
    // that Terraform could neither update nor unregister.
    EXPECT_EQ(result.new_state.GetAttr("id").AsString(), "5000");
  }
}

TEST_F(SourceVmwareTest, ReadFindsTheSourceByNameOrRegisteredEndpoint) {
  SimCluster sim("127.0.13.14");
  ASSERT_TRUE(sim.Start(SourceSeed()));
  Host host(sim.ip());
  // The identifier 77 plays no part in the lookup, which goes by the endpoint. Some of the seeds
  // below therefore give no id and still count as found.
  const Value state = host.State(kType, SourceConfig(), "77");
  // A listing that fails keeps the state and says so.
  const std::string not_checked =
      "[WARN] Could not check VMware protection source \"vc-a.test\"; the state was kept as it "
      "was";
  struct Case {
    std::string name;
    std::string seed;
    std::optional<bjson::object> fault;
    bool want_kept;
    std::vector<std::string> want_lines;
  };
  // A listing can match by name or by registered endpoint, and the first match in its order is
  // taken. In the third case "vc-b.test" bears the name "vc-a.test" and comes first, so the log
  // names "vc-a.test" and not "A". A listing that succeeds without a match drops the source from
  // the state, while one that fails or cannot be decoded keeps it.
  const std::vector<Case> cases = {
      {"by name", RegisteredSeed(), std::nullopt, true, {kReading, kFound}},
      {"by registered endpoint under another name",
       SourceSeed(R"([{"endpoint": "vc-a.test", "id": 77, "name": "vCenter A"},
                      {"endpoint": "vc-b.test", "name": "vc-b"}])"),
       std::nullopt,
       true,
       {kReading, "[INFO] Found the VMware protection source vCenter A on trelvane cluster"}},
      {"another source named like the endpoint comes first",
       SourceSeed(
           R"([{"endpoint": "vc-b.test", "name": "vc-a.test"}, {"endpoint": "vc-a.test", "name": "A"}])"),
       std::nullopt,
       true,
       {kReading, kFound}},
      {"unregistered on the cluster", SourceSeed(), std::nullopt, false, {kReading, kNotFound}},
      {"only other sources",
       SourceSeed(R"([{"endpoint": "vc-b.test"}])"),
       std::nullopt,
       false,
       {kReading, kNotFound}},
      {"listing fails",
       RegisteredSeed(),
       Answer("GET", kListPath, 503, bjson::object{{"message", "maintenance"}}),
       true,
       {kReading, R"(Response status code: 503, Response: {"message":"maintenance"} )",
        not_checked}},
      {"listing answer is not a list",
       RegisteredSeed(),
       Answer("GET", kListPath, 200, bjson::object{}),
       true,
       {kReading, "json: cannot decode object into list of ProtectionSourceNode (want array)",
        not_checked}},
      {"listing answer is cut off",
       RegisteredSeed(),
       bjson::object{{"method", "GET"}, {"path", kListPath}, {"action", "truncate"}},
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(c.seed);
    if (c.fault) sim.Fault(*c.fault);
    log_.Clear();

    auto result = host.Read(kType, state);
    EXPECT_THAT(testkit::ErrorsOf(result.diags), IsEmpty());
    // A case with a fault expects this one warning and a case without a fault none. A failed
    // listing is no error for a read, so a refresh can go on with the state it has.
    const std::vector<std::string> not_checked_warning = {
        "Could not check VMware protection source \"vc-a.test\""};
    EXPECT_EQ(testkit::WarningsOf(result.diags),
              c.fault ? not_checked_warning : std::vector<std::string>{});
    EXPECT_THAT(sim.Calls(), ElementsAre(absl::StrCat("GET ", kListPath)));
    if (c.want_kept) {
      // Besides comparing equal to the state passed in, the result must say that nothing changed.
      EXPECT_TRUE(result.unchanged);
      EXPECT_EQ(result.new_state, state);
    } else {
      EXPECT_TRUE(result.new_state.IsNull());
    }
    // An empty list marks the truncated answer, whose error text is not fixed here. The log must
    // still have three lines: the reading line, the failure, which must not be logged as [INFO],
    // and the note that the state was kept.
    if (c.want_lines.empty()) {
      ASSERT_EQ(Lines().size(), 3u);
      EXPECT_EQ(Lines()[0], kReading);
      EXPECT_THAT(Lines()[1], Not(StartsWith("[INFO]")));
      EXPECT_EQ(Lines()[2], not_checked);
    } else {
      EXPECT_EQ(Lines(), c.want_lines);
    }
  }
}

// Checks both halves of an update: the body that goes to the cluster and the values that come back
// into the state. Unlike a registration, the body also carries the switches that are off, as
// false, so that the cluster turns off what was on before.
TEST_F(SourceVmwareTest, UpdateSendsEverySettingAndWritesBackWhatIsOff) {
  SimCluster sim("127.0.13.15");
  ASSERT_TRUE(sim.Start(RegisteredSeed()));
  Host host(sim.ip());
  // The fixed start of each body, ending in a comma. The body has neither an environment nor a
  // vmwareType, in contrast to the registration.
  const std::string head =
      absl::StrCat(R"({"endpoint":"vc-a.test","password":")", kVcPassword, R"(",)");
  struct Case {
    std::string name;
    Value::Attributes prior;
    Value::Attributes planned;
    std::string want_body;
    Value::Attributes want_state;  // attributes that differ from `planned` afterwards
  };
  // Going from AllOn to AllOff must reset the leftover settings: the certificate to the empty
  // text, streams from 7 to 1, latencies from 40 and 50 to 30. With only the stream cap on, its 3
  // streams are sent and kept, while the latency of 45 goes back to 30. With everything on, the
  // state matches the plan as it is.
  const std::vector<Case> cases = {
      {"everything off",
       AllOn(),
       AllOff(),
       head +
           R"("sslVerification":{"isEnabled":false},)"
           R"("throttlingPolicy":{"enforceMaxStreams":false,"isEnabled":false},"username":"root"})",
       {{"ca_certificate", Value::String("")},
        {"number_of_streams", Value::Int(1)},
        {"new_task_latency", Value::Int(30)},
        {"active_task_latency", Value::Int(30)}}},
      {"everything on",
       SourceConfig(),
       AllOn(),
       head +
           absl::StrCat(R"("sslVerification":{"caCertificate":")", kCaPemWritten,
                        R"(","isEnabled":true},)") +
           R"("throttlingPolicy":{"enforceMaxStreams":true,"isEnabled":true,)"
           R"("latencyThresholds":{"activeTaskMsecs":50,"newTaskMsecs":40},"maxConcurrentStreams":7},)"
           R"("username":"root"})",
       {}},
      {"only the stream cap, latency settings written back",
       SourceConfig({{"new_task_latency", Value::Int(45)}}),
       SourceConfig({{"cap_streams_per_datastore", Value::Bool(true)},
                     {"number_of_streams", Value::Int(3)},
                     {"new_task_latency", Value::Int(45)}}),
       head +
           R"("sslVerification":{"isEnabled":false},)"
           R"("throttlingPolicy":{"enforceMaxStreams":true,"isEnabled":false,"maxConcurrentStreams":3},)"
           R"("username":"root"})",
       {{"new_task_latency", Value::Int(30)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RegisteredSeed());
    log_.Clear();
    const Value prior = host.State(kType, c.prior, "77");

    auto result = host.Update(kType, prior, c.planned);
    EXPECT_THAT(result.diags, IsEmpty());
    // One PATCH and no listing afterwards: the new state is built from the plan and the resets,
    // not read back from the cluster.
    EXPECT_THAT(sim.Calls(), ElementsAre("PATCH /public/protectionSources/77"));
    std::vector<Sent> sent = sim.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, c.want_body);
    // The expected state is the planned configuration under id 77 with the case's resets laid over
    // it. The whole value is compared, so an unexpected change in another attribute fails too.
    Value want = host.State(kType, c.planned, "77");
    for (const auto& [k, v] : c.want_state) want = want.WithAttr(k, v);
    EXPECT_EQ(result.new_state, want);
    EXPECT_THAT(Lines(), ElementsAre(kUpdating));
  }
}

// The prior state is AllOn and the plan is AllOff or built on it, so switches and settings would
// differ if a failed update stored even part of the plan or of its resets.
TEST_F(SourceVmwareTest, FailedUpdatesKeepEveryPriorValue) {
  SimCluster sim("127.0.13.16");
  ASSERT_TRUE(sim.Start(RegisteredSeed()));
  Host host(sim.ip());
  struct Case {
    std::string name;
    std::string id;
    Value::Attributes planned;
    std::optional<bjson::object> fault;
    std::string want_error;
    std::vector<std::string> want_calls;
    std::vector<std::string> want_lines;
    std::string want_detail = "";
  };
  // A changed vmware_type is refused before anything is sent or logged, hence the empty lists. The
  // other cases reach the cluster and log the refusal. An identifier that is no number, "abc", is
  // sent as 0, which the simulator does not know and answers with 404.
  const std::vector<Case> cases = {
      {"vmware_type changed",
       "77",
       [] {
         // Built on AllOff, so the switches change together with the type. The refusal has to stop
         // the whole update and not only the change of type.
         Value::Attributes a = AllOff();
         a["vmware_type"] = Value::String("HostSystem");
         return a;
       }(),
       std::nullopt,
       kTypeRefused,
       {},
       {}},
      {"update refused, echoing the secrets",
       "77",
       AllOff(),
       EchoingSecrets("PATCH", "/public/protectionSources/77", 500),
       kUpdateFailed,
       {"PATCH /public/protectionSources/77"},
       {kUpdating,
        R"(Response status code: 500, Response: {"message":"rejected password ********",)"
        R"("request":{"password":"********","caCertificate":"********"}} )"},
       "the cluster at 127.0.13.16 answered 500: rejected password ********"},
      {"identifier no longer registered",
       "78",
       AllOff(),
       std::nullopt,
       kUpdateFailed,
       {"PATCH /public/protectionSources/78"},
       {kUpdating, Refused(404, "kNotFound", "No registered source with id 78")},
       "the cluster at 127.0.13.16 answered 404: No registered source with id 78"},
      {"identifier not a number",
       "abc",
       AllOff(),
       std::nullopt,
       kUpdateFailed,
       {"PATCH /public/protectionSources/0"},
       {kUpdating, Refused(404, "kNotFound", "No registered source with id 0")},
       "the cluster at 127.0.13.16 answered 404: No registered source with id 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RegisteredSeed());
    if (c.fault) sim.Fault(*c.fault);
    log_.Clear();
    const Value prior = host.State(kType, AllOn(), c.id);

    auto result = host.Update(kType, prior, c.planned);
    ASSERT_THAT(Summaries(result.diags), ElementsAre(c.want_error));
    // The log keeps the client's text; the detail says it in words, masked alike.
    EXPECT_EQ(result.diags[0].detail, c.want_detail);
    // Terraform stores what comes back even after an error. The prior values have to stay so that
    // the next plan still shows the change that did not reach the cluster.
    EXPECT_EQ(result.new_state, prior);
    EXPECT_EQ(sim.Calls(), c.want_calls);
    EXPECT_EQ(Lines(), c.want_lines);
  }
}

// A source removed behind Terraform's back answers the delete with 404: it
// is gone, which is what destroy asks for. Any other failure keeps the source
// in the state and says why, secrets masked.
TEST_F(SourceVmwareTest, DeleteUnregistersByIdentifierAndAGoneSourceIsNoError) {
  SimCluster sim("127.0.13.17");
  ASSERT_TRUE(sim.Start(RegisteredSeed()));
  Host host(sim.ip());
  // Takes the id as it went into the request path, not as it stands in the state: for the
  // identifier "vc-a" the line names 0.
  const auto gone = [](std::string_view id) {
    return absl::StrCat("[WARN] The VMware protection source ", tfplugin::Sv(id),
                        " is already gone from the cluster (404); nothing to delete");
  };
  const std::string masked =
      R"(Response status code: 409, Response: {"message":"rejected password ********",)"
      R"("request":{"password":"********","caCertificate":"********"}} )";
  struct Case {
    std::string name;
    std::string id;
    std::optional<bjson::object> fault;
    std::string want_call;
    std::string want_error;  // "" for success
    std::vector<std::string> want_lines;
    std::string want_detail = "";  // a part of the error's detail
  };
  // Only a 404 counts as success, whether the id is unknown or was no number and went out as 0.
  // Answers of 409 and 500 and a closed connection keep the source in the state, because it may
  // still be registered.
  const std::vector<Case> cases = {
      {"registered",
       "77",
       std::nullopt,
       "DELETE /public/protectionSources/77",
       "",
       {kUnregistering, kUnregistered}},
      {"not registered (404)",
       "78",
       std::nullopt,
       "DELETE /public/protectionSources/78",
       "",
       {kUnregistering, gone("78")}},
      // An identifier that is no number addresses no source either.
      {"identifier not a number",
       "vc-a",
       std::nullopt,
       "DELETE /public/protectionSources/0",
       "",
       {kUnregistering, gone("0")}},
      {"refused, echoing the secrets",
       "77",
       EchoingSecrets("DELETE", "/public/protectionSources/77", 409),
       "DELETE /public/protectionSources/77",
       kUnregisterFailed,
       {kUnregistering, masked},
       "the cluster at 127.0.13.17 answered 409: rejected password ********"},
      {"refused (500)",
       "77",
       Answer("DELETE", "/public/protectionSources/77", 500, bjson::object{{"message", "down"}}),
       "DELETE /public/protectionSources/77",
       kUnregisterFailed,
       {kUnregistering, R"(Response status code: 500, Response: {"message":"down"} )"},
       "the cluster at 127.0.13.17 answered 500: down"},
      {"the connection is cut off",
       "77",
       testkit::Closed("DELETE", "/public/protectionSources/77"),
       "DELETE /public/protectionSources/77",
       kUnregisterFailed,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RegisteredSeed());
    if (c.fault) sim.Fault(*c.fault);
    log_.Clear();
    const Value prior = host.State(kType, AllOn(), c.id);

    auto result = host.Destroy(kType, prior);
    EXPECT_THAT(sim.Calls(), ElementsAre(c.want_call));
    std::vector<Sent> sent = sim.Requests();
    // A token request and the DELETE, which has no body, so the identifier in the path is all that
    // names the source.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].body, "");
    if (c.want_error.empty()) {
      EXPECT_THAT(result.diags, IsEmpty());
      EXPECT_TRUE(result.new_state.IsNull());
    } else {
      ASSERT_THAT(Summaries(result.diags), ElementsAre(c.want_error));
      // The closed connection has no detail of its own to compare, and an empty part is contained
      // in any text. The line below therefore requires that some reason is given in that case too.
      EXPECT_THAT(result.diags[0].detail, HasSubstr(c.want_detail));
      EXPECT_FALSE(result.diags[0].detail.empty());
      EXPECT_EQ(result.new_state, prior);
    }
    // An empty list skips the comparison of the log; only the closed connection uses it.
    if (!c.want_lines.empty()) {
      EXPECT_EQ(Lines(), c.want_lines);
    }
  }
}

TEST_F(SourceVmwareTest, SecretsStayOutOfTheLogWhenAnswersEchoThem) {
  SimCluster sim("127.0.13.18");
  ASSERT_TRUE(sim.Start(RegisteredSeed()));
  Host host(sim.ip());
  // Both places where the password stood are masked, and so is the certificate, while the rest of
  // the answer stays readable. The mask has the same length for the short password and the long
  // certificate, so it does not tell how long a secret is.
  const std::string masked =
      R"(Response status code: 502, Response: {"message":"rejected password ********",)"
      R"("request":{"password":"********","caCertificate":"********"}} )";
  const Value prior = host.State(kType, AllOn(), "77");
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::function<tfplugin::Diagnostics()> run;
    std::vector<std::string> want_lines;
  };
  // The registration sends both secrets itself. The listing request of a read carries neither in
  // its query or body, yet both are in the state passed in, so they must be masked there as well.
  // The lambdas hold `host` and `prior` by reference, and both outlive the loop.
  const std::vector<Case> cases = {
      {"register",
       "POST",
       kRegisterPath,
       [&] {
         Value::Attributes attrs = AllOn();
         attrs["endpoint"] = Value::String("vc-b.test");
         return host.Create(kType, attrs).diags;
       },
       {"[INFO] Register VMware protection source vc-b.test", masked}},
      {"listing of a read",
       "GET",
       kListPath,
       [&] { return host.Read(kType, prior).diags; },
       {kReading, masked,
        "[WARN] Could not check VMware protection source \"vc-a.test\"; the state was kept as it "
        "was"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RegisteredSeed());
    sim.Fault(EchoingSecrets(c.method, c.path, 502));
    log_.Clear();
    // The diagnostics are ignored here; this test looks only at the log, which is where the echoed
    // answer is written.
    c.run();
    EXPECT_EQ(Lines(), c.want_lines);
  }
}

// Each callback signs in before it does its work. When that fails, all of them report the same
// summary, send no request about sources and leave the state they were given.
TEST_F(SourceVmwareTest, EveryCallbackFailsWithoutAClient) {
  SimCluster sim("127.0.13.19");
  ASSERT_TRUE(sim.Start(RegisteredSeed()));
  // The two hosts fail at different points: this one reaches the cluster and has its token refused
  // with 401, while the next one is stopped by its address before any request is made.
  Host wrong_password(sim.ip(), "not-the-password");
  Host no_address("");
  const Value prior = wrong_password.State(kType, AllOn(), "77");
  // Gives the four callbacks one result type, so that they fit the same std::function and one loop
  // can check them all.
  struct Outcome {
    Value state;
    tfplugin::Diagnostics diags;
  };
  struct Case {
    std::string name;
    const Host* host;
    std::function<Outcome(const Host&)> run;
    // False only for the create, which has no earlier state to keep and must not store a source
    // that it never registered.
    bool want_prior;    // the state passed in stays; otherwise nothing is stored
    std::string cause;  // prefix of the only log line
  };
  auto create = [](const Host& h) {
    auto r = h.Create(kType, AllOn());
    return Outcome{r.new_state, r.diags};
  };
  auto read = [&](const Host& h) {
    auto r = h.Read(kType, prior);
    return Outcome{r.new_state, r.diags};
  };
  auto update = [&](const Host& h) {
    auto r = h.Update(kType, prior, AllOff());
    return Outcome{r.new_state, r.diags};
  };
  auto destroy = [&](const Host& h) {
    auto r = h.Destroy(kType, prior);
    return Outcome{r.new_state, r.diags};
  };
  // Only the start of the line is compared, so the body of the 401 answer may change without
  // breaking the test.
  const std::string refused = "Response status code: 401, Response: ";
  const std::vector<Case> cases = {
      {"create, token refused", &wrong_password, create, false, refused},
      {"read, token refused", &wrong_password, read, true, refused},
      {"update, token refused", &wrong_password, update, true, refused},
      {"delete, token refused", &wrong_password, destroy, true, refused},
      {"read, no address", &no_address, read, true, "Invalid Url format."},
      {"delete, no address", &no_address, destroy, true, "Invalid Url format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.Reset(RegisteredSeed());
    log_.Clear();

    Outcome got = c.run(*c.host);
    EXPECT_THAT(Summaries(got.diags), ElementsAre(kAuthFailed));
    if (c.want_prior) {
      EXPECT_EQ(got.state, prior);
    } else {
      EXPECT_TRUE(got.state.IsNull());
    }
    // Exactly one line means that the callback stopped before its own opening line, such as
    // "[INFO] Read Trelvane VMware protection source", was logged.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_THAT(Lines()[0], StartsWith(c.cause));
    // Calls() leaves out token requests, so an empty list means that nothing was asked of the
    // source paths, even for the host whose sign-in did reach the cluster.
    EXPECT_THAT(sim.Calls(), IsEmpty());
  }
}

}  // namespace
}  // namespace trelvane
