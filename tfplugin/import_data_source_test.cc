// Import and data sources through the protocol service: what the host gets
// back from ImportResourceState, ValidateDataSourceConfig and ReadDataSource,
// and the schemas GetSchema presents for data sources.
#include <any>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tfplugin/msgpack.h"
#include "tfplugin/provider_service.h"

namespace tfplugin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// How the test callbacks end, chosen by the text they are given.
ProviderDef AdoptingProvider() {
  ProviderDef def;
  def.schema = {{"endpoint", Attribute::String().Optional()}};
  // The endpoint becomes the Meta handed to later callbacks. The import callback casts it back to
  // std::string, so the type stored here and the type in that cast must match.
  def.configure = [](ResourceData& d) -> std::pair<Meta, CallbackResult> {
    return {Meta(d.GetString("endpoint")), Ok()};
  };
  // Succeeds without touching the data, so the values in an imported state come from the import
  // callback alone.
  auto nothing = [](ResourceData&, const Meta&) { return Ok(); };

  Resource kept;
  kept.schema = {
      {"name", Attribute::String().Required()},
      {"size", Attribute::Int().Optional().Default(int64_t{1})},
      {"secret", Attribute::String().Optional().Sensitive()},
  };
  kept.create = kept.read = kept.update = kept.del = nothing;
  // "n-<name>" imports the object <name>; "fail" fails with a warning
  // first; "nobody" ends without an identifier.
  kept.import = [](ResourceData& d, const Meta& meta) -> CallbackResult {
    const std::string id = d.Id();
    // The special identifiers are tested before the prefix is cut off, because "fail" and "nobody"
    // do not have the "n-" form.
    if (id == "fail") {
      return CallbackResult(CallbackError{"No such thing", "nothing is named so"})
          .Warn("looked twice");
    }
    if (id == "nobody") {
      // Success with a cleared identifier is a case of its own: the callback reports no error, yet
      // there is no object to adopt.
      d.SetId("");
      return Ok();
    }
    // Drops the two characters of "n-": "n-alpha" gives the name "alpha" and the identifier
    // "thing-alpha". An identifier shorter than two characters would make substr throw. `secret`
    // is not set here, which lets the test see how an attribute that was not read back arrives.
    d.Set("name", Value::String(id.substr(2)));
    d.Set("size", Value::Int(7));
    d.SetId("thing-" + id.substr(2));
    d.SetPrivate("from " + std::any_cast<std::string>(meta));
    return CallbackResult().Warn("adopted");
  };
  def.resources.emplace("test_kept", std::move(kept));

  Resource action;
  action.schema = {{"name", Attribute::String().Required()}};
  action.create = action.read = action.update = action.del = nothing;
  // This text takes the place of an import callback and comes back as the detail of the error when
  // someone tries to import the type.
  action.no_import = "An action is no object; start a new one instead.";
  def.resources.emplace("test_action", std::move(action));

  DataSource lookup;
  lookup.schema = {
      {"name", Attribute::String().Required()},
      {"limit", Attribute::Int().Optional().Default(int64_t{2})},
      {"label", Attribute::String().Optional().Computed()},
      {"items", Attribute::BlockList({{"n", Attribute::Int()}, {"tag", Attribute::String()}})},
  };
  // Answers `limit` items, counting down from 9; "missing" is not found and
  // "anonymous" sets no identifier.
  lookup.read = [](ResourceData& d, const Meta&) -> CallbackResult {
    const std::string name = d.GetString("name");
    if (name == "missing") return Fail("Failed to find the thing", "the cluster answered none");
    // Returns success before SetId is reached, so the service has to notice the absent identifier
    // itself.
    if (name == "anonymous") return Ok();
    std::vector<Value> items;
    for (int64_t i = 0; i < d.GetInt("limit"); ++i) {
      // `tag` is left out of each object; the read test expects it to arrive as null. A limit of 2
      // gives 9 and 8, and a limit of 0 gives an empty list.
      items.push_back(Value::Object({{"n", Value::Int(9 - i)}}));
    }
    d.Set("items", Value::Tuple(std::move(items)));
    // Filled in only when it reads as empty, so that a label from the configuration survives.
    if (d.GetString("label").empty()) d.Set("label", Value::String("made-" + name));
    d.SetId("lookup-" + name);
    return Ok();
  };
  lookup.validate = [](const Value& config, Diagnostics& diags) {
    const Value name = config.GetAttr("name");
    // A configuration under validation may hold values that are not known yet, so the text is read
    // only after this check.
    if (name.IsKnown() && name.AsString() == "Bad") {
      diags.push_back(Warning("Odd name", "Names are written in lower case.", "name"));
    }
  };
  def.data_sources.emplace("test_lookup", std::move(lookup));
  return def;
}

class AdoptServiceTest : public ::testing::Test {
 protected:
  // The function passed beside the provider answers nullopt whatever it is asked, so it adds no
  // values of its own to a test.
  AdoptServiceTest() : service_(AdoptingProvider(), [](std::string_view) { return std::nullopt; }) {
    tfplugin5::GetProviderSchema::Request req;
    // Fetched before each test body, because the type helpers below read `schema_`. The service is
    // still unconfigured at this point, and tests that need it configured call Configure
    // themselves.
    EXPECT_TRUE(service_.GetSchema(nullptr, &req, &schema_).ok());
  }

  // Rebuilds the object type from the published schema, as a host would, so that requests and
  // responses are coded with the types the service announced. It reads attributes only and leaves
  // out nested block types; the schemas here have none that the tests depend on.
  Type TypeOf(const tfplugin5::Schema& s) {
    Type::Attributes attrs;
    for (const auto& a : s.block().attributes()) attrs.emplace(a.name(), *Type::FromJson(a.type()));
    return Type::Object(std::move(attrs));
  }
  Type KeptType() { return TypeOf(schema_.resource_schemas().at("test_kept")); }
  Type LookupType() { return TypeOf(schema_.data_source_schemas().at("test_lookup")); }

  void Configure() {
    tfplugin5::Configure::Request req;
    // Written out by hand, so it has to stay in step with the provider schema in AdoptingProvider.
    const Type t = Type::Object({{"endpoint", Type::String()}});
    req.mutable_config()->set_msgpack(
        *EncodeMsgpack(Value::ObjectOf(t, {{"endpoint", Value::String("e1")}}), t));
    tfplugin5::Configure::Response resp;
    ASSERT_TRUE(service_.Configure(nullptr, &req, &resp).ok());
    ASSERT_EQ(resp.diagnostics_size(), 0);
  }
  tfplugin5::ImportResourceState::Response Import(const std::string& type, const std::string& id) {
    tfplugin5::ImportResourceState::Request req;
    req.set_type_name(type);
    req.set_id(id);
    tfplugin5::ImportResourceState::Response resp;
    // The call itself is expected to succeed even when the import fails, because problems travel
    // as diagnostics inside the response.
    EXPECT_TRUE(service_.ImportResourceState(nullptr, &req, &resp).ok());
    return resp;
  }
  tfplugin5::ReadDataSource::Response Read(Value::Attributes config) {
    tfplugin5::ReadDataSource::Request req;
    req.set_type_name("test_lookup");
    // `config` may name just the attributes a case cares about; ObjectOf builds the full object
    // from the type.
    req.mutable_config()->set_msgpack(
        *EncodeMsgpack(Value::ObjectOf(LookupType(), std::move(config)), LookupType()));
    tfplugin5::ReadDataSource::Response resp;
    EXPECT_TRUE(service_.ReadDataSource(nullptr, &req, &resp).ok());
    return resp;
  }

  ProviderService service_;
  tfplugin5::GetProviderSchema::Response schema_;
};

// Turns diagnostics into short strings such as "warning: adopted", keeping their order, so that
// one comparison covers severity, text and sequence.
std::vector<std::string> Summaries(
    const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    // Without this check an unset severity would pass as a warning, since the label below tells
    // only errors apart.
    EXPECT_NE(d.severity(), tfplugin5::Diagnostic::INVALID) << d.summary();
    out.push_back(absl::StrCat(
        d.severity() == tfplugin5::Diagnostic::ERROR ? "error: " : "warning: ", d.summary()));
  }
  return out;
}

TEST_F(AdoptServiceTest, DataSourceSchemaHasAnIdAndListsAsAttributes) {
  ASSERT_EQ(schema_.data_source_schemas().count("test_lookup"), 1u);
  const auto& block = schema_.data_source_schemas().at("test_lookup").block();
  EXPECT_EQ(block.block_types_size(), 0) << "a computed list is no block to write";
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  // Indexed by name for the checks below. An attribute absent from the schema would be
  // default-made by operator[], with its flags false, and so fail its expectation.
  for (const auto& a : block.attributes()) attrs[a.name()] = a;
  EXPECT_TRUE(attrs["id"].computed() && !attrs["id"].optional()) << "set by the provider only";
  EXPECT_TRUE(attrs["name"].required());
  // `limit` is declared optional with a default and is published as computed too, because the
  // provider supplies the value when the configuration leaves it out.
  EXPECT_TRUE(attrs["limit"].optional() && attrs["limit"].computed());
  EXPECT_TRUE(attrs["label"].optional() && attrs["label"].computed());
  EXPECT_TRUE(attrs["items"].computed() && !attrs["items"].optional());
  // An Int attribute goes out as plain "number", so the wire type alone does not keep fractions
  // away.
  EXPECT_EQ(attrs["items"].type(), R"(["list",["object",{"n":"number","tag":"string"}]])");
}

TEST_F(AdoptServiceTest, ImportReturnsTheStateTheCallbackRead) {
  Configure();
  auto resp = Import("test_kept", "n-alpha");
  EXPECT_THAT(Summaries(resp.diagnostics()), ElementsAre("warning: adopted"));
  ASSERT_EQ(resp.imported_resources_size(), 1);
  const auto& imported = resp.imported_resources(0);
  EXPECT_EQ(imported.type_name(), "test_kept");
  // The endpoint "e1" sent by Configure has passed through the Meta into the private data.
  EXPECT_EQ(imported.private_(), "from e1");
  auto state = DecodeMsgpack(imported.state().msgpack(), KeptType());
  ASSERT_TRUE(state.has_value()) << state.error();
  // The state holds the identifier the callback set, not the "n-alpha" the host asked for.
  EXPECT_EQ(state->GetAttr("id"), Value::String("thing-alpha"));
  EXPECT_EQ(state->GetAttr("name"), Value::String("alpha"));
  EXPECT_EQ(state->GetAttr("size"), Value::Int(7));
  // Not read back: null, so that the next plan takes it from the configuration.
  EXPECT_TRUE(state->GetAttr("secret").IsNull());
}

TEST_F(AdoptServiceTest, ImportThatAdoptsNothingIsAnErrorWithoutAnObject) {
  struct Case {
    std::string name;
    std::string type;
    std::string id;
    bool configured;
    std::vector<std::string> want;
    std::string detail = "";  // of the error
  };
  const std::vector<Case> cases = {
      {"not configured", "test_kept", "n-alpha", false, {"error: The provider is not configured"}},
      {"a type without import",
       "test_action",
       "a1",
       true,
       {"error: resource test_action doesn't support import"},
       "An action is no object"},
      {"an empty identifier", "test_kept", "", true, {"error: Nothing to import"}},
      {"the callback fails",
       "test_kept",
       "fail",
       true,
       {"warning: looked twice", "error: No such thing"},
       "nothing is named so"},
      {"the callback names no object", "test_kept", "nobody", true, {"error: Nothing imported"}},
      {"an unknown type",
       "test_nope",
       "x",
       true,
       {"error: Unsupported resource type \"test_nope\""}},
  };
  bool configured = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Configures once, at the first case that needs it. The service is shared by the whole table
    // and stays configured, so unconfigured cases must stand before the others.
    if (c.configured && !configured) {
      Configure();
      configured = true;
    }
    auto resp = Import(c.type, c.id);
    EXPECT_EQ(resp.imported_resources_size(), 0);
    // Compares the whole list, so an extra diagnostic fails the case, as does a warning that comes
    // after the error.
    EXPECT_EQ(Summaries(resp.diagnostics()), c.want);
    if (!c.detail.empty()) {
      // Looks at the last diagnostic because the error follows any warning: in the "fail" case it
      // is the second of two.
      EXPECT_THAT(resp.diagnostics(resp.diagnostics_size() - 1).detail(), HasSubstr(c.detail));
    }
  }
}

TEST_F(AdoptServiceTest, DataSourceReadKeepsTheConfigurationAndFillsTheRest) {
  Configure();
  struct Case {
    std::string name;
    Value::Attributes config;
    std::string label;
    std::vector<int64_t> items;
  };
  // The first case gives no limit, so the default of 2 yields items 9 and 8; the second asks for 3
  // and gets 9, 8 and 7.
  const std::vector<Case> cases = {
      {"defaults applied", {{"name", Value::String("a")}}, "made-a", {9, 8}},
      {"given values kept",
       {{"name", Value::String("b")}, {"limit", Value::Int(3)}, {"label", Value::String("mine")}},
       "mine",
       {9, 8, 7}},
      {"an empty list", {{"name", Value::String("c")}, {"limit", Value::Int(0)}}, "made-c", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resp = Read(c.config);
    EXPECT_THAT(Summaries(resp.diagnostics()), IsEmpty());
    auto state = DecodeMsgpack(resp.state().msgpack(), LookupType());
    ASSERT_TRUE(state.has_value()) << state.error();
    // The identifier is built from the name, so "a" must come back as "lookup-a".
    EXPECT_EQ(state->GetAttr("id").AsString(), "lookup-" + c.config.at("name").AsString());
    EXPECT_EQ(state->GetAttr("name"), c.config.at("name"));
    EXPECT_EQ(state->GetAttr("label").AsString(), c.label);
    std::vector<int64_t> items;
    ASSERT_EQ(state->GetAttr("items").type().kind(), Type::Kind::kList);
    for (const Value& item : state->GetAttr("items").AsList()) {
      items.push_back(item.GetAttr("n").AsInt());
      EXPECT_TRUE(item.GetAttr("tag").IsNull());
    }
    EXPECT_EQ(items, c.items);
  }
}

TEST_F(AdoptServiceTest, DataSourceReadThatFindsNothingIsAnErrorWithANullState) {
  {
    SCOPED_TRACE("not configured");
    // This read must come before Configure below, since the fixture's service stays configured
    // from then on.
    auto resp = Read({{"name", Value::String("a")}});
    EXPECT_THAT(Summaries(resp.diagnostics()),
                ElementsAre("error: The provider is not configured"));
  }
  Configure();
  struct Case {
    std::string name;
    Value::Attributes config;
    std::string want;
  };
  // The first two cases end inside the read callback's own branches. The third sends 1.5 for
  // `limit`, which the wire type "number" can carry but the Int attribute does not accept.
  const std::vector<Case> cases = {
      {"not found", {{"name", Value::String("missing")}}, "error: Failed to find the thing"},
      {"no identifier", {{"name", Value::String("anonymous")}}, "error: Data source read nothing"},
      {"a fraction where a whole number goes",
       {{"name", Value::String("a")}, {"limit", Value::Num(*Number::Parse("1.5"))}},
       "error: Whole number required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resp = Read(c.config);
    EXPECT_THAT(Summaries(resp.diagnostics()), ElementsAre(c.want));
    // A failed read still has to carry a state that decodes: a null object rather than empty bytes
    // or a half-filled result.
    auto state = DecodeMsgpack(resp.state().msgpack(), LookupType());
    ASSERT_TRUE(state.has_value()) << state.error();
    EXPECT_TRUE(state->IsNull());
  }
}

TEST_F(AdoptServiceTest, DataSourceValidationRunsItsChecksUnconfigured) {
  tfplugin5::ValidateDataSourceConfig::Request req;
  req.set_type_name("test_lookup");
  // Carries two problems at once, a fraction for a whole number and a name the validate callback
  // warns about. Configure is not called in this test.
  req.mutable_config()->set_msgpack(
      *EncodeMsgpack(Value::ObjectOf(LookupType(), {{"name", Value::String("Bad")},
                                                    {"limit", Value::Num(*Number::Parse("2.5"))}}),
                     LookupType()));
  tfplugin5::ValidateDataSourceConfig::Response resp;
  ASSERT_TRUE(service_.ValidateDataSourceConfig(nullptr, &req, &resp).ok());
  // Both findings are expected, so the type error must not keep the data source's own check from
  // running, and it comes first in the list.
  EXPECT_THAT(Summaries(resp.diagnostics()),
              ElementsAre("error: Whole number required", "warning: Odd name"));
}

}  // namespace
}  // namespace tfplugin
