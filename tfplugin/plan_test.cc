/*
 * Exercises PlanChange on one small resource schema, for create, update and destroy. The fixture
 * builds the values a host would send: a stored state from Prior, a configuration from Obj, and a
 * proposed state that Proposed merges from the two. Tests then check the planned values, the
 * replacement list and the unchanged flag. The environment is a map wrapped by Env, so no test
 * depends on the variables of the process that runs it.
 */
#include "tfplugin/plan.h"

#include <map>

#include "gtest/gtest.h"

namespace tfplugin {
namespace {

// The block has one attribute with a default, so a null `proto` shows whether defaults reach
// inside set elements.
Schema RuleSchema() {
  return {{"port", Attribute::Int().Required()},
          {"proto", Attribute::String().Optional().Default("tcp")}};
}

// The attributes differ in the ways planning tells apart: `domain` and `timeout` have fixed
// defaults, `password` an environment default and a conflict, `cluster_id` is computed only, and
// `size` has neither default nor computed value. `name` and `tags` force a replacement, one as a
// string and the other as a set.
Schema ThingSchema() {
  return WithImplicitId({
      {"name", Attribute::String().Required().ForceNew()},
      {"domain", Attribute::String().Optional().Default("LOCAL")},
      {"password", Attribute::String()
                       .Required()
                       .Sensitive()
                       .EnvDefault({"PW_A", "PW_B"}, "")
                       .ConflictsWith({"password_wo"})},
      {"password_wo", Attribute::String().Optional().Sensitive().WriteOnly()},
      {"size", Attribute::Int().Optional()},
      {"timeout", Attribute::Int().Optional().Default(int64_t{120})},
      {"cluster_id", Attribute::String().Computed()},
      {"tags", Attribute::StringSet().Optional().ForceNew()},
      {"rule", Attribute::BlockSet(RuleSchema()).Optional()},
  });
}

EnvLookup Env(std::map<std::string, std::string> vars) {
  // The closure owns the map, so the lookup stays valid after the argument is gone. A variable
  // that is absent gives nullopt while one set to nothing gives an empty string; the tests of the
  // environment default need both.
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

class PlanTest : public ::testing::Test {
 protected:
  Value Obj(Value::Attributes attrs) {
    // PlanChange normalizes its planned state as well, so values built here can be compared with
    // it directly.
    return NormalizeBlocks(schema_, Value::ObjectOf(type_, std::move(attrs)));
  }
  Value Rule(Value port, Value proto) {
    return Value::ObjectOf(rule_, {{"port", port}, {"proto", proto}});
  }
  Value Rules(Value::Elements elems) { return Value::Set(rule_, std::move(elems)); }

  // A stored object as an earlier apply left it.
  Value Prior() {
    // `password_wo` is left out, because a write-only value is planned null and so has no place in
    // a stored state.
    return Obj({{"id", Value::String("t-1")},
                {"name", Value::String("alpha")},
                {"domain", Value::String("LOCAL")},
                {"password", Value::String("pw")},
                {"size", Value::Int(1)},
                {"timeout", Value::Int(120)},
                {"cluster_id", Value::String("c-9")},
                {"tags", Value::StringSet({"a"})},
                {"rule", Rules({Rule(Value::Int(80), Value::String("tcp"))})}});
  }
  // The host's proposed state for `config` over Prior(): config values,
  // with computed attributes the config leaves null taken from the prior.
  Value Proposed(const Value& prior, const Value& config) {
    Value out = config;
    // These are the attributes whose prior value shows through when the configuration is null.
    // `size`, `tags` and `rule` are not among them, so leaving one of those out proposes it as the
    // configuration has it.
    for (const char* computed : {"id", "domain", "password", "timeout", "cluster_id"}) {
      if (config.GetAttr(computed).IsNull()) out = out.WithAttr(computed, prior.GetAttr(computed));
    }
    return out;
  }

  // Members are initialized in the order they are declared, so `schema_` must stay above `type_`,
  // which is built from it.
  const Schema schema_ = ThingSchema();
  const Type type_ = BlockType(schema_);
  const Type rule_ = BlockType(RuleSchema());
};

TEST_F(PlanTest, CreateFillsDefaultsAndLeavesComputedUnknown) {
  Value config = Obj({{"name", Value::String("alpha")},
                      {"rule", Rules({Rule(Value::Int(80), Value::Null(Type::String()))})}});
  // With no prior state to merge, the configuration doubles as the proposed state. PW_A is present
  // but empty, so the default moves on to PW_B and `password` becomes "from-env".
  Plan p = PlanChange(schema_, Value::Null(type_), config, config,
                      Env({{"PW_A", ""}, {"PW_B", "from-env"}}));
  const Value& v = p.planned;
  EXPECT_FALSE(v.GetAttr("id").IsKnown());
  EXPECT_FALSE(v.GetAttr("cluster_id").IsKnown());
  EXPECT_EQ(v.GetAttr("domain"), Value::String("LOCAL"));
  EXPECT_EQ(v.GetAttr("password"), Value::String("from-env"));
  EXPECT_EQ(v.GetAttr("timeout"), Value::Int(120));
  EXPECT_TRUE(v.GetAttr("size").IsNull());  // optional, not computed: stays as configured
  EXPECT_TRUE(v.GetAttr("tags").IsNull());
  EXPECT_EQ(v.GetAttr("rule"), Rules({Rule(Value::Int(80), Value::String("tcp"))}));
  // `name` and `tags` come in schema order and `id` is appended last. `tags` is listed although it
  // is planned null, since on create no values are compared.
  EXPECT_EQ(p.requires_replace, (std::vector<std::string>{"name", "tags", "id"}));
  EXPECT_FALSE(p.unchanged);
}

TEST_F(PlanTest, EnvironmentDefaultTakesFirstNonEmptyVariableElseFallback) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    const char* want;
  };
  const Case cases[] = {
      {"first set", {{"PW_A", "a"}, {"PW_B", "b"}}, "a"},
      {"first empty", {{"PW_A", ""}, {"PW_B", "b"}}, "b"},
      {"none set", {}, ""},
  };
  Value config = Obj({{"name", Value::String("alpha")}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Plan p = PlanChange(schema_, Value::Null(type_), config, config, Env(c.env));
    EXPECT_EQ(p.planned.GetAttr("password"), Value::String(c.want));
  }
  // A configured value wins over the environment.
  Value set = config.WithAttr("password", Value::String("cfg"));
  // The value is in both the proposed state and the configuration; the configuration is what keeps
  // the default from applying.
  Plan p = PlanChange(schema_, Value::Null(type_), set, set, Env({{"PW_A", "a"}}));
  EXPECT_EQ(p.planned.GetAttr("password"), Value::String("cfg"));
}

TEST_F(PlanTest, UpdateKeepsIdAndComputedValues) {
  Value prior = Prior();
  Value config = Obj({{"name", Value::String("alpha")},
                      {"password", Value::String("pw")},
                      {"size", Value::Int(2)},
                      {"tags", Value::StringSet({"a"})},
                      {"rule", Rules({Rule(Value::Int(80), Value::Null(Type::String()))})}});
  // The configured rule has a null `proto`, but the proposed state carries the stored rule with
  // "tcp" filled in, so the element is planned from the stored one.
  Value proposed = Proposed(prior, config).WithAttr("rule", prior.GetAttr("rule"));
  Plan p = PlanChange(schema_, prior, proposed, config, Env({}));
  EXPECT_EQ(p.planned.GetAttr("id"), Value::String("t-1"));
  EXPECT_EQ(p.planned.GetAttr("cluster_id"), Value::String("c-9"));
  EXPECT_EQ(p.planned.GetAttr("size"), Value::Int(2));
  // Computed values turn unknown only on create; an update that made `cluster_id` unknown would
  // fail here.
  EXPECT_TRUE(p.planned.IsWhollyKnown());
  EXPECT_TRUE(p.requires_replace.empty());
  EXPECT_FALSE(p.unchanged);
}

TEST_F(PlanTest, RequiresReplaceListsChangedForceNewAttributes) {
  struct Case {
    const char* name;
    const char* attr;
    Value value;
    std::vector<std::string> want;
  };
  // Each row changes one attribute of a configuration that otherwise matches the prior state, so
  // the wanted list is due to that attribute alone. An unknown `name` counts as changed, because
  // it may turn out different from "alpha". `size` goes from 1 to 5 and is planned that way, but
  // does not force a replacement.
  const Case cases[] = {
      {"name changed", "name", Value::String("beta"), {"name", "id"}},
      {"set changed", "tags", Value::StringSet({"a", "b"}), {"tags", "id"}},
      {"set unchanged", "tags", Value::StringSet({"a"}), {}},
      {"unknown value", "name", Value::Unknown(Type::String()), {"name", "id"}},
      {"not force-new", "size", Value::Int(5), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Value prior = Prior();
    Value config = Obj({{"name", prior.GetAttr("name")},
                        {"password", Value::String("pw")},
                        {"size", Value::Int(1)},
                        {"tags", prior.GetAttr("tags")},
                        {"rule", Rules({Rule(Value::Int(80), Value::String("tcp"))})}})
                       .WithAttr(c.attr, c.value);
    Plan p = PlanChange(schema_, prior, Proposed(prior, config), config, Env({}));
    EXPECT_EQ(p.requires_replace, c.want);
  }
  // A force-new set going from null to empty is no change for the resource.
  Value prior = Prior().WithAttr("tags", Value::Null(Type::Set(Type::String())));
  Value config = Obj({{"name", Value::String("alpha")},
                      {"password", Value::String("pw")},
                      {"size", Value::Int(1)},
                      {"tags", Value::StringSet({})},
                      {"rule", prior.GetAttr("rule")}});
  // The prior null is replaced by the zero value of a set before the comparison, so it equals the
  // configured empty set and neither `tags` nor `id` is listed.
  EXPECT_TRUE(PlanChange(schema_, prior, Proposed(prior, config), config, Env({}))
                  .requires_replace.empty());
}

TEST_F(PlanTest, NoChangeAndDestroy) {
  Value prior = Prior();
  Value config = Obj({{"name", Value::String("alpha")},
                      {"password", Value::String("pw")},
                      {"size", Value::Int(1)},
                      {"tags", Value::StringSet({"a"})},
                      {"rule", Rules({Rule(Value::Int(80), Value::Null(Type::String()))})}});
  Value proposed = Proposed(prior, config).WithAttr("rule", prior.GetAttr("rule"));
  Plan same = PlanChange(schema_, prior, proposed, config, Env({}));
  // The configuration leaves `domain` and `timeout` null, so their defaults are applied again.
  // They give "LOCAL" and 120, just what the prior state holds, and the whole objects compare
  // equal.
  EXPECT_TRUE(same.unchanged);
  EXPECT_EQ(same.planned, prior);
  EXPECT_TRUE(same.requires_replace.empty());

  // A null proposed state returns before the replacement pass, so the list stays empty even though
  // force-new attributes go away.
  Plan destroy = PlanChange(schema_, prior, Value::Null(type_), Value::Null(type_), Env({}));
  EXPECT_TRUE(destroy.planned.IsNull());
  EXPECT_TRUE(destroy.requires_replace.empty());
}

TEST_F(PlanTest, DefaultReplacesAValueRemovedFromTheConfig) {
  Value prior = Prior().WithAttr("domain", Value::String("CORP"));
  Value config = Obj({{"name", Value::String("alpha")},
                      {"password", Value::String("pw")},
                      {"size", Value::Int(1)},
                      {"tags", Value::StringSet({"a"})},
                      {"rule", prior.GetAttr("rule")}});
  // Proposed copies "CORP" from the prior state into the proposed one, so the plan has to replace
  // a value that is not null.
  Plan p = PlanChange(schema_, prior, Proposed(prior, config), config, Env({}));
  EXPECT_EQ(p.planned.GetAttr("domain"), Value::String("LOCAL"));
}

// A write-only value never enters a plan, and while it is given its stored
// twin takes no default: a password kept before leaves the state.
TEST_F(PlanTest, WriteOnlyIsPlannedNullAndItsTwinTakesNoDefault) {
  const EnvLookup env = Env({{"PW_A", "from-env"}});
  const Value secret = Value::String("wo-secret");
  struct Case {
    const char* name;
    Value prior;
    Value password_wo;
    Value want_password;
  };
  // In the first three rows `password_wo` is set, and an unknown value counts as set, so
  // `password` is planned null despite PW_A. The third row also drops the stored "pw". In the last
  // row nothing conflicts and the environment default applies.
  const Case cases[] = {
      {"create with the write-only value", Value::Null(type_), secret, Value::Null(Type::String())},
      {"create with it unknown", Value::Null(type_), Value::Unknown(Type::String()),
       Value::Null(Type::String())},
      {"update from a stored password", Prior(), secret, Value::Null(Type::String())},
      {"create without it", Value::Null(type_), Value::Null(Type::String()),
       Value::String("from-env")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `password` is left null in each case; a configured one would not give way to its conflicting
    // attribute.
    Value config = Obj({{"name", Value::String("alpha")},
                        {"password_wo", c.password_wo},
                        {"size", Value::Int(1)},
                        {"tags", Value::StringSet({"a"})},
                        {"rule", Prior().GetAttr("rule")}});
    // A host may propose the configuration's write-only value.
    Value proposed = c.prior.IsNull() ? config : Proposed(c.prior, config);
    Plan p = PlanChange(schema_, c.prior, proposed, config, env);
    EXPECT_TRUE(p.planned.GetAttr("password_wo").IsNull());
    EXPECT_EQ(p.planned.GetAttr("password"), c.want_password);
  }
}

}  // namespace
}  // namespace tfplugin
