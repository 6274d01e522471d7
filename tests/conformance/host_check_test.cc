/*
 * Runs the checks on hand-built schemas and values, without a provider or any connection.
 * SmallBlock supplies the schema and Obj fills a value up to that schema's full set of attributes,
 * so each case spells out just the attributes it is about. Most expectations ask only whether the
 * problem list is empty, so the wording of messages can change freely. The last test covers the
 * msgpack decoder that turns provider answers into these values.
 */
#include "tests/conformance/host_check.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace conformance {
namespace {

using ::testing::IsEmpty;
using ::testing::Not;

// Has one attribute for each valid mix of flags, plus a set to show that order does not matter.
// Obj repeats these names, so the two must be changed together.
tfplugin5::Schema::Block SmallBlock() {
  tfplugin5::Schema::Block b;
  auto add = [&](const char* name, const char* type, bool req, bool opt, bool comp) {
    auto* a = b.add_attributes();
    a->set_name(name);
    a->set_type(type);
    a->set_required(req);
    a->set_optional(opt);
    a->set_computed(comp);
  };
  add("name", "\"string\"", true, false, false);
  add("note", "\"string\"", false, true, false);
  add("serial", "\"string\"", false, false, true);
  add("mode", "\"string\"", false, true, true);
  add("tags", "[\"set\",\"string\"]", false, true, false);
  return b;
}

HVal Obj(std::map<std::string, HVal> m) {
  // try_emplace leaves values given by the caller alone and adds null for the rest. Without the
  // fill, CheckConforms would report a wrong attribute count. Names outside this list, such as
  // "secret_wo", pass through untouched.
  for (const char* k : {"name", "note", "serial", "mode", "tags"}) m.try_emplace(k, HVal::Null());
  return HVal::Map(std::move(m));
}

TEST(CheckPlanValidTest, FlagsChangesTheProviderMayNotMake) {
  const auto block = SmallBlock();
  const HVal config =
      Obj({{"name", HVal::Str("a")}, {"tags", HVal::Arr({HVal::Str("x"), HVal::Str("y")})}});
  // In the first case tags are reversed but equal as a set, and serial and mode are free because
  // they are computed and the config leaves them null. The third plans note "d" where the config
  // has null and note is not computed. In the last, Obj fills tags with null while the config
  // holds two elements.
  const struct {
    const char* what;
    HVal planned;
    bool ok;
  } kCases[] = {
      {"config echoed, computed unknown",
       Obj({{"name", HVal::Str("a")},
            {"tags", HVal::Arr({HVal::Str("y"), HVal::Str("x")})},
            {"serial", HVal::Unknown()},
            {"mode", HVal::Str("auto")}}),
       true},
      {"required value rewritten", Obj({{"name", HVal::Str("A")}, {"tags", config.Get("tags")}}),
       false},
      {"default planned for optional non-computed",
       Obj({{"name", HVal::Str("a")}, {"note", HVal::Str("d")}, {"tags", config.Get("tags")}}),
       false},
      {"empty set turned null", Obj({{"name", HVal::Str("a")}}), false},
  };
  for (const auto& c : kCases) {
    // The null prior makes this a create, so a planned value cannot be excused as the kept prior
    // one and must match the config.
    auto problems = CheckPlanValid(block, HVal::Null(), config, c.planned);
    EXPECT_EQ(problems.empty(), c.ok) << c.what << ": " << ::testing::PrintToString(problems);
  }
}

TEST(CheckWriteOnlyNullTest, AWriteOnlyValueMayAppearNowhere) {
  tfplugin5::Schema::Block block = SmallBlock();
  // Added to a copy, so the other tests keep the five-attribute block. Obj does not know this
  // name, so both values below set it themselves.
  auto* wo = block.add_attributes();
  wo->set_name("secret_wo");
  wo->set_type("\"string\"");
  wo->set_optional(true);
  wo->set_write_only(true);
  HVal with = Obj({{"name", HVal::Str("a")}, {"secret_wo", HVal::Str("s")}});
  HVal without = Obj({{"name", HVal::Str("a")}, {"secret_wo", HVal::Null()}});
  EXPECT_THAT(CheckWriteOnlyNull(block, with), Not(IsEmpty()));
  EXPECT_THAT(CheckWriteOnlyNull(block, without), IsEmpty());
  // The plan may leave it null although the config sets it.
  EXPECT_THAT(CheckPlanValid(block, HVal::Null(), with, without), IsEmpty());
}

TEST(CheckApplyCompatibleTest, KnownPlannedValuesMustSurviveApply) {
  auto type = BlockType(SmallBlock());
  // The type is dereferenced below, which is only valid if BlockType succeeded, so the test has to
  // stop here otherwise.
  ASSERT_TRUE(type.has_value());
  // The unknown serial may become anything, while name must stay "a" and the attributes filled in
  // as null must stay null.
  const HVal planned = Obj({{"name", HVal::Str("a")}, {"serial", HVal::Unknown()}});
  EXPECT_THAT(CheckApplyCompatible(*type, planned,
                                   Obj({{"name", HVal::Str("a")}, {"serial", HVal::Str("s")}})),
              IsEmpty());
  EXPECT_THAT(CheckApplyCompatible(*type, planned,
                                   Obj({{"name", HVal::Str("b")}, {"serial", HVal::Str("s")}})),
              Not(IsEmpty()));
  // Serial comes back null, which the unknown plan allows, so the filled-in note is the only
  // fault.
  EXPECT_THAT(CheckApplyCompatible(*type, planned,
                                   Obj({{"name", HVal::Str("a")}, {"note", HVal::Str("x")}})),
              Not(IsEmpty()))
      << "null planned value filled in";
  // The plan holds an object, so a null result counts as lost and not as a delete.
  EXPECT_THAT(CheckApplyCompatible(*type, planned, HVal::Null()), Not(IsEmpty()));
}

TEST(CheckConformsTest, ObjectsCarryExactlyTheirAttributes) {
  auto type = BlockType(SmallBlock());
  ASSERT_TRUE(type.has_value());
  HVal full = Obj({{"name", HVal::Str("a")}});
  // Four of the five attributes are null, which conforms: a key has to be present, but its value
  // may be null.
  EXPECT_THAT(CheckConforms(*type, full, false), IsEmpty());
  HVal missing = full;
  missing.map.erase("note");
  EXPECT_THAT(CheckConforms(*type, missing, false), Not(IsEmpty()));
  HVal extra = full;
  // The value is null on purpose: the foreign key alone must be enough to be reported.
  extra.map["bogus"] = HVal::Null();
  EXPECT_THAT(CheckConforms(*type, extra, false), Not(IsEmpty()));
  HVal wrong = full;
  wrong.map["name"] = HVal::Num(3);
  EXPECT_THAT(CheckConforms(*type, wrong, false), Not(IsEmpty()));
  HVal unknown = full;
  unknown.map["serial"] = HVal::Unknown();
  // The same value passes as a plan and fails as a final state; only the flag differs.
  EXPECT_THAT(CheckConforms(*type, unknown, true), IsEmpty());
  EXPECT_THAT(CheckConforms(*type, unknown, false), Not(IsEmpty()));
}

TEST(CheckRequiresReplaceTest, OnlyChangedPaths) {
  auto type = BlockType(SmallBlock());
  ASSERT_TRUE(type.has_value());
  const HVal prior = Obj({{"name", HVal::Str("a")}, {"note", HVal::Str("n")}});
  // Name goes from "a" to "b" and note stays "n", so there is one changed and one unchanged path
  // to combine.
  const HVal planned = Obj({{"name", HVal::Str("b")}, {"note", HVal::Str("n")}});
  auto path = [](const char* name) {
    tfplugin5::AttributePath p;
    p.add_steps()->set_attribute_name(name);
    return p;
  };
  EXPECT_THAT(CheckRequiresReplace(*type, {path("name")}, prior, planned), IsEmpty());
  EXPECT_THAT(CheckRequiresReplace(*type, {path("note")}, prior, planned), Not(IsEmpty()));
  // The unchanged note is excused by the changed name next to it. Listed alone, as above, it is a
  // problem.
  EXPECT_THAT(CheckRequiresReplace(*type, {path("name"), path("note")}, prior, planned), IsEmpty());
  EXPECT_THAT(CheckRequiresReplace(*type, {path("nope")}, prior, planned), Not(IsEmpty()));
}

TEST(CheckSchemaTest, LoadRules) {
  // Each failing row breaks a single rule, so a rule that stops working shows up as its own row.
  const struct {
    const char* what;
    bool req, opt, comp;
    const char* name;
    bool ok;
  } kCases[] = {
      {"required", true, false, false, "a", true},
      {"optional+computed", false, true, true, "a", true},
      {"no flag", false, false, false, "a", false},
      {"optional+required", true, true, false, "a", false},
      {"computed+required", true, false, true, "a", false},
      {"bad name", true, false, false, "Bad-Name", false},
  };
  for (const auto& c : kCases) {
    tfplugin5::Schema s;
    // mutable_block also marks the block as present, so these schemas get past the missing-block
    // test.
    auto* a = s.mutable_block()->add_attributes();
    a->set_name(c.name);
    a->set_type("\"string\"");
    a->set_required(c.req);
    a->set_optional(c.opt);
    a->set_computed(c.comp);
    EXPECT_EQ(CheckSchema(s).empty(), c.ok) << c.what;
  }
  tfplugin5::Schema no_block;
  EXPECT_THAT(CheckSchema(no_block), Not(IsEmpty()));
  tfplugin5::Schema single;
  auto* nb = single.mutable_block()->add_block_types();
  nb->set_type_name("b");
  nb->set_nesting(tfplugin5::Schema::NestedBlock::SINGLE);
  // Min stays at its default of 0, and 0 with 2 is neither of the pairs that SINGLE accepts.
  nb->set_max_items(2);
  EXPECT_THAT(CheckSchema(single), Not(IsEmpty()));
}

TEST(MsgpackTest, DecodesTheHostsEncodings) {
  // The lengths are written out because some inputs contain zero bytes, at which a plain C string
  // would end.
  const struct {
    std::string bytes;
    const char* want;
  } kCases[] = {
      {std::string("\xc0", 1), "null"},
      {std::string("\xd4\x00\x00", 3), "(unknown)"},
      {std::string("\xc7\x03\x0c\x81\x01\xc2", 6), "(unknown)"},
      {std::string("\xcd\x01\x2c", 3), "300"},
      {std::string("\xf9", 1), "-7"},
      {std::string("\xa3\x30\x2e\x31", 4), "\"0.1\""},
      {std::string("\xcb\x3f\xf8\x00\x00\x00\x00\x00\x00", 9), "1.5"},
      {std::string("\x92\xa1\x61\xa1\x7a", 5), "[\"a\",\"z\"]"},
  };
  for (const auto& c : kCases) {
    auto v = DecodeMsgpack(c.bytes);
    ASSERT_TRUE(v.has_value()) << c.want;
    EXPECT_EQ(Describe(*v), c.want);
  }
  // These are the first two bytes of the last row, cut off there. Incomplete input must give an
  // error and not a partial value.
  EXPECT_FALSE(DecodeMsgpack(std::string("\x92\xa1", 2)).has_value());
}

}  // namespace
}  // namespace conformance
