#include "trelvane/provider.h"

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

namespace trelvane {
namespace {

using tfplugin::Value;

struct Env {
  std::map<std::string, std::string> vars;
  tfplugin::EnvLookup Lookup() const {
    return [vars = vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

// Configures the provider through the framework, as the host's Configure
// does, and returns the Config its configure callback produced.
Config ConfigureWith(const std::map<std::string, std::string>& block, const Env& env) {
  tfplugin::ProviderDef def = Provider();
  auto configure = def.configure;
  auto seen = std::make_shared<std::optional<Config>>();
  def.configure = [configure, seen](tfplugin::ResourceData& d) {
    auto result = configure(d);
    *seen = std::any_cast<Config>(result.first);
    return result;
  };
  tfplugin::ProviderCore core(std::move(def), env.Lookup());
  Value::Attributes attrs;
  for (const auto& [k, v] : block) attrs[k] = Value::String(v);
  auto diags = core.Configure(Value::ObjectOf(core.provider_type(), std::move(attrs)));
  EXPECT_FALSE(tfplugin::HasError(diags));
  EXPECT_TRUE(seen->has_value()) << "configure callback not called";
  return seen->value_or(Config{});
}

void ExpectConfig(const Config& got, const Config& want, const std::string& what) {
  EXPECT_EQ(got.clusterVip, want.clusterVip) << what;
  EXPECT_EQ(got.clusterUsername, want.clusterUsername) << what;
  EXPECT_EQ(got.clusterPassword, want.clusterPassword) << what;
  EXPECT_EQ(got.clusterDomain, want.clusterDomain) << what;
}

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
      {"nothing set: empty strings", {}, {}, {"", "", "", "LOCAL"}},
      {"empty variables fall back to empty strings",
       {},
       Env{{{"TRELVANE_IP", ""}, {"TRELVANE_USERNAME", ""}, {"TRELVANE_PASSWORD", ""}}},
       {"", "", "", "LOCAL"}},
      {"empty strings in the block are kept",
       {{"cluster_vip", ""}, {"cluster_username", ""}, {"cluster_password", ""}},
       kFullEnv,
       {"", "", "", "LOCAL"}},
  };
  for (const auto& c : kCases) ExpectConfig(ConfigureWith(c.block, c.env), c.want, c.what);
}

TEST(ProviderSchemaTest, WireSchemaOfTheProviderBlock) {
  tfplugin::ProviderService service(Provider(), Env{}.Lookup());
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  ASSERT_TRUE(service.GetSchema(nullptr, &req, &resp).ok());
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  for (const auto& a : resp.provider().block().attributes()) attrs[a.name()] = a;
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
    ASSERT_TRUE(attrs.contains(w.name)) << w.name;
    const auto& a = attrs[w.name];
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
  tfplugin::ProviderCore core(Provider(), Env{}.Lookup());
  struct Case {
    std::string type;
    Value timeout;
    bool warns;
  };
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
      if (d.severity == tfplugin::Diagnostic::Severity::kWarning) warnings.push_back(d);
    }
    if (!c.warns) {
      EXPECT_TRUE(warnings.empty()) << warnings[0].summary;
      continue;
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].summary, "Negative operation_timeout");
    EXPECT_EQ(warnings[0].attribute, "operation_timeout");
    EXPECT_THAT(warnings[0].detail, ::testing::HasSubstr("does not wait for"));
    EXPECT_THAT(warnings[0].detail, ::testing::HasSubstr("at all"));
  }
}

}  // namespace
}  // namespace trelvane
