/*
 * Tests which errors CheckIntegers adds for a small schema with a sensitive integer and two levels
 * of block sets, and how AttributePath renders as text. Config builds the input objects, and the
 * table compares the path and full detail of each error.
 */
#include "tfplugin/integer_check.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tfplugin/schema.h"

namespace tfplugin {
namespace {

// Going through text allows fractions and numbers beyond int64, which Value::Int could not carry.
Value Num(const char* text) { return Value::Num(*Number::Parse(text)); }

// pin (sensitive), and outer blocks holding a count and inner blocks with a
// size.
const Schema& TestSchema() {
  static const Schema* schema = new Schema{
      {"pin", Attribute::Int().Optional().Sensitive()},
      {"outer", Attribute::BlockSet(
                    {{"count", Attribute::Int().Optional()},
                     {"inner", Attribute::BlockSet({{"size", Attribute::Int().Optional()}})}})},
  };
  return *schema;
}

// Each pair in outer is one block: its count, then the sizes of its inner blocks. So
// {Value::Int(1), {Value::Int(1), Num("0.5")}} is a block with count 1 and two inner blocks of
// sizes 1 and 0.5.
Value Config(Value pin, std::vector<std::pair<Value, std::vector<Value>>> outer) {
  const Type t = BlockType(TestSchema());
  // The attribute's own type is the set; elem() gives the object type of one block.
  const Type outer_t = t.attrs().at("outer").elem();
  const Type inner_t = outer_t.attrs().at("inner").elem();
  Value::Elements outers;
  for (auto& [count, sizes] : outer) {
    Value::Elements inners;
    for (auto& s : sizes) inners.push_back(Value::ObjectOf(inner_t, {{"size", s}}));
    outers.push_back(
        Value::ObjectOf(outer_t, {{"count", count}, {"inner", Value::Set(inner_t, inners)}}));
  }
  return Value::ObjectOf(t, {{"pin", std::move(pin)}, {"outer", Value::Set(outer_t, outers)}});
}

TEST(CheckIntegersTest, PathsNamesAndSecrets) {
  struct Case {
    const char* name;
    Value config;
    std::vector<std::string> want_details;  // path, then detail
  };
  const std::string range =
      " takes a whole number from -9223372036854775808 to 9223372036854775807; ";
  // A null pin adds no error, which leaves the block cases to themselves. In the duplicate case
  // the two blocks differ in their inner blocks, so they are distinct elements with the same bad
  // count. 1e19 is whole but above the int64 maximum, hence the range message.
  const Case cases[] = {
      {"a sensitive value is not shown",
       Config(Num("1234.5"), {}),
       {"pin: The attribute \"pin\"" + range + "the value given is not a whole number."}},
      {"blocks in blocks point at the outermost set",
       Config(Value::Null(Type::Number()), {{Value::Int(1), {Value::Int(1), Num("0.5")}}}),
       {"outer: The attribute \"size\" of a \"outer.inner\" block" + range +
        "0.5 is not a whole number."}},
      {"the same fault in two elements is reported once",
       Config(Value::Null(Type::Number()), {{Num("1e19"), {}}, {Num("1e19"), {Value::Int(2)}}}),
       {"outer: The attribute \"count\" of a \"outer\" block" + range +
        "10000000000000000000 is outside that range."}},
      {"unknown blocks wait",
       Value::ObjectOf(BlockType(TestSchema()),
                       {{"outer", Value::Unknown(BlockType(TestSchema()).attrs().at("outer"))}}),
       {}},
      {"a null object", Value::Null(BlockType(TestSchema())), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Diagnostics diags;
    CheckIntegers(TestSchema(), c.config, diags);
    std::vector<std::string> got;
    for (const Diagnostic& d : diags) {
      EXPECT_EQ(d.severity, Diagnostic::Severity::kError);
      got.push_back(d.attribute.ToString() + ": " + d.detail);
    }
    // Comparing whole vectors also checks the number and order of the errors.
    EXPECT_EQ(got, c.want_details);
  }
}

TEST(AttributePathTest, ReadsAsTheConfigurationWritesIt) {
  EXPECT_EQ(AttributePath().ToString(), "");
  EXPECT_TRUE(AttributePath("").empty());
  EXPECT_EQ(AttributePath("rule").Index(0).Attr("port").ToString(), "rule[0].port");
  // The quote inside the key is escaped, so the text reads labels["a\"b"].
  EXPECT_EQ(AttributePath("labels").MapKey("a\"b").ToString(), "labels[\"a\\\"b\"]");
  EXPECT_EQ(AttributePath("name"), AttributePath().Attr("name"));
}

}  // namespace
}  // namespace tfplugin
