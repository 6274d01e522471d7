/*
 * Checks the provider definition as the host would meet it, by running it through the framework's
 * ProviderCore and ProviderService in process, with no cluster. Env stands in for the process
 * environment, so the results do not depend on the variables of the machine that runs the tests.
 * One group of tests follows settings from block, variables and defaults into the Config; another
 * feeds bad and good input to validation and configuration and compares the diagnostics. The rest
 * look at the schema sent to the host and at the warning for a negative timeout.
 */
#include "trelvane/provider.h"

#include <algorithm>
#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tfplugin/provider_core.h"
#include "tfplugin/provider_service.h"
#include "trelvane/testkit/resource_fixture.h"

namespace trelvane {
namespace {

using tfplugin::Value;

// A made-up process environment. A variable missing from `vars` is not set, which differs from one
// set to "": the two draw different messages in the tests below.
struct Env {
  std::map<std::string, std::string> vars;
  tfplugin::EnvLookup Lookup() const {
    // The lambda captures its own copy of the map, not `this`, so the lookup stays valid after the
    // Env is gone. Calls such as Env{}.Lookup() rely on that, since the temporary dies at the end
    // of the statement.
    return [vars = vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      // Returning "" here instead would make an unset variable look like an empty one, and
      // messages such as "TRELVANE_USERNAME is not set" could no longer be told from those for an
      // empty value.
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Configures the provider through the framework, as the host's Configure
// does, and returns the Config its configure callback produced.
Config ConfigureWith(const std::map<std::string, std::string>& block, const Env& env) {
  tfplugin::ProviderDef def = Provider();
  // Copied out before def.configure is replaced; the wrapper below calls this copy, as calling
  // def.configure from inside itself would never end.
  auto configure = def.configure;
  // The slot is shared between this function and the wrapper, which moves into the core along with
  // the definition. Without it the Config would be out of reach, since Configure hands back
  // diagnostics alone.
  auto seen = std::make_shared<std::optional<Config>>();
  def.configure = [configure, seen](tfplugin::ResourceData& d) {
    auto result = configure(d);
    *seen = std::any_cast<Config>(result.first);
    // The result goes on unchanged, so the framework sees just what the real callback returned.
    return result;
  };
  tfplugin::ProviderCore core(std::move(def), env.Lookup());
  Value::Attributes attrs;
  // A setting missing from `block` gets no entry at all, which leaves it unset and lets the
  // variable or the default count. An entry holding "" would hide the variable.
  for (const auto& [k, v] : block) attrs[k] = Value::String(v);
  auto diags = core.Configure(Value::ObjectOf(core.provider_type(), std::move(attrs)));
  // Warnings pass here; an error fails the test. EXPECT is used in this function because the
  // ASSERT macros return without a value and so do not compile in a function that returns a
  // Config.
  EXPECT_FALSE(tfplugin::HasError(diags));
  EXPECT_TRUE(seen->has_value()) << "configure callback not called";
  // If the callback never ran, an empty Config comes back, so the caller's comparisons still run
  // and fail instead of reading an empty optional.
  return seen->value_or(Config{});
}

// Compares field by field, so a failure names the field and the row. A field added to Config goes
// unchecked until it gets a line here.
void ExpectConfig(const Config& got, const Config& want, const std::string& what) {
  EXPECT_EQ(got.clusterVip, want.clusterVip) << what;
  EXPECT_EQ(got.clusterUsername, want.clusterUsername) << what;
  EXPECT_EQ(got.clusterPassword, want.clusterPassword) << what;
  EXPECT_EQ(got.clusterDomain, want.clusterDomain) << what;
}

// Settings are resolved one by one, not as a block. In the bare IPv6 row the address comes from
// the block, the user name and password from the variables, and the domain from its default. The
// address rows also fix that the text reaches the Config unchanged: brackets and the trailing dot
// of a host name stay.
TEST(ProviderConfigureTest, SettingsFromBlockEnvironmentAndDefaults) {
  const Env kFullEnv{{{"TRELVANE_IP", "10.0.0.9"},
                      {"TRELVANE_USERNAME", "env-user"},
                      {"TRELVANE_PASSWORD", "env-pw"}}};
  const std::map<std::string, std::string> kFullBlock = {{"cluster_vip", "10.1.1.1"},
                                                         {"cluster_username", "admin"},
                                                         {"cluster_password", "pw"},
                                                         {"cluster_domain", "CORP"}};
  const struct {
    const char* what;
    std::map<std::string, std::string> block;
    Env env;
    Config want;
  } kCases[] = {
      {"block only", kFullBlock, {}, {"10.1.1.1", "admin", "pw", "CORP"}},
      {"environment only", {}, kFullEnv, {"10.0.0.9", "env-user", "env-pw", "LOCAL"}},
      {"block wins over environment", kFullBlock, kFullEnv, {"10.1.1.1", "admin", "pw", "CORP"}},
      {"bare IPv6 address",
       {{"cluster_vip", "fd00::10"}},
       kFullEnv,
       {"fd00::10", "env-user", "env-pw", "LOCAL"}},
      {"IPv6 address in brackets",
       {{"cluster_vip", "[fd00::20]"}},
       kFullEnv,
       {"[fd00::20]", "env-user", "env-pw", "LOCAL"}},
      {"host name",
       {{"cluster_vip", "node-1.cluster_a.example.com."}},
       kFullEnv,
       {"node-1.cluster_a.example.com.", "env-user", "env-pw", "LOCAL"}},
  };
  for (const auto& c : kCases) ExpectConfig(ConfigureWith(c.block, c.env), c.want, c.what);
}

// Input judged before anything is sent: each bad setting of the provider
// block and each resource value the cluster can never accept, with the
// message it gets and where it points; good values beside them draw
// nothing. A provider setting is judged when the host validates the block
// (what the block writes) or configures the provider (also what the
// environment fills in); a resource value when the host validates the
// resource, which it does again with the values it knows as it plans.
TEST(InputJudgedBeforeSendingTest, EachBadSettingOrValueGetsItsMessage) {
  // Which call a provider row makes: ValidateProvider sees what the block writes, Configure also
  // what the environment supplies. Rows with a resource type do not read it.
  enum class At { kValidation, kConfigure };
  using Severity = tfplugin::Diagnostic::Severity;
  // One input and the single diagnostic it must draw. An empty `summary` means none may come, and
  // `severity` and `detail` are then ignored. With a summary, an empty `detail` leaves the text
  // unchecked, since each string contains the empty one.
  struct Case {
    const char* what;
    std::string type;  // "" for the provider block
    At at;
    Value::Attributes attrs;
    Env env;
    std::string summary;  // "" for no diagnostic at all
    Severity severity;
    std::string detail;  // a part of it
  };
  // Everything but the address, so that in the rows that use it the address is the one thing left
  // to judge.
  const Env kCredentials{{{"TRELVANE_USERNAME", "admin"}, {"TRELVANE_PASSWORD", "pw"}}};
  // Holds a good address as well. The row that sets cluster_vip to "" uses it to show that an
  // empty value in the block still wins over the variable and is reported as empty.
  const Env kAll{
      {{"TRELVANE_IP", "10.0.0.9"}, {"TRELVANE_USERNAME", "admin"}, {"TRELVANE_PASSWORD", "pw"}}};
  auto vip = [](const char* v) { return Value::Attributes{{"cluster_vip", Value::String(v)}}; };
  auto str = [](const char* v) { return Value::String(v); };
  const char* kVipError = "Invalid cluster_vip";
  const std::string kCloud = "trelvane_cloud_edition_cluster",
                    kVirtual = "trelvane_virtual_edition_cluster",
                    kPhysical = "trelvane_physical_edition_cluster", kJob = "trelvane_job_vmware",
                    kRestore = "trelvane_restore_vmware_vm", kSource = "trelvane_source_vmware";
  // The rows expect an error for a bad provider setting, for two passwords at once and for a
  // configured id. The values that the cluster would refuse, such as a negative SLA or a malformed
  // mask, draw a warning.
  const auto E = Severity::kError, W = Severity::kWarning;
  const std::vector<Case> cases = {
      {"a port", "", At::kValidation, vip("127.45.0.200:443"), {}, kVipError, E, "names a port"},
      {"a scheme", "", At::kValidation, vip("https://127.45.0.200"), {}, kVipError, E, "a URL"},
      {"a blank", "", At::kValidation, vip(" 127.45.0.200"), {}, kVipError, E, "a blank"},
      {"a path", "", At::kValidation, vip("127.45.0.200/api"), {}, kVipError, E, "a path"},
      {"a port after IPv6",
       "",
       At::kValidation,
       vip("[fd00::10]:443"),
       {},
       kVipError,
       E,
       "names a port"},
      {"no IPv4 address",
       "",
       At::kValidation,
       vip("10.0.0.300"),
       {},
       kVipError,
       E,
       "not an IPv4 address"},
      {"no IPv6 address",
       "",
       At::kValidation,
       vip("fd00::10::1"),
       {},
       kVipError,
       E,
       "not an IPv6 address"},
      {"a bad variable, unjudged while validating",
       "",
       At::kValidation,
       {},
       Env{{{"TRELVANE_IP", "127.45.0.200:443"}}},
       "",
       E,
       ""},
      {"a bad variable",
       "",
       At::kConfigure,
       {},
       Env{{{"TRELVANE_IP", "127.45.0.200:443"},
            {"TRELVANE_USERNAME", "admin"},
            {"TRELVANE_PASSWORD", "pw"}}},
       kVipError,
       E,
       "\"127.45.0.200:443\" (from TRELVANE_IP)"},
      {"no user name", "", At::kConfigure, vip("10.0.0.1"), Env{{{"TRELVANE_PASSWORD", "pw"}}},
       "cluster_username is empty", E, "TRELVANE_USERNAME is not set"},
      {"an empty password variable", "", At::kConfigure, vip("10.0.0.1"),
       Env{{{"TRELVANE_USERNAME", "admin"}, {"TRELVANE_PASSWORD", ""}}},
       "cluster_password is empty", E, "or TRELVANE_PASSWORD in the environment"},
      {"the block's empty address hides the variable", "", At::kConfigure, vip(""), kAll,
       "cluster_vip is empty", E, "a value in the block wins over the variable TRELVANE_IP"},
      {"no address at all",
       "",
       At::kConfigure,
       {},
       kCredentials,
       "cluster_vip is empty",
       E,
       "TRELVANE_IP is not set"},
      {"an empty literal, judged when configuring", "", At::kValidation, vip(""), {}, "", E, ""},
      {"an address not known yet",
       "",
       At::kConfigure,
       {{"cluster_vip", Value::Unknown(tfplugin::Type::String())}},
       kCredentials,
       "",
       E,
       ""},
      {"bare IPv6", "", At::kConfigure, vip("fd00::1"), kCredentials, "", E, ""},
      {"IPv6 in brackets", "", At::kConfigure, vip("[fd00::10]"), kCredentials, "", E, ""},
      {"a host name", "", At::kConfigure, vip("cluster.example.com"), kCredentials, "", E, ""},

      {"a negative full SLA",
       kJob,
       At::kValidation,
       {{"full_sla", Value::Int(-5)}},
       {},
       "Negative full_sla",
       W,
       "the cluster refuses a negative one"},
      {"a negative incremental SLA",
       kJob,
       At::kValidation,
       {{"incremental_sla", Value::Int(-1)}},
       {},
       "Negative incremental_sla",
       W,
       "leave incremental_sla out (60)"},
      {"no SLA at all", kJob, At::kValidation, {{"full_sla", Value::Int(0)}}, {}, "", W, ""},
      {"no subnet mask",
       kCloud,
       At::kValidation,
       {{"cluster_subnet_mask", str("notamask")}},
       {},
       "cluster_subnet_mask is not a subnet mask",
       W,
       "\"notamask\" is not a dotted IPv4"},
      {"a mask with a hole",
       kPhysical,
       At::kValidation,
       {{"ipmi_subnet_mask", str("255.0.255.0")}},
       {},
       "ipmi_subnet_mask is not a subnet mask",
       W,
       ""},
      {"a mask",
       kCloud,
       At::kValidation,
       {{"cluster_subnet_mask", str("255.255.252.0")}},
       {},
       "",
       W,
       ""},
      {"a node address with a port",
       kCloud,
       At::kValidation,
       {{"node_ips", Value::StringSet({"10.0.0.1:22", "10.0.0.2"})}},
       {},
       "node_ips needs IPv4 addresses",
       W,
       "\"10.0.0.1:22\" names a port."},
      {"an IPv6 node address",
       kVirtual,
       At::kValidation,
       {{"node_ips", Value::StringSet({"fe80::1"})}},
       {},
       "node_ips needs IPv4 addresses",
       W,
       "\"fe80::1\" is an IPv6 address"},
      {"a named IPMI address",
       kPhysical,
       At::kValidation,
       {{"node_configs",
         Value::BlockSet({{{"node_ip", str("10.0.0.1")}, {"node_ipmi_ip", str("bmc-1")}}})}},
       {},
       "node_configs needs IPv4 addresses",
       W,
       "\"bmc-1\" is not an IPv4 address"},
      {"a gateway with a port",
       kVirtual,
       At::kValidation,
       {{"cluster_gateway", str("10.0.0.254:80")}},
       {},
       "cluster_gateway needs IPv4 addresses",
       W,
       "names a port"},
      {"IPv4 addresses",
       kPhysical,
       At::kValidation,
       {{"virtual_ips", Value::StringSet({"10.0.0.100"})}, {"ipmi_gateway", str("10.3.0.254")}},
       {},
       "",
       W,
       ""},
      {"a timestamp with two spaces",
       kRestore,
       At::kValidation,
       {{"backup_timestamp", str("2020-03-05  06:30 UTC")}},
       {},
       "backup_timestamp cannot be read",
       W,
       "has two spaces in a row"},
      {"a timestamp with a 12-hour clock",
       kRestore,
       At::kValidation,
       {{"backup_timestamp", str("2020-03-05 06:30 PM UTC")}},
       {},
       "backup_timestamp cannot be read",
       W,
       "YYYY-MM-DD HH:MM Area/Location"},
      {"both passwords",
       kSource,
       At::kValidation,
       {{"password", str("a")}, {"password_wo", str("b")}},
       {},
       "Conflicting password and password_wo",
       E,
       "set only one of them"},
      {"an identifier",
       kJob,
       At::kValidation,
       {{"id", str("131")}},
       {},
       "id cannot be set",
       E,
       "set by the provider"},
      {"a version without its password",
       kSource,
       At::kValidation,
       {{"password_wo_version", Value::Int(2)}},
       {},
       "password_wo_version has no effect",
       W,
       "password_wo is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new core for each row, so that nothing configured by one row carries over to the next.
    tfplugin::ProviderCore core(Provider(), c.env.Lookup());
    tfplugin::Diagnostics diags;
    if (c.type.empty()) {
      Value block = Value::ObjectOf(core.provider_type(), c.attrs);
      diags = c.at == At::kValidation ? core.ValidateProvider(block) : core.Configure(block);
    } else {
      // A misspelled type in a row gives null here; the assertion stops the test before the
      // pointer is used. A resource is validated without Configure, so these checks depend on
      // neither settings nor a cluster.
      const auto* rt = core.Find(c.type);
      ASSERT_NE(rt, nullptr);
      diags = core.Validate(*rt, Value::ObjectOf(rt->type, c.attrs), /*write_only_allowed=*/true);
    }
    // A row without a summary tolerates no diagnostic of any severity, so a stray warning on a
    // good value fails as well.
    if (c.summary.empty()) {
      EXPECT_THAT(diags, ::testing::IsEmpty())
          << ::testing::PrintToString(testkit::Summaries(diags));
      continue;
    }
    // Exactly one diagnostic: a fault reported twice fails here. It has to be an ASSERT, since the
    // lines below read diags[0].
    ASSERT_EQ(diags.size(), 1u) << ::testing::PrintToString(testkit::Summaries(diags));
    EXPECT_EQ(diags[0].summary, c.summary);
    EXPECT_EQ(diags[0].severity, c.severity);
    EXPECT_THAT(diags[0].detail, ::testing::HasSubstr(c.detail));
    // Every message points at the setting or attribute it is about.
    EXPECT_THAT(c.summary, ::testing::HasSubstr(diags[0].attribute.ToString()));
    // Needed beside the check above, because an empty path would be found in any summary and a
    // diagnostic that points nowhere would pass.
    EXPECT_FALSE(diags[0].attribute.empty());
  }
}

// The provider alone sets a resource's identifier: `id` is computed and not
// optional in every resource (and a configuration that sets it is refused,
// see the table above), instead of a planned value the apply replaces.
TEST(ProviderSchemaTest, NoResourceLetsTheConfigurationSetItsId) {
  // The schema does not depend on settings, so an empty environment and no Configure call are
  // enough.
  tfplugin::ProviderService service(Provider(), Env{}.Lookup());
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  // Called as a plain method in this process, with null for the server context; no gRPC server or
  // channel is started.
  ASSERT_TRUE(service.GetSchema(nullptr, &req, &resp).ok());
  // The size of the resource table in Provider, to be raised along with it. It also keeps the loop
  // below from passing on an empty reply.
  ASSERT_THAT(resp.resource_schemas(), ::testing::SizeIs(7));
  for (const auto& [type, schema] : resp.resource_schemas()) {
    SCOPED_TRACE(type);
    // Attributes arrive as a list, not a map, so `id` is searched for by name.
    auto id = std::find_if(schema.block().attributes().begin(), schema.block().attributes().end(),
                           [](const auto& a) { return a.name() == "id"; });
    // Ends the test before a missing `id` would be read through the end iterator.
    ASSERT_NE(id, schema.block().attributes().end());
    // Computed and neither optional nor required is how the protocol marks an attribute that the
    // provider fills in and a configuration may not set.
    EXPECT_TRUE(id->computed());
    EXPECT_FALSE(id->optional());
    EXPECT_FALSE(id->required());
  }
}

// Compares what is sent to the host rather than the definition in Provider, since the two differ:
// a setting built with Required and EnvDefault goes out as optional.
TEST(ProviderSchemaTest, WireSchemaOfTheProviderBlock) {
  tfplugin::ProviderService service(Provider(), Env{}.Lookup());
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  ASSERT_TRUE(service.GetSchema(nullptr, &req, &resp).ok());
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  // Indexed by name, so the order in which the attributes are sent does not matter.
  for (const auto& a : resp.provider().block().attributes()) attrs[a.name()] = a;
  // With the four names found below, this count also rules out a setting that the table does not
  // list.
  ASSERT_THAT(attrs, ::testing::SizeIs(4));

  const struct {
    const char* name;
    bool sensitive;
    const char* description;
  } kWant[] = {
      {"cluster_vip", false, "IP or hostname of Trelvane cluster node"},
      {"cluster_username", false, "Trelvane cluster username"},
      {"cluster_password", true, "Trelvane cluster password"},
      {"cluster_domain", false, "The domain name of trelvane user"},
  };
  for (const auto& w : kWant) {
    // Asked before attrs[w.name], which would otherwise insert an empty attribute for a missing
    // name and blur the failure.
    ASSERT_TRUE(attrs.contains(w.name)) << w.name;
    const auto& a = attrs[w.name];
    // The type travels as JSON, so a string type is the word in its own quotation marks.
    EXPECT_EQ(a.type(), "\"string\"") << w.name;
    EXPECT_EQ(a.sensitive(), w.sensitive) << w.name;
    EXPECT_EQ(a.description(), w.description) << w.name;
    // Every setting may be left out of the block: the first three fall back
    // to their variables or "", the domain to "LOCAL".
    EXPECT_FALSE(a.required()) << w.name;
    EXPECT_TRUE(a.optional()) << w.name;
  }
}

// Every resource that waits warns about a negative operation_timeout, which
// leaves no time to wait; 0 (no wait on purpose) and values not known yet
// draw nothing, nor does a fraction, which is refused as an error.
TEST(ProviderValidateTest, EveryWaitWarnsAboutANegativeTimeout) {
  // One core serves all rows, and it is never configured: the warning comes from validating the
  // resource alone.
  tfplugin::ProviderCore core(Provider(), Env{}.Lookup());
  struct Case {
    std::string type;
    // A Value and not a number, so that null, unknown and fractional timeouts can be written as
    // rows too.
    Value timeout;
    bool warns;
  };
  // INT64_MIN is the edge of the range: a check that negates the minutes or scales them to seconds
  // before comparing would overflow on it. 0 and 5 bound the other side. The row with -2.5 is
  // negative but not a whole number, so it must not draw the warning.
  const std::vector<Case> cases = {
      {"trelvane_cloud_edition_cluster", Value::Int(-1), true},
      {"trelvane_virtual_edition_cluster", Value::Int(-1), true},
      {"trelvane_physical_edition_cluster", Value::Int(-1), true},
      {"trelvane_job_run", Value::Int(-1), true},
      {"trelvane_restore_vmware_vm", Value::Int(-1), true},
      {"trelvane_job_run", Value::Int(INT64_MIN), true},
      {"trelvane_job_run", Value::Int(0), false},
      {"trelvane_job_run", Value::Int(5), false},
      {"trelvane_job_run", Value::Null(tfplugin::Type::Number()), false},
      {"trelvane_job_run", Value::Unknown(tfplugin::Type::Number()), false},
      {"trelvane_restore_vmware_vm", Value::Num(*tfplugin::Number::Parse("-2.5")), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.timeout.AsNumber().ToString());
    const auto* rt = core.Find(c.type);
    ASSERT_NE(rt, nullptr);
    std::vector<tfplugin::Diagnostic> warnings;
    for (const tfplugin::Diagnostic& d :
         core.Validate(*rt, Value::ObjectOf(rt->type, {{"operation_timeout", c.timeout}}))) {
      // Errors are left aside, since the test is about warnings; the fraction is refused with an
      // error and still has to show no warning.
      if (d.severity == tfplugin::Diagnostic::Severity::kWarning) warnings.push_back(d);
    }
    if (!c.warns) {
      // warnings[0] is read only if the expectation fails, which means there is at least one; with
      // an empty list the streamed part is not evaluated.
      EXPECT_TRUE(warnings.empty()) << warnings[0].summary;
      continue;
    }
    // Stops the test before warnings[0] is read from an empty list, and fails if the timeout is
    // reported twice.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].summary, "Negative operation_timeout");
    EXPECT_EQ(warnings[0].attribute, "operation_timeout");
    // Two fragments are checked apart, which leaves the words between them open.
    EXPECT_THAT(warnings[0].detail, ::testing::HasSubstr("does not wait for"));
    EXPECT_THAT(warnings[0].detail, ::testing::HasSubstr("at all"));
  }
}

}  // namespace
}  // namespace trelvane
