/*
 * Drives ProviderService in process, calling its RPC methods with a null server context and
 * checking the protobuf answers. TestProvider defines one resource, test_thing, whose callbacks
 * look up their behaviour in a shared Script at the time of the call, so a test changes the
 * resource by assigning a hook. The fixture owns the Script, an environment map and the service,
 * and its helpers build values, encode them and run Configure or Apply. Tests whose resource
 * callbacks are meant to run call Configure first, because the core refuses to apply or read
 * without it.
 */
#include "tfplugin/provider_service.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tfplugin/clock.h"
#include "tfplugin/log.h"
#include "tfplugin/msgpack.h"
#include "tfplugin/str.h"
#include "tfplugin/testkit/fake_clock.h"
#include "tfplugin/testkit/test_util.h"

namespace tfplugin {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using testkit::Bytes;
using testkit::Hex;

// What the configure callback returns as Meta. Copies are also recorded in Script::configs, where
// tests see what the defaults came to.
struct TestConfig {
  std::string endpoint;
  std::string domain;
};

// What the test resource's callbacks do; unset hooks use the defaults below.
struct Script {
  // Called without holding mu, so a test must assign these while no RPC is running.
  std::function<CallbackResult(ResourceData&)> create, read, update, del;
  Validator validate;
  ProviderValidator validate_provider;
  int callbacks = 0;  // create, update and delete calls
  // Guards callbacks and configs, which calls on several threads may change at once.
  std::mutex mu;
  std::vector<TestConfig> configs;
};

// The callbacks capture the shared pointer by value, so the Script lives as long as any service
// made from it, and two services can share one.
ProviderDef TestProvider(std::shared_ptr<Script> s) {
  ProviderDef def;
  // Each attribute covers a different case: endpoint is filled from the environment, domain from a
  // fixed default, token is sensitive and retries is checked as an integer.
  def.schema = {
      {"endpoint", Attribute::String()
                       .Required()
                       .EnvDefault({"TEST_ENDPOINT"}, "")
                       .Description("Where\tto\nconnect")},
      {"domain", Attribute::String().Optional().Default("LOCAL")},
      {"token", Attribute::String().Optional().Sensitive()},
      {"retries", Attribute::Int().Optional()},
  };
  def.configure = [s](ResourceData& d) -> std::pair<Meta, CallbackResult> {
    TestConfig c{d.GetString("endpoint"), d.GetString("domain")};
    // Configure can run while other calls are in progress, so the list needs the lock.
    std::lock_guard<std::mutex> lock(s->mu);
    s->configs.push_back(c);
    return {c, Ok()};
  };
  def.validate = [s](const Value& config, bool configuring, const EnvLookup& env,
                     Diagnostics& diags) {
    // The provider always has a validator; it does nothing until a test assigns the hook.
    if (s->validate_provider) s->validate_provider(config, configuring, env, diags);
  };
  Resource r;
  // Each attribute covers a different case: name forces a replacement, note is computed, rule is a
  // required block set, extra is a block set that only the provider fills, and secret conflicts
  // with the write-only secret_wo.
  r.schema = {
      {"name", Attribute::String().Required().ForceNew()},
      {"size", Attribute::Int().Optional()},
      {"note", Attribute::String().Computed()},
      {"rule", Attribute::BlockSet({{"port", Attribute::Int().Required()}})
                   .Required()
                   .Description("Ports to open")},
      {"extra", Attribute::BlockSet({{"k", Attribute::String().Optional()}}).Computed()},
      {"secret", Attribute::String().Optional().Sensitive().ConflictsWith({"secret_wo"})},
      {"secret_wo", Attribute::String().Optional().Sensitive().WriteOnly()},
  };
  // Turns a Script member into a resource callback. It captures the pointer to the member and not
  // the function held there, so a hook assigned after the service was built takes effect at the
  // next call.
  auto hook = [](std::function<CallbackResult(ResourceData&)> Script::*member,
                 std::shared_ptr<Script> s, Callback fallback) -> Callback {
    return [=](ResourceData& d, const Meta& m) {
      // Reads are not counted, so a count of 0 says that no create, update or delete callback was
      // entered.
      if (member != &Script::read) {
        // The lock covers the counter alone. Held across the hook it would make callbacks run one
        // after another, and the test that waits for twelve creates at once would fail.
        std::lock_guard<std::mutex> lock(s->mu);
        ++s->callbacks;
      }
      if ((*s).*member) return ((*s).*member)(d);
      return fallback(d, m);
    };
  };
  r.create = hook(&Script::create, s, [](ResourceData& d, const Meta&) {
    // The name "alpha" gives the id "thing-alpha". Setting the id is what tells the core that the
    // object exists.
    d.SetId("thing-" + d.GetString("name"));
    d.Set("note", Value::String("made"));
    return Ok();
  });
  r.read = hook(&Script::read, s, [](ResourceData&, const Meta&) { return Ok(); });
  r.update = hook(&Script::update, s, [](ResourceData&, const Meta&) { return Ok(); });
  r.del = hook(&Script::del, s, [](ResourceData&, const Meta&) { return Ok(); });
  r.validate = [s](const Value& config, Diagnostics& diags) {
    if (s->validate) s->validate(config, diags);
  };
  // Neither a data source nor an import function is defined; the tests of unsupported requests
  // rely on that.
  def.resources.emplace("test_thing", std::move(r));
  return def;
}

// Holds an unconfigured service around a fresh Script. gtest builds a new fixture object for each
// test, so hooks, variables and recorded configurations do not carry over.
class ProviderServiceTest : public ::testing::Test {
 protected:
  ProviderServiceTest()
      : script_(std::make_shared<Script>()),
        service_(TestProvider(script_),
                 [this](std::string_view name) -> std::optional<std::string> {
                   // Reads env_ on each call, so a variable set after the service was built is
                   // seen. Tracing is the exception: the constructor decided it while the map was
                   // still empty.
                   auto it = env_.find(std::string(name));
                   if (it == env_.end()) return std::nullopt;
                   return it->second;
                 }) {}

  // Written out by hand and not taken from the service, so a schema that turned into another type
  // would show up in decoding. It has the id that the schema in TestProvider does not list.
  const Type& ThingType() {
    static const Type t = Type::Object({
        {"id", Type::String()},
        {"name", Type::String()},
        {"size", Type::Number()},
        {"note", Type::String()},
        {"rule", Type::Set(Type::Object({{"port", Type::Number()}}))},
        {"extra", Type::Set(Type::Object({{"k", Type::String()}}))},
        {"secret", Type::String()},
        {"secret_wo", Type::String()},
    });
    return t;
  }
  // Builds the rule block set, one block for each port. No ports give an empty set, which is not
  // the same as null.
  Value Rules(std::vector<int64_t> ports) {
    Value::Elements elems;
    for (int64_t p : ports) elems.push_back(Value::Object({{"port", Value::Int(p)}}));
    return Value::Set(Type::Object({{"port", Type::Number()}}), std::move(elems));
  }
  Value Thing(Value::Attributes attrs) {
    // The block is required, so port 80 is filled in unless the caller gives rules of its own.
    // Tests of other attributes then need not mention it.
    if (!attrs.contains("rule")) attrs.emplace("rule", Rules({80}));
    return Value::ObjectOf(ThingType(), std::move(attrs));
  }
  // The state that a default create of "alpha" with size 1 would leave. Tests use size 2 or 300 to
  // tell a planned or altered value from this one.
  Value Stored() {
    return Thing({{"id", Value::String("thing-alpha")},
                  {"name", Value::String("alpha")},
                  {"size", Value::Int(1)},
                  {"note", Value::String("made")}});
  }
  tfplugin5::DynamicValue DV(const Value& v, const Type& t) {
    tfplugin5::DynamicValue dv;
    dv.set_msgpack(*EncodeMsgpack(v, t));
    return dv;
  }
  tfplugin5::DynamicValue DV(const Value& v) { return DV(v, ThingType()); }
  Value Decoded(const tfplugin5::DynamicValue& dv) {
    // A value that does not decode is recorded as a failure and replaced by a default one, so the
    // test runs on. The streamed error text is evaluated only when the check fails.
    auto v = DecodeMsgpack(dv.msgpack(), ThingType());
    EXPECT_TRUE(v.has_value()) << v.error();
    return v.value_or(Value());
  }
  // Unlike ThingType it has no id, because the provider block gets none.
  Type ProviderType() {
    return Type::Object({{"endpoint", Type::String()},
                         {"domain", Type::String()},
                         {"token", Type::String()},
                         {"retries", Type::Number()}});
  }
  // An ASSERT in a helper leaves only the helper, so a failure here is recorded without stopping
  // the test that called it. With the default version, apply does not repeat configuration
  // warnings and write-only values are accepted.
  void Configure(Value::Attributes attrs = {}, std::string host_version = "1.11.4") {
    tfplugin5::Configure::Request req;
    req.set_terraform_version(host_version);
    *req.mutable_config() = DV(Value::ObjectOf(ProviderType(), std::move(attrs)), ProviderType());
    tfplugin5::Configure::Response resp;
    ASSERT_TRUE(service_.Configure(nullptr, &req, &resp).ok());
    ASSERT_EQ(resp.diagnostics_size(), 0);
  }
  // When no config is given, the planned value serves as the configuration too. A test about a
  // value that differs between the two, such as a write-only one, has to pass it.
  tfplugin5::ApplyResourceChange::Response Apply(const Value& prior, const Value& planned,
                                                 std::optional<Value> config = std::nullopt) {
    tfplugin5::ApplyResourceChange::Request req;
    req.set_type_name("test_thing");
    *req.mutable_prior_state() = DV(prior);
    *req.mutable_planned_state() = DV(planned);
    *req.mutable_config() = DV(config.value_or(planned));
    // The fixed text lets tests recognise private data that went through apply untouched.
    req.set_planned_private("priv");
    tfplugin5::ApplyResourceChange::Response resp;
    // EXPECT and not ASSERT, because ASSERT works only in functions that return void.
    EXPECT_TRUE(service_.ApplyResourceChange(nullptr, &req, &resp).ok());
    return resp;
  }

  // Declared before service_ because the service's constructor already calls the lookup that reads
  // this map, to decide on tracing.
  std::map<std::string, std::string> env_;
  std::shared_ptr<Script> script_;
  ProviderService service_;
};

// Every diagnostic the service returns must carry a real severity.
void ExpectOneError(const google::protobuf::RepeatedPtrField<tfplugin5::Diagnostic>& diags,
                    const std::string& summary) {
  // Keeps the next lines from indexing an empty list. It leaves only this helper, so a caller that
  // goes on to index the list may need a size check of its own.
  ASSERT_EQ(diags.size(), 1);
  EXPECT_EQ(diags[0].severity(), tfplugin5::Diagnostic::ERROR);
  EXPECT_EQ(diags[0].summary(), summary);
}

TEST_F(ProviderServiceTest, GetSchemaPresentsTheClassicShape) {
  tfplugin5::GetProviderSchema::Request req;
  tfplugin5::GetProviderSchema::Response resp;
  ASSERT_TRUE(service_.GetSchema(nullptr, &req, &resp).ok());
  EXPECT_EQ(resp.diagnostics_size(), 0);
  // The field must be absent altogether, so the host is promised no optional behaviour.
  EXPECT_FALSE(resp.has_server_capabilities());
  EXPECT_EQ(resp.data_source_schemas_size(), 0);

  std::map<std::string, tfplugin5::Schema::Attribute> provider;
  // Indexed by name so that the checks do not depend on the order in which attributes are sent.
  for (const auto& a : resp.provider().block().attributes()) provider[a.name()] = a;
  ASSERT_EQ(provider.size(), 4u);  // no implicit id on the provider
  const auto& endpoint = provider["endpoint"];
  EXPECT_FALSE(endpoint.required());  // the environment default always yields a value
  EXPECT_TRUE(endpoint.optional());
  EXPECT_TRUE(endpoint.computed());
  EXPECT_EQ(endpoint.description(), "Where\tto\nconnect");
  EXPECT_EQ(endpoint.description_kind(), tfplugin5::PLAIN);
  // Types travel as JSON text, so the quotes belong to the value.
  EXPECT_EQ(endpoint.type(), "\"string\"");
  // A default makes an optional attribute computed as well, because the provider supplies the
  // value when the configuration does not.
  EXPECT_TRUE(provider["domain"].optional() && provider["domain"].computed());
  EXPECT_TRUE(provider["token"].sensitive());
  EXPECT_TRUE(provider["token"].optional() && !provider["token"].computed());

  ASSERT_EQ(resp.resource_schemas().count("test_thing"), 1u);
  const auto& thing = resp.resource_schemas().at("test_thing");
  EXPECT_EQ(thing.version(), 0);
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  for (const auto& a : thing.block().attributes()) attrs[a.name()] = a;
  EXPECT_TRUE(attrs["id"].computed() && !attrs["id"].optional());  // a configuration cannot set it
  EXPECT_EQ(attrs["size"].type(), "\"number\"");
  EXPECT_TRUE(attrs["name"].required());
  EXPECT_TRUE(attrs["note"].computed() && !attrs["note"].optional());
  // A block set that only the provider fills is sent as an attribute holding a set of objects.
  // That leaves rule as the single block type counted next.
  EXPECT_EQ(attrs["extra"].type(), R"(["set",["object",{"k":"string"}]])");
  ASSERT_EQ(thing.block().block_types_size(), 1);
  const auto& rule = thing.block().block_types(0);
  EXPECT_EQ(rule.type_name(), "rule");
  EXPECT_EQ(rule.nesting(), tfplugin5::Schema::NestedBlock::SET);
  // Required on a block set becomes a minimum of one block; a maximum of 0 means no upper limit.
  EXPECT_EQ(rule.min_items(), 1);
  EXPECT_EQ(rule.max_items(), 0);
  EXPECT_EQ(rule.block().description(), "Ports to open");
  EXPECT_EQ(rule.block().description_kind(), tfplugin5::PLAIN);
  ASSERT_EQ(rule.block().attributes_size(), 1);  // no implicit id inside blocks
  EXPECT_EQ(rule.block().attributes(0).name(), "port");
}

TEST_F(ProviderServiceTest, PrepareProviderConfigEchoesTheBytes) {
  tfplugin5::PrepareProviderConfig::Request req;
  // Given as raw bytes instead of going through DV, so the expected echo does not depend on this
  // program's own encoder.
  req.mutable_config()->set_msgpack(
      Bytes("84 a6 64 6f 6d 61 69 6e c0 a8 65 6e 64 70 6f 69 6e 74 d4 00 00 a7 72 65 74 72 69 65 "
            "73 c0 a5 74 6f 6b 65 6e c0"));
  tfplugin5::PrepareProviderConfig::Response resp;
  ASSERT_TRUE(service_.PrepareProviderConfig(nullptr, &req, &resp).ok());
  EXPECT_EQ(resp.prepared_config().msgpack(), req.config().msgpack());
  EXPECT_EQ(resp.diagnostics_size(), 0);
}

TEST_F(ProviderServiceTest, ConfigureFillsDefaultsAndMayRepeat) {
  // Set after the service was built, which works because the lookup reads the map at call time.
  env_["TEST_ENDPOINT"] = "10.0.0.1";
  // An unknown token does not prevent configuring. endpoint is then taken from the variable and
  // domain from its default.
  Configure({{"token", Value::Unknown(Type::String())}});
  // A second Configure runs the callback again, and values given in the block win over both kinds
  // of default.
  Configure({{"endpoint", Value::String("10.0.0.2")}, {"domain", Value::String("CORP")}});
  std::lock_guard<std::mutex> lock(script_->mu);
  ASSERT_EQ(script_->configs.size(), 2u);
  EXPECT_EQ(script_->configs[0].endpoint, "10.0.0.1");
  EXPECT_EQ(script_->configs[0].domain, "LOCAL");
  EXPECT_EQ(script_->configs[1].endpoint, "10.0.0.2");
  EXPECT_EQ(script_->configs[1].domain, "CORP");
}

TEST_F(ProviderServiceTest, ResourceCallsNeedConfigure) {
  // Configure is left out on purpose. The refused read must still answer the current state, or the
  // host would take the object to be gone.
  tfplugin5::ReadResource::Request req;
  req.set_type_name("test_thing");
  *req.mutable_current_state() = DV(Stored());
  tfplugin5::ReadResource::Response resp;
  ASSERT_TRUE(service_.ReadResource(nullptr, &req, &resp).ok());
  ExpectOneError(resp.diagnostics(), "The provider is not configured");
  EXPECT_EQ(resp.new_state().msgpack(), req.current_state().msgpack());

  // The same refusal for apply, which gets as far as the core because the type is known and the
  // values decode.
  auto applied = Apply(Value::Null(ThingType()), Thing({{"name", Value::String("alpha")}}));
  ExpectOneError(applied.diagnostics(), "The provider is not configured");
}

TEST_F(ProviderServiceTest, PlanCreateAndNoChange) {
  tfplugin5::PlanResourceChange::Request create;
  create.set_type_name("test_thing");
  // The proposed state and the configuration are the same value here, with only the name and the
  // default rule given.
  Value config = Thing({{"name", Value::String("alpha")}});
  *create.mutable_prior_state() = DV(Value::Null(ThingType()));
  *create.mutable_proposed_new_state() = DV(config);
  *create.mutable_config() = DV(config);
  tfplugin5::PlanResourceChange::Response planned;
  ASSERT_TRUE(service_.PlanResourceChange(nullptr, &create, &planned).ok());
  EXPECT_EQ(planned.diagnostics_size(), 0);
  EXPECT_TRUE(planned.legacy_type_system());
  Value v = Decoded(planned.planned_state());
  // What only the create will determine is planned as unknown: the identifier, the computed
  // attribute and the computed block set.
  EXPECT_FALSE(v.GetAttr("id").IsKnown());
  EXPECT_FALSE(v.GetAttr("note").IsKnown());
  EXPECT_FALSE(v.GetAttr("extra").IsKnown());  // computed-only blocks are attributes
  EXPECT_EQ(v.GetAttr("rule"), Rules({80}));
  std::vector<std::string> replace;
  for (const auto& p : planned.requires_replace()) replace.push_back(p.steps(0).attribute_name());
  // name forces a replacement, and id is reported after it. Comparing vectors fixes the order as
  // well as the content.
  EXPECT_EQ(replace, (std::vector<std::string>{"name", "id"}));

  // A stored state whose number arrived in a wider form than needed: the
  // no-change plan answers the very same bytes.
  Value stored = Stored().WithAttr("size", Value::Int(300));
  std::string prior_bytes = *EncodeMsgpack(stored, ThingType());
  size_t at = prior_bytes.find(Bytes("cd 01 2c"));
  // If the encoder ever wrote 300 in another form, the test would stop here and not pass without
  // having altered the bytes.
  ASSERT_NE(at, std::string::npos);
  // 300 is 0x012c. The three-byte form is swapped for a five-byte form of the same number, which
  // decodes to an equal value although the bytes differ.
  prior_bytes.replace(at, 3, Bytes("d2 00 00 01 2c"));
  tfplugin5::PlanResourceChange::Request same;
  same.set_type_name("test_thing");
  // The prior state has the wide number and the proposed state the short one, so the plan can only
  // be unchanged if values are compared and not bytes.
  same.mutable_prior_state()->set_msgpack(prior_bytes);
  *same.mutable_proposed_new_state() = DV(stored);
  *same.mutable_config() = DV(stored.WithAttr("id", Value::Null(Type::String()))
                                  .WithAttr("note", Value::Null(Type::String())));
  same.set_prior_private("p");
  tfplugin5::PlanResourceChange::Response unchanged;
  ASSERT_TRUE(service_.PlanResourceChange(nullptr, &same, &unchanged).ok());
  EXPECT_EQ(unchanged.diagnostics_size(), 0);
  // Encoding the planned value anew would give the short form and fail here. Hex makes a
  // difference readable in the output.
  EXPECT_EQ(Hex(unchanged.planned_state().msgpack()), Hex(prior_bytes));
  EXPECT_EQ(unchanged.requires_replace_size(), 0);
  EXPECT_EQ(unchanged.planned_private(), "p");
}

TEST_F(ProviderServiceTest, ApplyFollowsTheResourceContract) {
  // One apply: which states go in, what the callback does, and what must come out.
  struct Case {
    const char* name;
    bool existing;  // prior state holds the object
    bool destroy;   // planned state is null
    // The Script member that the case replaces. Null keeps the default callbacks.
    std::function<CallbackResult(ResourceData&)> Script::*hook;
    std::function<CallbackResult(ResourceData&)> callback;
    bool want_null;
    std::string want_error;  // summary of the single error, empty for none
    int64_t want_size;       // of the new state, when not null
    bool want_legacy;
  };
  const Case cases[] = {
      {"create", false, false, nullptr, nullptr, false, "", 2, true},
      // The host would call a null object without an error a fault of the
      // provider; the answer says what happened instead.
      {"create without id", false, false, &Script::create, [](ResourceData&) { return Ok(); }, true,
       "Resource not found after its creation", 0, false},
      {"update that clears the id", true, false, &Script::update,
       [](ResourceData& d) {
         // Clearing the id is how a callback says that the object no longer exists.
         d.SetId("");
         return Ok();
       },
       true, "Resource not found after its update", 0, false},
      {"create without id, with error", false, false, &Script::create,
       [](ResourceData&) { return Fail("Failed to create thing"); }, true, "Failed to create thing",
       0, false},
      {"create error after the object exists", false, false, &Script::create,
       [](ResourceData& d) {
         // The id is set before the failure, so an object exists and its state must be kept. It
         // holds the planned size 2.
         d.SetId("thing-alpha");
         return Fail("Failed to finish thing");
       },
       false, "Failed to finish thing", 2, true},
      {"create that throws", false, false, &Script::create,
       [](ResourceData& d) -> CallbackResult {
         // As in the case before, but ended by an exception. The id set before the throw still
         // counts, and the object stays in the state.
         d.SetId("thing-alpha");
         throw std::runtime_error("boom");
       },
       false, "internal error in the resource", 2, true},
      {"update error in partial mode", true, false, &Script::update,
       [](ResourceData& d) {
         // In partial mode only what the callback set is kept on an error: size was planned as 2
         // but stays at the stored 1. The next case fails without partial mode and stores 2.
         d.Partial(true);
         d.Set("note", Value::String("changed"));
         return Fail("Failed to update thing");
       },
       false, "Failed to update thing", 1, true},
      {"update error without partial mode", true, false, &Script::update,
       [](ResourceData&) { return Fail("Failed to update thing"); }, false,
       "Failed to update thing", 2, true},
      {"delete", true, true, nullptr, nullptr, true, "", 0, false},
      {"delete error", true, true, &Script::del,
       [](ResourceData&) { return Fail("Failed to delete thing"); }, false,
       "Failed to delete thing", 1, true},
  };
  Configure();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears all three hooks, so a case without one gets the default callbacks and not those of
    // the case before.
    script_->create = script_->update = script_->del = nullptr;
    // Applies the member pointer to the Script, so one line can replace any of the three hooks.
    if (c.hook) (*script_).*(c.hook) = c.callback;
    Value prior = c.existing ? Stored() : Value::Null(ThingType());
    // Size 2 against the stored 1 shows in the result whether planned or prior values were kept.
    // For a create, id and note are unknown, as a plan leaves them.
    Value planned = c.destroy ? Value::Null(ThingType())
                              : Thing({{"id", c.existing ? Value::String("thing-alpha")
                                                         : Value::Unknown(Type::String())},
                                       {"name", Value::String("alpha")},
                                       {"size", Value::Int(2)},
                                       {"note", c.existing ? Value::String("made")
                                                           : Value::Unknown(Type::String())}});
    auto resp = Apply(prior, planned);
    if (c.want_error.empty()) {
      EXPECT_EQ(resp.diagnostics_size(), 0);
    } else {
      ExpectOneError(resp.diagnostics(), c.want_error);
      // An exception's text says what went wrong.
      if (c.want_error == "internal error in the resource") {
        EXPECT_EQ(resp.diagnostics(0).detail(), "boom");
      }
    }
    // An answer without an object must not claim the legacy type system; those with an object do.
    EXPECT_EQ(resp.legacy_type_system(), c.want_legacy);
    Value v = Decoded(resp.new_state());
    EXPECT_EQ(v.IsNull(), c.want_null);
    if (!c.want_null) {
      // Unknown values may not be stored, even when the create failed before it set note, which
      // was planned as unknown.
      EXPECT_TRUE(v.IsWhollyKnown());
      EXPECT_EQ(v.GetAttr("id"), Value::String("thing-alpha"));
      EXPECT_EQ(v.GetAttr("size"), Value::Int(c.want_size));
      // Checked only beside an object, because the service leaves private data out when the new
      // state is null.
      EXPECT_EQ(resp.private_(), "priv");
    }
  }
}

// A result's warnings reach the host beside the outcome, in the order they
// were added, a create's before those of the read it ends with; a failure's
// detail becomes the error's detail.
TEST_F(ProviderServiceTest, ResultsCarryWarningsAndDetails) {
  Configure();
  struct Case {
    const char* name;
    std::function<CallbackResult(ResourceData&)> create;
    // Holds the severity and one joined text for each expected diagnostic, in order.
    std::vector<std::pair<tfplugin5::Diagnostic::Severity, std::string>> want;  // summary: detail
    bool want_stored;
  };
  const auto kWarn = tfplugin5::Diagnostic::WARNING;
  const auto kError = tfplugin5::Diagnostic::ERROR;
  const Case cases[] = {
      {"success with warnings",
       [](ResourceData& d) {
         d.SetId("thing-alpha");
         // A result carries its own warnings. Then joins a second result to it, which is how a
         // create ends with a read while both warnings are kept in sequence.
         CallbackResult waited = Ok().Warn("Gave up waiting", "after 2 minutes");
         CallbackResult read = Ok().Warn("Could not check", "503");
         return std::move(waited).Then(std::move(read));
       },
       {{kWarn, "Gave up waiting: after 2 minutes"}, {kWarn, "Could not check: 503"}},
       true},
      {"failure after a warning",
       [](ResourceData& d) {
         d.SetId("thing-alpha");
         // The warning is not lost in the failure that follows it, and the id set just before
         // keeps the object in the state.
         return Ok().Warn("Gave up waiting").Then(Fail("Failed to read thing", "cut off"));
       },
       {{kWarn, "Gave up waiting: "}, {kError, "Failed to read thing: cut off"}},
       true},
      {"failure with a detail",
       [](ResourceData&) { return Fail("Failed to create thing", "answered 500: no room"); },
       {{kError, "Failed to create thing: answered 500: no room"}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_->create = c.create;
    auto resp = Apply(Value::Null(ThingType()), Thing({{"id", Value::Unknown(Type::String())},
                                                       {"name", Value::String("alpha")},
                                                       {"note", Value::Unknown(Type::String())}}));
    // Comparing the whole list checks number, order and severity together. A diagnostic without a
    // detail ends in a colon and a space.
    std::vector<std::pair<tfplugin5::Diagnostic::Severity, std::string>> got;
    for (const auto& d : resp.diagnostics()) {
      got.emplace_back(d.severity(), d.summary() + ": " + d.detail());
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(!Decoded(resp.new_state()).IsNull(), c.want_stored);
  }
  script_->create = nullptr;
}

// A create or update sees the planned private data and may replace it; what
// it leaves is stored with the new state.
TEST_F(ProviderServiceTest, ApplyStoresThePrivateDataTheCallbackLeaves) {
  Configure();
  script_->create = [](ResourceData& d) {
    // This is the planned_private that the Apply helper sends.
    EXPECT_EQ(d.Private(), "priv");
    d.SetId("thing-alpha");
    d.SetPrivate("still-forming");
    return Ok();
  };
  auto resp = Apply(Value::Null(ThingType()), Thing({{"id", Value::Unknown(Type::String())},
                                                     {"name", Value::String("alpha")},
                                                     {"note", Value::Unknown(Type::String())}}));
  EXPECT_EQ(resp.diagnostics_size(), 0);
  // The callback's text replaces "priv", which would be returned had it set nothing.
  EXPECT_EQ(resp.private_(), "still-forming");
  script_->create = nullptr;
}

TEST_F(ProviderServiceTest, ReadResource) {
  Configure();
  // One read: what the callback does and which state, bytes, error and private data must come
  // back.
  struct Case {
    const char* name;
    std::function<CallbackResult(ResourceData&)> read;
    bool want_null;
    bool want_same_bytes;
    std::string want_error;
    // Applies to the cases that leave this member out, where the private data sent in must come
    // back.
    std::string want_private = "stored-private";
  };
  const Case cases[] = {
      {"exists", [](ResourceData&) { return Ok(); }, false, true, ""},
      {"replaces the private data",
       [](ResourceData& d) {
         EXPECT_EQ(d.Private(), "stored-private");
         d.SetPrivate("refreshed-private");
         return Ok();
       },
       false, true, "", "refreshed-private"},
      {"error keeps the private data",
       [](ResourceData& d) {
         // The read sets new private data and then fails, so the change is dropped and the stored
         // data returned.
         d.SetPrivate("refreshed-private");
         return Fail("Failed to read thing");
       },
       false, true, "Failed to read thing"},
      {"gone",
       [](ResourceData& d) {
         // Without an error, a cleared id gives a null state, which tells the host that the object
         // is gone.
         d.SetId("");
         return Ok();
       },
       true, false, ""},
      {"error keeps the state",
       [](ResourceData& d) {
         // With an error, the same cleared id changes nothing: a read that failed must not look
         // like a deletion.
         d.SetId("");
         return Fail("Failed to read thing");
       },
       false, true, "Failed to read thing"},
      {"writes",
       [](ResourceData& d) {
         // The stored note is "made", so this makes the state differ and the service has to encode
         // the new one.
         d.Set("note", Value::String("refreshed"));
         return Ok();
       },
       false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script_->read = c.read;
    tfplugin5::ReadResource::Request req;
    req.set_type_name("test_thing");
    *req.mutable_current_state() = DV(Stored());
    req.set_private_("stored-private");
    tfplugin5::ReadResource::Response resp;
    ASSERT_TRUE(service_.ReadResource(nullptr, &req, &resp).ok());
    if (c.want_error.empty()) {
      EXPECT_EQ(resp.diagnostics_size(), 0);
    } else {
      ExpectOneError(resp.diagnostics(), c.want_error);
    }
    EXPECT_EQ(resp.private_(), c.want_private);
    EXPECT_EQ(Decoded(resp.new_state()).IsNull(), c.want_null);
    // The request came from the same encoder that the service uses, so this tells a changed value
    // from an unchanged one. That the received bytes themselves are echoed is shown by the plan
    // test with its wider number.
    EXPECT_EQ(resp.new_state().msgpack() == req.current_state().msgpack(), c.want_same_bytes);
  }
}

TEST_F(ProviderServiceTest, UpgradeResourceStateConvertsJsonToTheCurrentSchema) {
  tfplugin5::UpgradeResourceState::Request req;
  req.set_type_name("test_thing");
  // The size exceeds the int64 maximum of 9223372036854775807 and has more digits than a double
  // can hold, so a detour through either would change it. The member "gone" is not in the schema
  // and must not make the upgrade fail.
  req.mutable_raw_state()->set_json(
      R"({"id":"thing-alpha","name":"alpha","size":12345678901234567890,"gone":true})");
  tfplugin5::UpgradeResourceState::Response resp;
  ASSERT_TRUE(service_.UpgradeResourceState(nullptr, &req, &resp).ok());  // works unconfigured
  EXPECT_EQ(resp.diagnostics_size(), 0);
  Value v = Decoded(resp.upgraded_state());
  EXPECT_EQ(v.GetAttr("name"), Value::String("alpha"));
  EXPECT_EQ(v.GetAttr("size"), Value::Num(*Number::Parse("12345678901234567890")));
  EXPECT_EQ(v.GetAttr("rule"), Rules({}));  // absent block: empty, not null
  // extra is a block set as well, but one that only the provider fills. It therefore counts as an
  // attribute, and an absent one is null, not empty.
  EXPECT_TRUE(v.GetAttr("extra").IsNull());
  EXPECT_TRUE(v.GetAttr("note").IsNull());

  // Only the flat map is filled; with JSON beside it, the service would read the JSON instead.
  tfplugin5::UpgradeResourceState::Request flat;
  flat.set_type_name("test_thing");
  (*flat.mutable_raw_state()->mutable_flatmap())["id"] = "thing-alpha";
  tfplugin5::UpgradeResourceState::Response flat_resp;
  ASSERT_TRUE(service_.UpgradeResourceState(nullptr, &flat, &flat_resp).ok());
  ExpectOneError(flat_resp.diagnostics(), "Unsupported state format");
}

TEST_F(ProviderServiceTest, UnknownTypesAndUnofferedFeaturesAreDiagnostics) {
  const std::string unknown = "Unsupported resource type \"test_nope\"";
  {
    // The request has no config at all. The empty field decodes as null, and validating a null
    // configuration finds nothing, not even the missing name.
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name("test_thing");
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());
    EXPECT_EQ(resp.diagnostics_size(), 0);
    req.set_type_name("test_nope");
    // The service appends to the response it is given, so the message must be emptied before it is
    // used again.
    resp.Clear();
    ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), unknown);
  }
  {
    // The provider defines no data sources, so any name is unknown to it. The same holds for the
    // read below.
    tfplugin5::ValidateDataSourceConfig::Request req;
    req.set_type_name("test_view");
    tfplugin5::ValidateDataSourceConfig::Response resp;
    ASSERT_TRUE(service_.ValidateDataSourceConfig(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), "Unsupported data source \"test_view\"");
  }
  {
    tfplugin5::ReadDataSource::Request req;
    req.set_type_name("test_view");
    tfplugin5::ReadDataSource::Response resp;
    ASSERT_TRUE(service_.ReadDataSource(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), "Unsupported data source \"test_view\"");
  }
  {
    // The type itself is known here; what is missing is its import function. The answer must then
    // have no imported entry, only the error.
    tfplugin5::ImportResourceState::Request req;
    req.set_type_name("test_thing");
    req.set_id("thing-alpha");
    tfplugin5::ImportResourceState::Response resp;
    ASSERT_TRUE(service_.ImportResourceState(nullptr, &req, &resp).ok());
    EXPECT_EQ(resp.imported_resources_size(), 0);
    ExpectOneError(resp.diagnostics(), "resource test_thing doesn't support import");
  }
  {
    // The type is looked up before any value is decoded, so in this and the following blocks a
    // request with only a type name is enough.
    tfplugin5::PlanResourceChange::Request req;
    req.set_type_name("test_nope");
    tfplugin5::PlanResourceChange::Response resp;
    ASSERT_TRUE(service_.PlanResourceChange(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), unknown);
  }
  {
    tfplugin5::ApplyResourceChange::Request req;
    req.set_type_name("test_nope");
    tfplugin5::ApplyResourceChange::Response resp;
    ASSERT_TRUE(service_.ApplyResourceChange(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), unknown);
  }
  {
    tfplugin5::ReadResource::Request req;
    req.set_type_name("test_nope");
    tfplugin5::ReadResource::Response resp;
    ASSERT_TRUE(service_.ReadResource(nullptr, &req, &resp).ok());
    ExpectOneError(resp.diagnostics(), unknown);
  }
}

// The string fields of `m` and of every message inside it that are not
// valid UTF-8, by field name; the host refuses an answer that has one.
void CollectInvalidUtf8(const google::protobuf::Message& m, std::vector<std::string>* bad) {
  // Works by reflection, so a string field that joins an answer later is covered without a change
  // here.
  const auto* refl = m.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  // Lists only the fields that are set; an unset string is empty and needs no check.
  refl->ListFields(m, &fields);
  for (const auto* f : fields) {
    const int n = f->is_repeated() ? refl->FieldSize(m, f) : 1;
    for (int i = 0; i < n; ++i) {
      // Goes by the declared type and not the C++ type, which strings share with bytes fields.
      // Those, such as the msgpack state, may hold anything.
      if (f->type() == google::protobuf::FieldDescriptor::TYPE_STRING) {
        const std::string s =
            f->is_repeated() ? refl->GetRepeatedString(m, f, i) : refl->GetString(m, f);
        // ValidUtf8 returns valid text unchanged, so a difference means at least one bad byte.
        if (ValidUtf8(s) != s) bad->push_back(f->full_name());
      } else if (f->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) {
        // Reflection shows a map as a list of entry messages, so the keys and values of maps are
        // visited too.
        CollectInvalidUtf8(
            f->is_repeated() ? refl->GetRepeatedMessage(m, f, i) : refl->GetMessage(m, f), bad);
      }
    }
  }
}

// Texts from the cluster (an ISO-8859-1 error page, stray bytes) reach the
// host as valid UTF-8 with U+FFFD in place of each bad byte, in every RPC
// that answers with them; the object a create made stays in the new state,
// and text that is valid already passes unchanged.
TEST_F(ProviderServiceTest, EveryTextToTheHostIsValidUtf8) {
  Configure();
  // The literal is split because a hex escape takes in all hex digits that follow it: without the
  // break, the first letter of "essayez" would become part of the last escape.
  const std::string page =
      "cluster busy \x9b\xff, r\xe9"
      "essayez";
  // Three bad bytes give three replacement characters of three bytes each, also where two bad
  // bytes stand side by side.
  const std::string repaired =
      "cluster busy \xef\xbf\xbd\xef\xbf\xbd, r\xef\xbf\xbd"
      "essayez";
  script_->create = [&](ResourceData& d) {
    // The id is valid and must pass unchanged, while note, summary and detail are not. One call
    // thus covers both the state and the diagnostics of an answer.
    d.SetId("thing-caf\xc3\xa9");
    d.Set("note", Value::String(page));
    return Fail("Failed to read thing \xe9", page);
  };
  script_->read = [&](ResourceData&) { return Ok().Warn("Could not check thing", page); };
  script_->validate = [&](const Value&, Diagnostics& diags) {
    // Puts a bad byte into the key of a path, the part of a diagnostic that is neither summary nor
    // detail.
    diags.push_back(Warning("Odd label", page, AttributePath("labels").MapKey("k\xff")));
  };
  const Value planned = Thing({{"id", Value::Unknown(Type::String())},
                               {"name", Value::String("caf\xc3\xa9")},
                               {"note", Value::Unknown(Type::String())}});

  auto apply = Apply(Value::Null(ThingType()), planned);
  tfplugin5::ReadResource::Request read_req;
  read_req.set_type_name("test_thing");
  *read_req.mutable_current_state() = DV(Stored());
  tfplugin5::ReadResource::Response read;
  ASSERT_TRUE(service_.ReadResource(nullptr, &read_req, &read).ok());
  tfplugin5::ValidateResourceTypeConfig::Request validate_req;
  validate_req.set_type_name("test_thing");
  *validate_req.mutable_config() = DV(Thing({{"name", Value::String("caf\xc3\xa9")}}));
  tfplugin5::ValidateResourceTypeConfig::Response validate;
  ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &validate_req, &validate).ok());
  // A thrown text takes another way to the host than a returned failure, so it gets an answer of
  // its own to check.
  script_->create = [&](ResourceData&) -> CallbackResult { throw std::runtime_error(page); };
  auto thrown = Apply(Value::Null(ThingType()), planned);

  // Pointers to the common base class let one loop walk answers of different types.
  const google::protobuf::Message* answers[] = {&apply, &read, &validate, &thrown};
  for (const auto* m : answers) {
    SCOPED_TRACE(m->GetTypeName());
    std::vector<std::string> bad;
    CollectInvalidUtf8(*m, &bad);
    EXPECT_THAT(bad, IsEmpty());
  }
  ASSERT_EQ(apply.diagnostics_size(), 1);
  EXPECT_EQ(apply.diagnostics(0).summary(), "Failed to read thing \xef\xbf\xbd");
  EXPECT_EQ(apply.diagnostics(0).detail(), repaired);
  // The state travels in a bytes field that CollectInvalidUtf8 skips, so the text inside it is
  // decoded and checked here.
  const Value stored = Decoded(apply.new_state());
  EXPECT_EQ(stored.GetAttr("id").AsString(), "thing-caf\xc3\xa9");
  EXPECT_EQ(stored.GetAttr("name").AsString(), "caf\xc3\xa9");
  EXPECT_EQ(stored.GetAttr("note").AsString(), repaired);
  ASSERT_EQ(read.diagnostics_size(), 1);
  EXPECT_EQ(read.diagnostics(0).detail(), repaired);
  ASSERT_EQ(validate.diagnostics_size(), 1);
  // Step 0 is the attribute "labels", and step 1 is the key with its one bad byte replaced.
  EXPECT_EQ(validate.diagnostics(0).attribute().steps(1).element_key_string(), "k\xef\xbf\xbd");
  ASSERT_EQ(thrown.diagnostics_size(), 1);
  EXPECT_EQ(thrown.diagnostics(0).detail(), repaired);
  script_->create = nullptr;
  script_->read = nullptr;
  script_->validate = nullptr;
}

TEST_F(ProviderServiceTest, MalformedValuesAreDiagnostics) {
  tfplugin5::PlanResourceChange::Request req;
  req.set_type_name("test_thing");
  // This field decodes, so the error has to name the second field. Decoding ends there, which
  // leaves a single diagnostic.
  req.mutable_prior_state()->set_msgpack(Bytes("c0"));
  req.mutable_proposed_new_state()->set_msgpack(Bytes("81 a4 6e 61 6d 65 01"));  // name: 1
  tfplugin5::PlanResourceChange::Response resp;
  ASSERT_TRUE(service_.PlanResourceChange(nullptr, &req, &resp).ok());
  ASSERT_EQ(resp.diagnostics_size(), 1);
  EXPECT_EQ(resp.diagnostics(0).severity(), tfplugin5::Diagnostic::ERROR);
  EXPECT_EQ(resp.diagnostics(0).summary(), "Invalid proposed_new_state value");
  // The decoder's text begins with the attribute inside the value, while the summary names the
  // request field.
  EXPECT_EQ(resp.diagnostics(0).detail(), "name: a string is required");
}

TEST_F(ProviderServiceTest, StopSignalsTheClock) {
  FakeClock clock;
  // Takes the place of the clock that the service reaches through GetClock, so the request to stop
  // can be observed.
  SetClockForTesting(&clock);
  tfplugin5::Stop::Request req;
  tfplugin5::Stop::Response resp;
  EXPECT_TRUE(service_.Stop(nullptr, &req, &resp).ok());
  EXPECT_TRUE(clock.Stopped());
  EXPECT_EQ(resp.error(), "");
  // The next run configures the same process again: its waits sleep again.
  Configure();
  EXPECT_FALSE(clock.Stopped());
  // clock is a local variable, so the global pointer to it must not outlive the test.
  SetClockForTesting(nullptr);
}

TEST_F(ProviderServiceTest, CallbacksRunConcurrentlyWithoutBlockingOtherCalls) {
  Configure();
  constexpr int kCalls = 12;
  // These locals are the test's own and separate from Script::mu, which the callback wrapper has
  // already released when the hook runs.
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool release = false;
  // Each create counts itself in and then waits for release. inside reaches 12 only if all the
  // calls are in their callbacks at the same time.
  script_->create = [&](ResourceData& d) {
    std::unique_lock<std::mutex> lock(mu);
    ++inside;
    cv.notify_all();
    // The wait gives up the mutex, so other creates can come in meanwhile. The limit of 20 seconds
    // turns a service that runs calls one by one into a failed test and not one that hangs.
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    d.SetId("thing-" + d.GetString("name"));
    return Ok();
  };
  // Sized before the threads start: each thread writes its own element, and nothing moves the
  // elements while they run.
  std::vector<tfplugin5::ApplyResourceChange::Response> results(kCalls);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      results[i] =
          Apply(Value::Null(ThingType()), Thing({{"id", Value::Unknown(Type::String())},
                                                 {"name", Value::String(std::to_string(i))}}));
    });
  }
  // Checked only after the joins. An ASSERT that left the test here would destroy threads that are
  // still joinable, which ends the process.
  bool all_inside;
  {
    std::unique_lock<std::mutex> lock(mu);
    all_inside = cv.wait_for(lock, std::chrono::seconds(20), [&] { return inside == kCalls; });
  }
  // While every create waits, other calls still get through.
  tfplugin5::GetProviderSchema::Request sreq;
  tfplugin5::GetProviderSchema::Response sresp;
  EXPECT_TRUE(service_.GetSchema(nullptr, &sreq, &sresp).ok());
  // A new configuration must get through as well, without waiting for the creates that began under
  // the old one.
  Configure();
  {
    // Setting the flag under the mutex means that a create which has just tested it and is about
    // to sleep cannot miss the notification.
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& t : threads) t.join();
  EXPECT_TRUE(all_inside);
  // Checks that parallel calls did not mix: call 3 must have made "thing-3" from its own name.
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(Decoded(results[i].new_state()).GetAttr("id"),
              Value::String("thing-" + std::to_string(i)));
  }
}

TEST_F(ProviderServiceTest, IntegerAttributesMustBeWholeNumbersInRange) {
  // The middle of each expected detail, between the subject of the place and the ending given by
  // the case.
  const std::string allowed =
      " takes a whole number from -9223372036854775808 to 9223372036854775807; ";
  // Parses decimal text, which allows numbers that neither an int64 nor a double could hold
  // exactly.
  auto num = [](const char* text) { return Value::Num(*Number::Parse(text)); };
  struct Case {
    const char* name;
    Value value;
    std::string want_summary;  // empty: accepted
    // A number is quoted with its exact value. The double nearest to 1e30 is
    // 1000000000000000019884624838656, so it reads differently from the parsed 1e30. 1e400 would
    // take 401 digits, so its length is given instead.
    std::string want_given;    // the end of the detail
  };
  // The accepted range is that of int64: -9223372036854775808 passes, and 9223372036854775808, one
  // above the maximum, does not. 2.0 is accepted because its value is whole however it was
  // written, and an unknown number cannot be judged yet.
  const Case cases[] = {
      {"2", Value::Int(2), "", ""},
      {"2.0", num("2.0"), "", ""},
      {"-1", Value::Int(-1), "", ""},
      {"lowest int64", num("-9223372036854775808"), "", ""},
      {"unknown", Value::Unknown(Type::Number()), "", ""},
      {"2.5", num("2.5"), "Whole number required", "2.5 is not a whole number."},
      {"-0.001", num("-0.001"), "Whole number required", "-0.001 is not a whole number."},
      {"2^63", num("9223372036854775808"), "Number out of range",
       "9223372036854775808 is outside that range."},
      {"1e30", num("1e30"), "Number out of range",
       "1000000000000000000000000000000 is outside that range."},
      {"1e30 as a float64", Value::Num(*Number::FromDouble(1e30)), "Number out of range",
       "1000000000000000019884624838656 is outside that range."},
      {"1e400", num("1e400"), "Number out of range",
       "a number of 401 characters is outside that range."},
      {"1/0", Value::Num(Number::Infinity(false)), "Number out of range",
       "+Inf is outside that range."},
      {"-1/0", Value::Num(Number::Infinity(true)), "Number out of range",
       "-Inf is outside that range."},
  };
  // The same value at the top level and inside a set of blocks, whose
  // elements have no address: that path ends at the block.
  struct Place {
    // Where the number is put: how to build a configuration around it, and how the detail names
    // the attribute there.
    const char* name;
    std::function<Value(const Value&)> config;
    std::string subject;
  };
  const Place places[] = {
      {"top level",
       [&](const Value& v) {
         return Thing({{"name", Value::String("a")}, {"size", v}});
       },
       "The attribute \"size\""},
      {"nested block",
       [&](const Value& v) {
         // The valid port 80 stands beside the tested one, so the check has to look at more than
         // one element of the set.
         Value rules =
             Value::Set(Type::Object({{"port", Type::Number()}}),
                        {Value::Object({{"port", Value::Int(80)}}), Value::Object({{"port", v}})});
         return Thing({{"name", Value::String("a")}, {"rule", rules}});
       },
       "The attribute \"port\" of a \"rule\" block"},
  };
  for (const Place& p : places) {
    for (const Case& c : cases) {
      // Names both the place and the case, since every case runs once in each place.
      SCOPED_TRACE(absl::StrCat(p.name, ": ", c.name));
      tfplugin5::ValidateResourceTypeConfig::Request req;
      req.set_type_name("test_thing");
      *req.mutable_config() = DV(p.config(c.value));
      tfplugin5::ValidateResourceTypeConfig::Response resp;
      ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());
      if (c.want_summary.empty()) {
        EXPECT_EQ(resp.diagnostics_size(), 0);
        continue;
      }
      ExpectOneError(resp.diagnostics(), c.want_summary);
      // Asked again because the ASSERT inside ExpectOneError leaves only that helper, and the next
      // line indexes the list.
      ASSERT_EQ(resp.diagnostics_size(), 1);
      const auto& d = resp.diagnostics(0);
      // For a set the path cannot say which attribute is meant, so the text has to name port.
      EXPECT_EQ(d.detail(), p.subject + allowed + c.want_given);
      ASSERT_EQ(d.attribute().steps_size(), 1);
      EXPECT_EQ(d.attribute().steps(0).attribute_name(),
                std::string(p.name) == "top level" ? "size" : "rule");
    }
  }
}

TEST_F(ProviderServiceTest, ValidatorDiagnosticsReachTheWireWithTheirPaths) {
  // Covers each kind of path step and the empty path. labels and ports are not in the schema,
  // which shows that paths are passed on as given and not looked up.
  script_->validate = [](const Value&, Diagnostics& diags) {
    diags.push_back(Warning("Odd name", "", "name"));
    diags.push_back(Error("Bad label", "", AttributePath("labels").MapKey("env")));
    diags.push_back(Error("Bad port", "", AttributePath("ports").Index(2).Attr("number")));
    diags.push_back(Error("Whole configuration"));
  };
  tfplugin5::ValidateResourceTypeConfig::Request req;
  req.set_type_name("test_thing");
  *req.mutable_config() =
      DV(Thing({{"name", Value::String("a")}, {"size", Value::Num(*Number::Parse("0.5"))}}));
  tfplugin5::ValidateResourceTypeConfig::Response resp;
  ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());

  // Each step as "name", "[\"key\"]" or "[index]".
  auto steps = [](const tfplugin5::Diagnostic& d) {
    std::vector<std::string> out;
    for (const auto& s : d.attribute().steps()) {
      switch (s.selector_case()) {
        case tfplugin5::AttributePath::Step::kAttributeName:
          out.push_back(s.attribute_name());
          break;
        case tfplugin5::AttributePath::Step::kElementKeyString:
          out.push_back("[\"" + s.element_key_string() + "\"]");
          break;
        case tfplugin5::AttributePath::Step::kElementKeyInt:
          out.push_back(absl::StrCat("[", s.element_key_int(), "]"));
          break;
        // Reached when a step has no selector set. The question mark then makes the comparison
        // fail.
        default:
          out.push_back("?");
      }
    }
    return out;
  };
  using V = std::vector<std::string>;
  // The four diagnostics pushed above and one from the whole-number check, which size 0.5 fails.
  ASSERT_EQ(resp.diagnostics_size(), 5);
  // The framework's own check comes first.
  EXPECT_EQ(resp.diagnostics(0).summary(), "Whole number required");
  EXPECT_EQ(steps(resp.diagnostics(0)), V{"size"});
  EXPECT_EQ(resp.diagnostics(1).severity(), tfplugin5::Diagnostic::WARNING);
  EXPECT_EQ(steps(resp.diagnostics(1)), V{"name"});
  // The outer parentheses keep the preprocessor from splitting the braced list at its comma.
  EXPECT_EQ(steps(resp.diagnostics(2)), (V{"labels", "[\"env\"]"}));
  EXPECT_EQ(steps(resp.diagnostics(3)), (V{"ports", "[2]", "number"}));
  // A diagnostic without a path must leave the field unset, not present with no steps.
  EXPECT_FALSE(resp.diagnostics(4).has_attribute());
}

TEST_F(ProviderServiceTest, IntegersUnknownAtPlanAreCheckedBeforeAnyCallback) {
  Configure();
  // Stands for a value that was unknown when planned and turns out wrong at apply, after
  // validation and plan had nothing to judge.
  const Value half = Value::Num(*Number::Parse("2.5"));
  const Value huge = Value::Num(*Number::Parse("1e30"));

  auto created = Apply(Value::Null(ThingType()), Thing({{"id", Value::Unknown(Type::String())},
                                                        {"name", Value::String("alpha")},
                                                        {"size", half}}));
  ExpectOneError(created.diagnostics(), "Whole number required");
  ASSERT_EQ(created.diagnostics_size(), 1);
  EXPECT_EQ(created.diagnostics(0).attribute().steps(0).attribute_name(), "size");
  // The create was refused, so there is no object to store.
  EXPECT_TRUE(Decoded(created.new_state()).IsNull());

  Value rules =
      Value::Set(Type::Object({{"port", Type::Number()}}), {Value::Object({{"port", huge}})});
  // The bad number is inside a block this time, and the path of the error ends at that block.
  auto updated = Apply(Stored(), Stored().WithAttr("rule", rules));
  ExpectOneError(updated.diagnostics(), "Number out of range");
  ASSERT_EQ(updated.diagnostics_size(), 1);
  EXPECT_EQ(updated.diagnostics(0).attribute().steps(0).attribute_name(), "rule");
  // A refused update hands back the stored state and not the planned one, because nothing was
  // changed.
  EXPECT_EQ(Decoded(updated.new_state()), Stored());
  std::lock_guard<std::mutex> lock(script_->mu);
  // The errors alone would not show this: a callback that ran before the check would already have
  // changed something.
  EXPECT_EQ(script_->callbacks, 0);
}

TEST_F(ProviderServiceTest, ProviderBlockIntegersAreChecked) {
  const Value half = Value::Num(*Number::Parse("2.5"));
  // One value that must be refused and two that must pass: an unknown number can still turn out
  // whole, and 3 is whole.
  for (const Value& retries : {half, Value::Unknown(Type::Number()), Value::Int(3)}) {
    SCOPED_TRACE(retries.IsKnown() ? retries.AsNumber().ToString() : "unknown");
    tfplugin5::PrepareProviderConfig::Request req;
    *req.mutable_config() =
        DV(Value::ObjectOf(ProviderType(), {{"retries", retries}}), ProviderType());
    tfplugin5::PrepareProviderConfig::Response resp;
    ASSERT_TRUE(service_.PrepareProviderConfig(nullptr, &req, &resp).ok());
    // Holds for the refused value too: the service echoes the config whatever the validation
    // found.
    EXPECT_EQ(resp.prepared_config().msgpack(), req.config().msgpack());
    // Only this value is expected to fail, and the path must point at the attribute in the
    // provider block.
    if (retries == half) {
      ExpectOneError(resp.diagnostics(), "Whole number required");
      ASSERT_EQ(resp.diagnostics_size(), 1);
      EXPECT_EQ(resp.diagnostics(0).attribute().steps(0).attribute_name(), "retries");
    } else {
      EXPECT_EQ(resp.diagnostics_size(), 0);
    }
  }

  // Known only when the host configures the provider.
  tfplugin5::Configure::Request req;
  *req.mutable_config() = DV(Value::ObjectOf(ProviderType(), {{"retries", half}}), ProviderType());
  // Called directly because the Configure helper demands an answer without diagnostics.
  tfplugin5::Configure::Response resp;
  ASSERT_TRUE(service_.Configure(nullptr, &req, &resp).ok());
  ExpectOneError(resp.diagnostics(), "Whole number required");
  std::lock_guard<std::mutex> lock(script_->mu);
  // The error must keep the configure callback from running, and only that callback adds to the
  // list.
  EXPECT_THAT(script_->configs, IsEmpty());
}

// The configuration's checks are heard once per command on every host line:
// the plan never repeats what the host's validation right before it says,
// and apply says it all again only to a host before 0.15, which shows neither
// its validations after the first one nor what a plan returns.
TEST_F(ProviderServiceTest, ApplyRepeatsTheChecksOnlyForHostsThatDropPlanWarnings) {
  script_->validate = [](const Value& config, Diagnostics& diags) {
    // Fires for the size 3 used below, and stays silent when the size is null or unknown.
    if (config.GetAttr("size").IsKnown() && !config.GetAttr("size").IsNull())
      diags.push_back(Warning("Odd size", "", "size"));
  };
  const Value config = Thing({{"name", Value::String("alpha")}, {"size", Value::Int(3)}});
  struct Case {
    const char* version;
    int want_at_apply;
  };
  // The boundary lies between 0.14.11 and 0.15.0. A host that sends no version is treated like a
  // recent one, so the warning is not repeated.
  const Case cases[] = {{"0.13.7", 1}, {"0.14.11", 1}, {"0.15.0", 0},
                        {"1.5.7", 0},  {"1.11.4", 0},  {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The service learns the host's version only here, so each case configures again.
    Configure({}, c.version);
    tfplugin5::PlanResourceChange::Request req;
    req.set_type_name("test_thing");
    *req.mutable_prior_state() = DV(Value::Null(ThingType()));
    *req.mutable_proposed_new_state() = DV(config);
    *req.mutable_config() = DV(config);
    tfplugin5::PlanResourceChange::Response planned;
    ASSERT_TRUE(service_.PlanResourceChange(nullptr, &req, &planned).ok());
    // The plan must say nothing for any version, although the hook would warn about this
    // configuration.
    EXPECT_EQ(planned.diagnostics_size(), 0);
    // The planned state is passed on as a host would do it. The configuration goes separately,
    // since the checks are about it.
    auto applied = Apply(Value::Null(ThingType()), Decoded(planned.planned_state()), config);
    int heard = 0;
    for (const auto& d : applied.diagnostics()) {
      EXPECT_EQ(d.severity(), tfplugin5::Diagnostic::WARNING) << d.summary();
      // Adds 1 for each matching warning, so one that was given twice would fail the comparison as
      // well.
      heard += d.summary() == "Odd size" && d.attribute().steps(0).attribute_name() == "size";
    }
    EXPECT_EQ(heard, c.want_at_apply);
    // Warnings must not stand in the way of the create.
    EXPECT_FALSE(Decoded(applied.new_state()).IsNull());
  }
  script_->validate = nullptr;
}

// What only the provider sets (the identifier, a computed attribute) cannot
// be set by a configuration: the host leaves that check to the provider.
TEST_F(ProviderServiceTest, AttributesOnlyTheProviderSetsAreRefusedInAConfiguration) {
  // The id is refused although the schema in TestProvider never names it. note is refused even
  // while its value is unknown, because giving it at all is the fault.
  tfplugin5::ValidateResourceTypeConfig::Request req;
  req.set_type_name("test_thing");
  *req.mutable_config() = DV(Thing({{"id", Value::String("1")},
                                    {"name", Value::String("alpha")},
                                    {"note", Value::Unknown(Type::String())}}));
  tfplugin5::ValidateResourceTypeConfig::Response resp;
  ASSERT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());
  std::vector<std::string> got;
  for (const auto& d : resp.diagnostics()) {
    EXPECT_EQ(d.severity(), tfplugin5::Diagnostic::ERROR);
    // Takes the name from the path and the text from the summary, so both must point at the same
    // attribute.
    got.push_back(d.attribute().steps(0).attribute_name() + ": " + d.summary());
  }
  // The order is fixed too: id comes before note.
  EXPECT_THAT(got, ElementsAre("id: id cannot be set", "note: note cannot be set"));
}

// A write-only value reaches the callback from the configuration and goes
// nowhere else: it is planned and stored as null, and a host that does not
// say it can take write-only values is refused a configuration that sets one.
TEST_F(ProviderServiceTest, WriteOnlyValuesStayOutOfPlansAndStates) {
  tfplugin5::GetProviderSchema::Request schema_req;
  tfplugin5::GetProviderSchema::Response schema;
  ASSERT_TRUE(service_.GetSchema(nullptr, &schema_req, &schema).ok());
  std::map<std::string, tfplugin5::Schema::Attribute> attrs;
  for (const auto& a : schema.resource_schemas().at("test_thing").block().attributes())
    attrs[a.name()] = a;
  // The flag must reach the host, which relies on it to keep the value out of its own files. The
  // ordinary secret must not have it.
  EXPECT_TRUE(attrs["secret_wo"].write_only() && attrs["secret_wo"].optional() &&
              !attrs["secret_wo"].computed());
  EXPECT_FALSE(attrs["secret"].write_only());

  const Value secret = Value::String("wo-s3cret");
  const Value config = Thing({{"name", Value::String("alpha")}, {"secret_wo", secret}});
  // Validates a configuration as a host with or without the capability. When not allowed, the
  // message is left out altogether, as by a host that does not know it.
  auto validate = [&](const Value& v, bool allowed) {
    tfplugin5::ValidateResourceTypeConfig::Request req;
    req.set_type_name("test_thing");
    *req.mutable_config() = DV(v);
    if (allowed) req.mutable_client_capabilities()->set_write_only_attributes_allowed(true);
    tfplugin5::ValidateResourceTypeConfig::Response resp;
    EXPECT_TRUE(service_.ValidateResourceTypeConfig(nullptr, &req, &resp).ok());
    return resp;
  };
  EXPECT_EQ(validate(config, true).diagnostics_size(), 0);
  auto refused = validate(config, false);
  ExpectOneError(refused.diagnostics(), "secret_wo needs Terraform 1.11 or later");
  EXPECT_EQ(refused.diagnostics(0).attribute().steps(0).attribute_name(), "secret_wo");
  // The refusal must offer the ordinary attribute as a way out, and must not quote the value it
  // refuses.
  EXPECT_THAT(refused.diagnostics(0).detail(), HasSubstr("give the value as secret"));
  EXPECT_THAT(refused.diagnostics(0).detail(), Not(HasSubstr("wo-s3cret")));
  // Unknown while validating: judged once it is known.
  EXPECT_EQ(validate(config.WithAttr("secret_wo", Value::Unknown(Type::String())), false)
                .diagnostics_size(),
            0);
  // The capability is granted here, so the conflict between the two attributes is the only thing
  // left to report.
  ExpectOneError(validate(config.WithAttr("secret", Value::String("s")), true).diagnostics(),
                 "Conflicting secret and secret_wo");

  Configure();
  // Plans a create of the same configuration, with the capability given or left out as in
  // validate.
  auto plan = [&](bool allowed) {
    tfplugin5::PlanResourceChange::Request req;
    req.set_type_name("test_thing");
    *req.mutable_prior_state() = DV(Value::Null(ThingType()));
    *req.mutable_proposed_new_state() = DV(config);
    *req.mutable_config() = DV(config);
    if (allowed) req.mutable_client_capabilities()->set_write_only_attributes_allowed(true);
    tfplugin5::PlanResourceChange::Response resp;
    EXPECT_TRUE(service_.PlanResourceChange(nullptr, &req, &resp).ok());
    return resp;
  };
  // The plan judges this on its own and does not rely on an earlier validation.
  ExpectOneError(plan(false).diagnostics(), "secret_wo needs Terraform 1.11 or later");
  auto planned = plan(true);
  ASSERT_EQ(planned.diagnostics_size(), 0);
  const Value planned_state = Decoded(planned.planned_state());
  // The configuration and the proposed state both hold the value, so the plan has to have removed
  // it.
  EXPECT_TRUE(planned_state.GetAttr("secret_wo").IsNull());

  std::string seen;
  script_->create = [&](ResourceData& d) {
    // The planned state holds null here, so the text can only come from the configuration passed
    // to apply.
    seen = d.GetString("secret_wo");
    d.SetId("thing-alpha");
    // A callback that writes the value back must not get it into the stored state; the check on
    // the new state below expects null.
    d.Set("secret_wo", Value::String("written back"));
    return Ok();
  };
  auto applied = Apply(Value::Null(ThingType()), planned_state, config);
  EXPECT_EQ(applied.diagnostics_size(), 0);
  EXPECT_EQ(seen, "wo-s3cret");
  const Value stored = Decoded(applied.new_state());
  EXPECT_EQ(stored.GetAttr("id"), Value::String("thing-alpha"));
  EXPECT_TRUE(stored.GetAttr("secret_wo").IsNull());

  // A host known to predate write-only values, whose validation and plan
  // could not judge a value known only now.
  Configure({}, "1.10.5");
  // Emptied so that the check at the end can tell whether the callback ran again.
  seen.clear();
  // The request is the same as the successful one above; only the version given to Configure
  // differs.
  ExpectOneError(Apply(Value::Null(ThingType()), planned_state, config).diagnostics(),
                 "secret_wo needs Terraform 1.11 or later");
  // Had the create callback run, it would have filled this in, so the refusal came before it.
  EXPECT_EQ(seen, "");
  script_->create = nullptr;
}

// The provider's own check of its block sees the block as the host sent it:
// at validation without judging what the environment would fill in, at
// Configure before the configure callback, whose run an error prevents.
TEST_F(ProviderServiceTest, ProviderValidatorJudgesTheBlockBeforeConfigure) {
  // What the validator was shown in one call. The defaulted comparison lets the whole history be
  // checked in one statement.
  struct Call {
    bool configuring;
    bool endpoint_known;
    std::optional<std::string> env;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  script_->validate_provider = [&](const Value& config, bool configuring, const EnvLookup& env,
                                   Diagnostics& diags) {
    const Value endpoint = config.GetAttr("endpoint");
    calls.push_back({configuring, endpoint.IsKnown(), env("TEST_ENDPOINT")});
    // Judges the endpoint only when it is known and not null, so the unknown one in the first two
    // calls passes.
    if (endpoint.IsKnown() && !endpoint.IsNull() && endpoint.AsString() == "bad")
      diags.push_back(Error("Invalid endpoint", "", "endpoint"));
  };
  env_["TEST_ENDPOINT"] = "10.0.0.9";
  const Value unknown =
      Value::ObjectOf(ProviderType(), {{"endpoint", Value::Unknown(Type::String())}});
  tfplugin5::PrepareProviderConfig::Request prepare;
  *prepare.mutable_config() = DV(unknown, ProviderType());
  tfplugin5::PrepareProviderConfig::Response prepared;
  ASSERT_TRUE(service_.PrepareProviderConfig(nullptr, &prepare, &prepared).ok());
  EXPECT_EQ(prepared.diagnostics_size(), 0);

  Configure({{"endpoint", Value::Unknown(Type::String())}});
  tfplugin5::Configure::Request bad;
  *bad.mutable_config() =
      DV(Value::ObjectOf(ProviderType(), {{"endpoint", Value::String("bad")}}), ProviderType());
  tfplugin5::Configure::Response refused;
  // Called directly because the helper would fail on the diagnostic that is expected here.
  ASSERT_TRUE(service_.Configure(nullptr, &bad, &refused).ok());
  ExpectOneError(refused.diagnostics(), "Invalid endpoint");
  EXPECT_EQ(refused.diagnostics(0).attribute().steps(0).attribute_name(), "endpoint");

  // The calls come from PrepareProviderConfig, the successful Configure and the refused one. In
  // the second the endpoint is still unknown although the environment has a value, so the
  // validator runs before defaults are filled in.
  EXPECT_EQ(calls,
            (std::vector<Call>{
                {false, false, "10.0.0.9"}, {true, false, "10.0.0.9"}, {true, true, "10.0.0.9"}}));
  std::lock_guard<std::mutex> lock(script_->mu);
  ASSERT_EQ(script_->configs.size(), 1u);  // the refused block configured nothing
  EXPECT_EQ(script_->configs[0].endpoint, "10.0.0.9");
  script_->validate_provider = nullptr;
}

// Collects log lines for the lifetime of the object.
class LogLines {
 public:
  // Hands its own address to the logger, so the object must stay in place until the destructor
  // takes it back.
  LogLines() { SetLogSinkForTesting(&LogLines::Sink, this); }
  ~LogLines() { SetLogSinkForTesting(nullptr, nullptr); }
  std::vector<std::string> lines;

 private:
  // Static, because the logger takes a function and a context pointer; the pointer leads back to
  // the object.
  static void Sink(std::string_view line, void* ctx) {
    // Stores a copy, since the view need not stay valid after the call.
    static_cast<LogLines*>(ctx)->lines.emplace_back(line);
  }
};

TEST_F(ProviderServiceTest, TracesEveryRpcAtTraceLevelWithoutValues) {
  // Goes into each place where a host could send text: token, endpoint, the name of the thing and
  // even a type name.
  const std::string secret = "tok-s3cret-value";
  FakeClock clock;
  // The run ends with Stop, which would otherwise leave its request in the clock shared by the
  // whole process.
  ScopedClockForTesting use_clock(&clock);
  // Builds a service of its own for each environment, because the constructor decides on tracing
  // and the fixture's service was made with no variables.
  auto run = [&](std::map<std::string, std::string> env) {
    ProviderService service(TestProvider(script_),
                            [env](std::string_view name) -> std::optional<std::string> {
                              auto it = env.find(std::string(name));
                              if (it == env.end()) return std::nullopt;
                              return it->second;
                            });
    // Created after the service, so it collects the lines of the calls alone.
    LogLines log;
    tfplugin5::Configure::Request configure;
    *configure.mutable_config() =
        DV(Value::ObjectOf(ProviderType(),
                           {{"token", Value::String(secret)}, {"endpoint", Value::String(secret)}}),
           ProviderType());
    tfplugin5::Configure::Response configured;
    EXPECT_TRUE(service.Configure(nullptr, &configure, &configured).ok());
    tfplugin5::ApplyResourceChange::Request apply;
    apply.set_type_name("test_thing");
    *apply.mutable_prior_state() = DV(Value::Null(ThingType()));
    *apply.mutable_planned_state() =
        DV(Thing({{"id", Value::Unknown(Type::String())}, {"name", Value::String(secret)}}));
    tfplugin5::ApplyResourceChange::Response applied;
    EXPECT_TRUE(service.ApplyResourceChange(nullptr, &apply, &applied).ok());
    tfplugin5::ReadResource::Request read;
    // Sends the secret as a resource type. The trace must show a fixed text for it, since the name
    // is not one the provider has.
    read.set_type_name(secret);
    tfplugin5::ReadResource::Response readed;
    EXPECT_TRUE(service.ReadResource(nullptr, &read, &readed).ok());
    tfplugin5::Stop::Request stop;
    tfplugin5::Stop::Response stopped;
    EXPECT_TRUE(service.Stop(nullptr, &stop, &stopped).ok());
    // Copied out, because log and its lines are destroyed on return.
    return log.lines;
  };

  // TF_LOG_PROVIDER takes precedence over TF_LOG, and its level may be written in lower case.
  const std::vector<std::string> traced = run({{"TF_LOG", "DEBUG"}, {"TF_LOG_PROVIDER", "trace"}});
  // Matches the one decimal that the closing line prints; the time itself differs from run to run.
  const std::string took = R"(: answered in [0-9]+\.[0-9] ms)";
  EXPECT_THAT(
      traced,
      ElementsAre("[TRACE] tfplugin5 Configure: started",
                  MatchesRegex(R"(\[TRACE\] tfplugin5 Configure)" + took),
                  "[TRACE] tfplugin5 ApplyResourceChange test_thing: started",
                  MatchesRegex(R"(\[TRACE\] tfplugin5 ApplyResourceChange test_thing)" + took),
                  "[TRACE] tfplugin5 ReadResource (unsupported type): started",
                  MatchesRegex(R"(\[TRACE\] tfplugin5 ReadResource \(unsupported type\))" + took),
                  "[TRACE] tfplugin5 Stop: started",
                  MatchesRegex(R"(\[TRACE\] tfplugin5 Stop)" + took)));
  for (const auto& line : traced) EXPECT_THAT(line, Not(HasSubstr(secret)));

  // The opposite setting: TF_LOG alone would ask for tracing, but the provider's own level is
  // lower and wins.
  EXPECT_THAT(run({{"TF_LOG", "TRACE"}, {"TF_LOG_PROVIDER", "INFO"}}), IsEmpty());
}

}  // namespace
}  // namespace tfplugin
