/*
 * Pins down how ResourceDataImpl layers the prior state, the planned state and the callback's
 * writes, driving it as a callback would: build the objects, construct, read or write, then ask
 * for State(). The tests share one fixture schema and the object type derived from it, so the
 * values passed in have the shape the class requires. The null arguments pick the operation: a
 * null prior stands for a create, a null planned state for a read or delete, and both present for
 * an update.
 */
#include "tfplugin/resource_data.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tfplugin/schema.h"

namespace tfplugin {
namespace {

// Element schema of the `rule` blocks. It does not go through WithImplicitId, so a rule object has
// only `port` and `proto` and compares equal without an `id`.
Schema RuleSchema() {
  return {{"port", Attribute::Int().Required()}, {"proto", Attribute::String().Optional()}};
}

// WithImplicitId adds the computed `id` that the tests set and read but that is not listed here.
Schema ThingSchema() {
  return WithImplicitId({
      {"name", Attribute::String().Required()},
      {"size", Attribute::Int().Optional()},
      {"enabled", Attribute::Bool().Optional()},
      {"tags", Attribute::StringSet().Optional()},
      {"labels", Attribute::StringMap().Optional()},
      {"note", Attribute::String().Computed()},
      {"rule", Attribute::BlockSet(RuleSchema()).Optional()},
      {"secret_wo", Attribute::String().Optional().WriteOnly()},
  });
}

class ResourceDataTest : public ::testing::Test {
 protected:
  // Attributes left out of `attrs` are null in the object, and NormalizeBlocks then turns a null
  // `rule` into an empty set. State() also gives empty sets for absent blocks, so without this
  // step the whole-object comparisons with `prior` and `planned` would fail on `rule`.
  Value Obj(Value::Attributes attrs) {
    return NormalizeBlocks(schema_, Value::ObjectOf(type_, std::move(attrs)));
  }

  // Declared before `type_` because members are initialized in declaration order and BlockType
  // reads this one. ResourceDataImpl keeps a reference to the schema, which the fixture outlives
  // every local object to satisfy.
  const Schema schema_ = ThingSchema();
  const Type type_ = BlockType(schema_);
};

TEST_F(ResourceDataTest, ReadsFollowTheZeroValueRule) {
  Value planned = Obj({{"id", Value::String("t-1")},
                       {"name", Value::String("")},
                       {"size", Value::Int(0)},
                       {"enabled", Value::Bool(true)},
                       {"tags", Value::StringSet({"b", "a"})},
                       {"labels", Value::StringMap({})},
                       {"note", Value::Unknown(Type::String())}});
  ResourceDataImpl d(schema_, Value::Null(type_), planned);
  struct Case {
    const char* key;
    Value value;
    bool set;
  };
  // The flag is false for a zero value even when the plan holds it explicitly, as with `size` 0
  // and `name` "". So GetOk cannot tell "set to zero" from "not set".
  const Case cases[] = {
      {"name", Value::String(""), false},
      {"size", Value::Int(0), false},
      {"enabled", Value::Bool(true), true},
      {"tags", Value::StringSet({"a", "b"}), true},
      {"labels", Value::StringMap({}), false},
      {"note", Value::String(""), false},  // unknown until applied
      {"rule", Value::Set(BlockType(RuleSchema()), {}), false},
      {"id", Value::String("t-1"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto [v, set] = d.GetOk(c.key);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(set, c.set);
  }
  EXPECT_EQ(d.GetStringList("tags"), (std::vector<std::string>{"a", "b"}));
  // A key outside the schema reads as the empty string instead of failing.
  EXPECT_EQ(d.GetString("missing"), "");
  EXPECT_EQ(d.GetInt("size"), 0);
}

TEST_F(ResourceDataTest, WritesOverridePlannedOverPrior) {
  Value prior =
      Obj({{"id", Value::String("t-1")}, {"name", Value::String("old")}, {"size", Value::Int(1)}});
  Value planned =
      Obj({{"id", Value::String("t-1")}, {"name", Value::String("new")}, {"size", Value::Int(1)}});
  ResourceDataImpl d(schema_, prior, planned);
  EXPECT_EQ(d.GetString("name"), "new");
  d.Set("name", Value::String("written"));
  d.Set("size", Value::String("7"));  // converted to the attribute's type
  EXPECT_EQ(d.GetString("name"), "written");
  EXPECT_EQ(d.GetInt("size"), 7);
  EXPECT_TRUE(d.errors().empty());

  // Reads of delete/read callbacks see the prior state.
  ResourceDataImpl on_prior(schema_, prior, Value::Null(type_));
  // With no planned state the read falls through to the prior object, hence "old" rather than
  // "new".
  EXPECT_EQ(on_prior.GetString("name"), "old");
}

TEST_F(ResourceDataTest, RefusedWritesAreRecordedNotStored) {
  ResourceDataImpl d(schema_, Value::Null(type_), Obj({{"size", Value::Int(3)}}));
  d.Set("nope", Value::String("x"));
  // "three" does not convert to a number, so nothing is written and the planned 3 stays visible
  // below. The errors come back in the order of the calls.
  d.Set("size", Value::String("three"));
  ASSERT_EQ(d.errors().size(), 2u);
  EXPECT_EQ(d.errors()[0], "cannot set \"nope\": the resource has no such attribute");
  EXPECT_EQ(d.errors()[1], "cannot set \"size\": number required");
  EXPECT_EQ(d.GetInt("size"), 3);
}

TEST_F(ResourceDataTest, IdentifierDecidesWhetherAStateIsKept) {
  // An unknown identifier reads as empty, and an empty identifier makes State() null, so a create
  // that never calls SetId leaves nothing to store.
  ResourceDataImpl d(schema_, Value::Null(type_), Obj({{"id", Value::Unknown(Type::String())}}));
  EXPECT_EQ(d.Id(), "");
  EXPECT_TRUE(d.State().IsNull());
  d.SetId("t-9");
  EXPECT_EQ(d.Id(), "t-9");
  Value s = d.State();
  ASSERT_FALSE(s.IsNull());
  EXPECT_EQ(s.GetAttr("id"), Value::String("t-9"));
  // An empty identifier that was written counts as well: it overrides the earlier "t-9" and drops
  // the state again.
  d.SetId("");
  EXPECT_TRUE(d.State().IsNull());
}

TEST_F(ResourceDataTest, StateResolvesUnknownsAndBlocks) {
  const Type rule = BlockType(RuleSchema());
  Value planned = Obj({{"id", Value::String("t-1")},
                       {"note", Value::Unknown(Type::String())},
                       {"rule", Value::Null(Type::Set(rule))}});
  ResourceDataImpl d(schema_, Value::Null(type_), planned);
  // The block names only `port`. Conversion to the attribute's type fills in `proto` as null,
  // which is why the stored element equals the ObjectOf value compared below.
  d.Set("rule", Value::BlockSet({{{"port", Value::Int(80)}}}));
  Value s = d.State();
  EXPECT_TRUE(s.GetAttr("note").IsNull());
  EXPECT_TRUE(s.IsWhollyKnown());
  ASSERT_EQ(s.GetAttr("rule").AsList().size(), 1u);
  EXPECT_EQ(s.GetAttr("rule").AsList()[0], Value::ObjectOf(rule, {{"port", Value::Int(80)}}));
  // Only block sets become empty when absent; a plain set attribute such as `tags` stays null.
  EXPECT_TRUE(s.GetAttr("tags").IsNull());
}

// A write-only value is read from the configuration applied, is a secret to
// mask, and never reaches the state, not even when a callback writes it.
TEST_F(ResourceDataTest, WriteOnlyReadsTheConfigurationAndIsNeverStored) {
  // The planned object leaves `secret_wo` null, so the value read below can come only from
  // `config`.
  Value planned = Obj({{"id", Value::String("t-1")}, {"name", Value::String("a")}});
  Value config = Obj({{"name", Value::String("a")}, {"secret_wo", Value::String("s3cret")}});
  ResourceDataImpl d(schema_, Value::Null(type_), planned, "", config);
  EXPECT_EQ(d.GetString("secret_wo"), "s3cret");
  EXPECT_EQ(d.SensitiveValues(), std::vector<std::string>{"s3cret"});
  d.Set("secret_wo", Value::String("written"));
  EXPECT_EQ(d.GetString("secret_wo"), "s3cret");
  EXPECT_TRUE(d.State().GetAttr("secret_wo").IsNull());

  // Without a configuration there is no source for the write-only value, so it reads as the zero
  // value.
  ResourceDataImpl refresh(schema_, planned, Value::Null(type_));
  EXPECT_EQ(refresh.GetString("secret_wo"), "");
}

TEST_F(ResourceDataTest, ChangesCompareZeroFilledValuesAndSetsAsSets) {
  Value prior = Obj({{"id", Value::String("t-1")},
                     {"name", Value::String("a")},
                     {"tags", Value::StringSet({"x", "y"})},
                     {"size", Value::Null(Type::Number())}});
  // `tags` differs only in element order and `size` goes from null to 0, which is equal after
  // zero-filling, so neither is a change. `note` goes from null to unknown and does count,
  // although both would read as "".
  Value planned = Obj({{"id", Value::String("t-1")},
                       {"name", Value::String("b")},
                       {"tags", Value::StringSet({"y", "x"})},
                       {"size", Value::Int(0)},
                       {"note", Value::Unknown(Type::String())}});
  ResourceDataImpl d(schema_, prior, planned);
  struct Case {
    const char* key;
    bool changed;
  };
  for (const Case& c : {Case{"name", true}, Case{"tags", false}, Case{"size", false},
                        Case{"note", true}, Case{"labels", false}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(d.HasChange(c.key), c.changed);
  }
  auto [old_name, new_name] = d.GetChange("name");
  EXPECT_EQ(old_name, Value::String("a"));
  EXPECT_EQ(new_name, Value::String("b"));
  // Values written by the callback do not count as planned changes.
  d.Set("size", Value::Int(5));
  // The comparison is prior against planned: null against 0 is still no change, although a read of
  // `size` would now give 5.
  EXPECT_FALSE(d.HasChange("size"));
}

TEST_F(ResourceDataTest, PartialModeKeepsPriorValuesOfUnmarkedAttributes) {
  Value prior =
      Obj({{"id", Value::String("t-1")}, {"name", Value::String("a")}, {"size", Value::Int(1)}});
  Value planned =
      Obj({{"id", Value::String("t-1")}, {"name", Value::String("b")}, {"size", Value::Int(2)}});

  ResourceDataImpl none(schema_, prior, planned);
  none.Partial(true);
  // Even a value the callback wrote is dropped while its attribute is unmarked, so the state
  // equals `prior` in full.
  none.Set("note", Value::String("written"));
  EXPECT_EQ(none.State(), prior);

  ResourceDataImpl marked(schema_, prior, planned);
  marked.Partial(true);
  // Only `size` is marked, so it takes the planned 2 while `name` falls back to the prior "a".
  marked.SetPartial("size");
  Value s = marked.State();
  EXPECT_EQ(s.GetAttr("name"), Value::String("a"));
  EXPECT_EQ(s.GetAttr("size"), Value::Int(2));

  // Turning the mode off forgets the marks and stores everything new, even
  // when the mode is turned on again afterwards.
  marked.Partial(false);
  marked.Partial(true);
  // Had the earlier mark on `size` survived, this state would hold 2 instead of the prior 1.
  EXPECT_EQ(marked.State(), prior);
  marked.Partial(false);
  EXPECT_EQ(marked.State(), planned);
}

}  // namespace
}  // namespace tfplugin
