/*
 * Checks the JSON form of types and the decoding and encoding of values against it. Type tests
 * compare text with text after a parse and a write; value tests compare decoded values, whole
 * error messages or the exact encoded output. Each test builds its own types, so they share no
 * state and can run in any order.
 */
#include "tfplugin/json_value.h"

#include "gtest/gtest.h"
#include "tfplugin/json.h"

namespace tfplugin {
namespace {

// Dereferences the parse result unchecked, so `text` must be a valid number. Going through the
// parser lets tests name numbers that no C++ literal could hold exactly.
Value Num(const char* text) { return Value::Num(*Number::Parse(text)); }

TEST(TypeJsonTest, RoundTrips) {
  // Written just as ToJson prints them, without spaces and with object keys sorted, because the
  // comparison is on text.
  const char* forms[] = {
      R"("string")",
      R"("dynamic")",
      R"(["set","string"])",
      R"(["map",["list","number"]])",
      R"(["object",{"a":"bool","b":["set",["object",{"port":"number"}]]}])",
      R"(["tuple",["string","number"]])",
      R"(["object",{}])",
  };
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    auto t = Type::FromJson(form);
    ASSERT_TRUE(t.has_value()) << t.error();
    EXPECT_EQ(t->ToJson(), form);
  }
  // Optional-attribute markers do not change the shape; keys arrive in any order.
  auto t = Type::FromJson(R"(["object",{"b":"string","a":"number"},["a"]])");
  ASSERT_TRUE(t.has_value());
  // The third element, ["a"], is gone from the output, and "a" now comes before "b".
  EXPECT_EQ(t->ToJson(), R"(["object",{"a":"number","b":"string"}])");
}

// Covers empty text, unknown type names, a missing or surplus element type, the wrong container
// for object and tuple, a bare number and an unclosed array.
TEST(TypeJsonTest, RejectsInvalidTypes) {
  for (const char* bad :
       {"", "\"str\"", "[\"list\"]", "[\"list\",\"string\",\"x\"]", "[\"object\",[]]",
        "[\"tuple\",{}]", "[\"frob\",\"string\"]", "42", "[\"set\",\"string\""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(Type::FromJson(bad).has_value());
  }
}

TEST(JsonValueTest, DecodesStoredAttributes) {
  const Type rule = Type::Object({{"port", Type::Number()}, {"proto", Type::String()}});
  // "anything" takes its type from the data, and "missing" has no member in the JSON below.
  const Type t = Type::Object({{"id", Type::String()},
                               {"size", Type::Number()},
                               {"big", Type::Number()},
                               {"tags", Type::Set(Type::String())},
                               {"labels", Type::Map(Type::String())},
                               {"rule", Type::List(rule)},
                               {"anything", Type::Dynamic()},
                               {"missing", Type::Bool()}});
  // The 23 digits of "big" exceed a 64-bit integer and the precision of a double, so a detour
  // through either would show up as a different value.
  auto v = DecodeJsonValue(R"({"id":"thing-alpha","size":0.1,"big":12345678901234567890123,
      "tags":["z","a","z"],"labels":{"env":"dev"},"rule":[{"port":80,"proto":null}],
      "anything":{"value":{"x":1,"y":["a"]},"type":["object",{"x":"number","y":["tuple",["string"]]}]}})",
                           t);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ(v->GetAttr("id"), Value::String("thing-alpha"));
  EXPECT_EQ(v->GetAttr("size"), Num("0.1"));
  EXPECT_EQ(v->GetAttr("big"), Num("12345678901234567890123"));
  // The input holds "z" twice and out of order, yet equals a set of two.
  EXPECT_EQ(v->GetAttr("tags"), Value::StringSet({"a", "z"}));
  EXPECT_EQ(v->GetAttr("labels").AsStringMap(),
            (std::map<std::string, std::string>{{"env", "dev"}}));
  EXPECT_EQ(v->GetAttr("rule").AsList().at(0).GetAttr("port"), Value::Int(80));
  EXPECT_TRUE(v->GetAttr("rule").AsList().at(0).GetAttr("proto").IsNull());
  // The expected value has no trace of the "value" and "type" wrapper.
  EXPECT_EQ(v->GetAttr("anything"),
            Value::Object({{"x", Value::Int(1)}, {"y", Value::Tuple({Value::String("a")})}}));
  EXPECT_TRUE(v->GetAttr("missing").IsNull());
}

TEST(JsonValueTest, ConvertsPrimitivesLikeTheHost) {
  struct Case {
    const char* json;
    Type type;
    Value want;
  };
  // 1.50 must keep its zero as a string, and null must come back as a null of the set type, not as
  // an empty set.
  const Case cases[] = {
      {R"("true")", Type::Bool(), Value::Bool(true)},
      {R"("42")", Type::Number(), Value::Int(42)},
      {R"(1.50)", Type::String(), Value::String("1.50")},
      {R"(false)", Type::String(), Value::String("false")},
      {R"(null)", Type::Set(Type::String()), Value::Null(Type::Set(Type::String()))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = DecodeJsonValue(c.json, c.type);
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(*v, c.want);
  }
}

TEST(JsonValueTest, ReportsErrorsWithThePath) {
  const Type t = Type::Object({{"rule", Type::List(Type::Object({{"port", Type::Number()}}))}});
  struct Case {
    const char* json;
    const char* error;
  };
  // The last input is nine bytes long, so offset 9 is the end of the text, where the first array
  // element should start. It is the one message with an offset, since it comes from the parser and
  // not from the typed walk.
  const Case cases[] = {
      {R"({"rule":[{"port":"eighty"}]})", "rule[0].port: a number is required"},
      {R"({"rule":{}})", "rule: an array is required"},
      {R"({"gone":1})", "gone: unsupported attribute"},
      {R"([])", "value: an object is required"},
      {R"({"rule":[)", "invalid JSON at offset 9: expected a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    auto v = DecodeJsonValue(c.json, t);
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), c.error);
  }
  // Same input as the third case above: with the option set, "gone" is dropped and the absent
  // "rule" reads as null.
  auto lenient = DecodeJsonValue(R"({"gone":1})", t, {.ignore_unknown_attributes = true});
  ASSERT_TRUE(lenient.has_value());
  EXPECT_TRUE(lenient->GetAttr("rule").IsNull());
}

TEST(JsonValueTest, RefusesDeepNesting) {
  // 128 + 5 gives 133 open brackets, past the parser's limit.
  std::string deep(json::kMaxDepth + 5, '[');
  deep += std::string(json::kMaxDepth + 5, ']');
  auto v = DecodeJsonValue(deep, Type::Dynamic());
  ASSERT_FALSE(v.has_value());
  // An array is no valid dynamic value either, so the test looks for the parser's own wording to
  // prove that the depth limit stopped it.
  EXPECT_NE(v.error().find("less deeply nested"), std::string::npos);
}

TEST(JsonValueTest, EncodesWithExactNumbersAndAllAttributes) {
  const Type t = Type::Object({{"a", Type::Number()},
                               {"b", Type::Set(Type::String())},
                               {"c", Type::String()},
                               {"d", Type::Dynamic()}});
  // The set is given as z, a and must come out as a, z; the bool under the dynamic attribute must
  // come out wrapped with its type.
  auto out = EncodeJsonValue(Value::Object({{"a", Num("12345678901234567890123")},
                                            {"b", Value::StringSet({"z", "a"})},
                                            {"c", Value::String("q\"\n")},
                                            {"d", Value::Bool(true)}}),
                             t);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(
      *out,
      R"({"a":12345678901234567890123,"b":["a","z"],"c":"q\"\n","d":{"value":true,"type":"bool"}})");
  // "a" and "b" are left out here and precede "c" in the output, so this also shows that absent
  // attributes do not fail and the error names the right one.
  auto unknown = EncodeJsonValue(Value::Object({{"c", Value::Unknown(Type::String())}}), t);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error(), "c: an unknown value cannot be written as JSON");
}

}  // namespace
}  // namespace tfplugin
