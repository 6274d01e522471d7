/*
 * Holds the codec to exact bytes in both directions. One table of fixtures pairs wire bytes with a
 * type and a value: every entry is decoded, and those marked canonical are also encoded from the
 * value and must give the same bytes. The other tests cover what a table of matching pairs cannot:
 * repaired text inside sets, missing attributes, conversions, the full error text for malformed
 * input, and the nesting limit.
 */
#include "tfplugin/msgpack.h"

#include "gtest/gtest.h"
#include "tfplugin/testkit/test_util.h"

namespace tfplugin {
namespace {

using testkit::Bytes;
using testkit::Hex;

// `text` must be a number that Parse accepts, since the optional is dereferenced unchecked.
Value Num(const char* text) { return Value::Num(*Number::Parse(text)); }

// Bytes a host sends, the value they stand for, and whether re-encoding that
// value gives the same bytes back (the canonical form).
struct Fixture {
  const char* name;
  Type type;
  std::string bytes;
  Value value;
  // False when the encoder picks another form: 300 may arrive as int32 (d2 00 00 01 2c) but is
  // written as uint16 (cd 01 2c). Such an entry is only decoded.
  bool canonical;
};

std::vector<Fixture> Fixtures() {
  const Type rule = Type::Object({{"port", Type::Number()}, {"proto", Type::String()}});
  const Type thing = Type::Object({{"id", Type::String()}, {"rule", Type::Set(rule)}});
  // 50 bytes long, which is the 32 (hex) after c4 in the "dynamic object" entry; a change here
  // must change that length too. The entry is canonical, so this is also the exact text the
  // encoder has to write.
  const std::string obj_type = R"(["object",{"x":"number","y":["tuple",["string"]]}])";
  // In a short string the first byte is a0 plus the length: b7 opens 23 digits, b5 21 and b4 20.
  // 1e20 fits a double exactly and is written as float64, while 2^64-1 needs 64 significant bits,
  // more than a double's 53, and becomes a string. The number set runs -7, 2, 300, which is
  // numeric order; sorted by encoded bytes, f9 (-7) would come last. In "nested block set" the
  // rule is given no proto, and the bytes end in c0 for it.
  return {
      {"null string", Type::String(), Bytes("c0"), Value::Null(Type::String()), true},
      {"unknown", Type::String(), Bytes("d4 00 00"), Value::Unknown(Type::String()), true},
      {"refined not-null string", Type::String(), Bytes("c7 03 0c 81 01 c2"),
       Value::Unknown(Type::String()), false},
      {"refined prefix", Type::String(), Bytes("d7 0c 81 02 a5 62 65 74 61 2d"),
       Value::Unknown(Type::String()), false},
      {"refined number bounds", Type::Number(), Bytes("c7 09 0c 82 03 92 01 c3 04 92 0a c2"),
       Value::Unknown(Type::Number()), false},
      {"refined list length", Type::List(Type::String()), Bytes("c7 05 0c 82 05 02 06 05"),
       Value::Unknown(Type::List(Type::String())), false},
      {"str8", Type::String(), Bytes("d9 28") + std::string(40, 'a'),
       Value::String(std::string(40, 'a')), true},
      {"true", Type::Bool(), Bytes("c3"), Value::Bool(true), true},
      {"negative fixint", Type::Number(), Bytes("f9"), Value::Int(-7), true},
      {"uint16", Type::Number(), Bytes("cd 01 2c"), Value::Int(300), true},
      {"uint32", Type::Number(), Bytes("ce 00 01 11 70"), Value::Int(70000), true},
      {"uint64", Type::Number(), Bytes("cf 00 00 00 01 2a 05 f2 00"), Value::Int(5000000000), true},
      {"300 as int32", Type::Number(), Bytes("d2 00 00 01 2c"), Value::Int(300), false},
      {"int64 min", Type::Number(), Bytes("d3 80 00 00 00 00 00 00 00"), Value::Int(INT64_MIN),
       true},
      {"float32 half", Type::Number(), Bytes("ca 3f 00 00 00"), Num("0.5"), false},
      {"float64 1.5", Type::Number(), Bytes("cb 3f f8 00 00 00 00 00 00"), Num("1.5"), true},
      {"float64 0.5", Type::Number(), Bytes("cb 3f e0 00 00 00 00 00 00"), Num("0.5"), true},
      {"integral float64", Type::Number(), Bytes("cb 40 59 00 00 00 00 00 00"), Value::Int(100),
       false},
      {"decimal 0.1", Type::Number(), Bytes("a3 30 2e 31"), Num("0.1"), true},
      {"big integer", Type::Number(), Bytes("b7") + "12345678901234567890123",
       Num("12345678901234567890123"), true},
      {"1e20 as float64", Type::Number(), Bytes("cb 44 15 af 1d 78 b5 8c 40"), Num("1e20"), true},
      {"1e20 as string", Type::Number(), Bytes("b5") + "100000000000000000000", Num("1e20"), false},
      {"uint64 max", Type::Number(), Bytes("cf ff ff ff ff ff ff ff ff"),
       Num("18446744073709551615"), false},
      {"uint64 max as string", Type::Number(), Bytes("b4") + "18446744073709551615",
       Num("18446744073709551615"), true},
      {"minus infinity", Type::Number(), Bytes("cb ff f0 00 00 00 00 00 00"),
       Value::Num(Number::Infinity(true)), true},
      {"set in host order", Type::Set(Type::String()), Bytes("92 a1 61 a1 7a"),
       Value::StringSet({"z", "a"}), true},
      {"set out of order", Type::Set(Type::String()), Bytes("92 a1 7a a1 61"),
       Value::StringSet({"a", "z"}), false},
      {"set with duplicates", Type::Set(Type::String()), Bytes("93 a1 61 a1 61 a1 7a"),
       Value::StringSet({"a", "z"}), false},
      {"number set ascending", Type::Set(Type::Number()), Bytes("93 f9 02 cd 01 2c"),
       Value::Set(Type::Number(), {Value::Int(300), Value::Int(2), Value::Int(-7)}), true},
      {"map", Type::Map(Type::String()), Bytes("82 a1 61 a1 31 a1 62 c0"),
       Value::Map(Type::String(), {{"a", Value::String("1")}, {"b", Value::Null(Type::String())}}),
       true},
      {"dynamic string", Type::Dynamic(), Bytes("92 c4 08") + "\"string\"" + Bytes("a1 78"),
       Value::String("x"), true},
      {"dynamic type as str", Type::Dynamic(), Bytes("92 a8") + "\"string\"" + Bytes("a1 78"),
       Value::String("x"), false},
      {"dynamic object", Type::Dynamic(),
       Bytes("92 c4 32") + obj_type + Bytes("82 a1 78 01 a1 79 91 a1 61"),
       Value::Object({{"x", Value::Int(1)}, {"y", Value::Tuple({Value::String("a")})}}), true},
      {"dynamic null", Type::Dynamic(), Bytes("c0"), Value::Null(Type::Dynamic()), true},
      {"empty object", Type::Object({}), Bytes("80"), Value::Object({}), true},
      {"nested block set", thing,
       Bytes("82 a2 69 64 a1 78 a4 72 75 6c 65 91 82 a4 70 6f 72 74 50 a5 70 72 6f 74 6f c0"),
       Value::ObjectOf(
           thing,
           {{"id", Value::String("x")},
            {"rule", Value::Set(rule, {Value::ObjectOf(rule, {{"port", Value::Int(80)}})})}}),
       true},
      {"object keys in any order", Type::Object({{"a", Type::Bool()}, {"b", Type::Bool()}}),
       Bytes("82 a1 62 c2 a1 61 c3"),
       Value::Object({{"a", Value::Bool(true)}, {"b", Value::Bool(false)}}), false},
  };
}

TEST(MsgpackTest, DecodesHostFixtures) {
  for (const auto& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    auto v = DecodeMsgpack(f.bytes, f.type);
    ASSERT_TRUE(v.has_value()) << v.error();
    EXPECT_EQ(*v, f.value);
    // Known and null are compared on their own as well, so that mixing up an unknown, a null and a
    // plain value fails here whatever operator== makes of them.
    EXPECT_EQ(v->IsKnown(), f.value.IsKnown());
    EXPECT_EQ(v->IsNull(), f.value.IsNull());
  }
}

TEST(MsgpackTest, EncodesCanonicalBytes) {
  for (const auto& f : Fixtures()) {
    if (!f.canonical) continue;
    SCOPED_TRACE(f.name);
    // Starts from the fixture's value rather than a decoded one, so a decoder error cannot hide or
    // cause a failure here. "set in host order" is built from {"z", "a"} and still has to come out
    // as a, z.
    auto bytes = EncodeMsgpack(f.value, f.type);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    // Compared as hex so that a mismatch prints readable bytes.
    EXPECT_EQ(Hex(*bytes), Hex(f.bytes));
  }
}

// Invalid UTF-8 becomes U+FFFD as a value is decoded, so a set is ordered
// and de-duplicated on the text that goes on the wire: two invalid bytes are
// one element, and re-encoding gives the same bytes.
TEST(MsgpackTest, InvalidUtf8IsReplacedBeforeSetsAreOrdered) {
  const Type t = Type::Set(Type::String());
  // Three one-byte strings: ff, "a" and fe. Both invalid bytes turn into U+FFFD and collapse into
  // one element, which sorts after "a" because its first byte is ef.
  auto v = DecodeMsgpack(Bytes("93 a1 ff a1 61 a1 fe"), t);
  ASSERT_TRUE(v.has_value()) << v.error();
  EXPECT_EQ(v->AsStringList(), (std::vector<std::string>{"a", "\xEF\xBF\xBD"}));
  auto once = EncodeMsgpack(*v, t);
  ASSERT_TRUE(once.has_value());
  // 92 is an array of two, a1 61 is "a", and a3 opens the three bytes of U+FFFD. Replacing the
  // text only after ordering could leave two equal elements here.
  EXPECT_EQ(Hex(*once), "92a161a3efbfbd");
  auto again = DecodeMsgpack(*once, t);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *v);
}

TEST(MsgpackTest, EncodesEveryAttributeOfTheObjectType) {
  const Type t = Type::Object({{"a", Type::String()}, {"b", Type::Set(Type::String())}});
  // The value has only `a`, yet 82 announces two pairs and a1 62 c0 carries `b` as null.
  auto bytes = EncodeMsgpack(Value::Object({{"a", Value::String("x")}}), t);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Hex(*bytes), "82a161a178a162c0");
}

TEST(MsgpackTest, EncodingConvertsOrRefusesMismatchedValues) {
  // The string "12" is converted to the number the type asks for, and 12 is the single byte 0c.
  auto num = EncodeMsgpack(Value::String("12"), Type::Number());
  ASSERT_TRUE(num.has_value());
  EXPECT_EQ(Hex(*num), "0c");
  auto bad = EncodeMsgpack(Value::Object({{"n", Value::String("twelve")}}),
                           Type::Object({{"n", Type::Number()}}));
  ASSERT_FALSE(bad.has_value());
  // The error starts with the attribute's path and leaves out the offending text, "twelve".
  EXPECT_EQ(bad.error(), "n: number required");
}

TEST(MsgpackTest, RejectsMalformedInputWithThePath) {
  const Type rule = Type::Object({{"port", Type::Number()}});
  const Type thing =
      Type::Object({{"rule", Type::List(rule)}, {"tags", Type::Map(Type::String())}});
  struct Case {
    const char* name;
    Type type;
    std::string bytes;
    // Compared as a whole, so rewording an error in the decoder means changing it here. A failure
    // at the root is labelled "value", a nested one by its path, such as rule[0].port.
    const char* error;
  };
  // The oversized lengths must be refused before anything is reserved for them: dd ff ff ff ff
  // claims 4,294,967,295 elements with one byte left. In "nested wrong kind" the bytes read as a
  // map of two, "rule" with a list of one, a map of one, then "port" with the string "x", so the
  // path is built from three levels.
  const Case cases[] = {
      {"empty input", Type::String(), "", "value: unexpected end of msgpack data"},
      {"wrong kind", Type::String(), Bytes("01"), "value: a string is required"},
      {"truncated string", Type::String(), Bytes("a5 61 62"), "value: truncated string"},
      {"truncated int", Type::Number(), Bytes("cd 01"), "value: truncated number"},
      {"not a decimal", Type::Number(), Bytes("a3 61 62 63"),
       "value: a number is required (string is not a decimal number)"},
      {"NaN", Type::Number(), Bytes("cb 7f f8 00 00 00 00 00 00"),
       "value: number is not a number (NaN)"},
      {"array longer than input", Type::List(Type::String()), Bytes("dd ff ff ff ff c0"),
       "value: an array is required (or its length exceeds the input)"},
      {"map longer than input", Type::Map(Type::String()), Bytes("df 7f ff ff ff a1 61"),
       "value: a map is required (or its length exceeds the input)"},
      {"truncated extension", Type::String(), Bytes("c9 ff ff ff ff 00"),
       "value: truncated unknown value"},
      {"nested wrong kind", thing,
       Bytes("82 a4 72 75 6c 65 91 81 a4 70 6f 72 74 a1 78 a4 74 61 67 73 80"),
       "rule[0].port: a number is required (string is not a decimal number)"},
      {"map value wrong kind", thing,
       Bytes("82 a4 72 75 6c 65 90 a4 74 61 67 73 81 a3 65 6e 76 c3"),
       "tags[\"env\"]: a string is required"},
      {"unsupported attribute", rule, Bytes("81 a1 78 01"), "x: unsupported attribute"},
      {"non-string key", rule, Bytes("81 01 01"), "value: map keys must be strings"},
      {"tuple length", Type::Tuple({Type::String()}), Bytes("92 a1 61 a1 62"),
       "value: a tuple of 1 elements is required"},
      {"dynamic without pair", Type::Dynamic(), Bytes("a1 78"),
       "value: a [type, value] pair is required for a dynamic value"},
      {"dynamic bad type", Type::Dynamic(), Bytes("92 c4 05") + "\"foo\"" + Bytes("c0"),
       "value: invalid type: unknown primitive type name"},
      {"trailing bytes", Type::Bool(), Bytes("c3 c3"), "msgpack: extra bytes after the value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = DecodeMsgpack(c.bytes, c.type);
    // Has to stop this test on failure, since error() may not be called on a result that holds a
    // value.
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error(), c.error);
  }
}

TEST(MsgpackTest, BoundsNestingDepth) {
  // A list type nested far deeper than the decoder allows, with matching bytes.
  Type t = Type::String();
  // 110 levels against a limit of 100.
  for (int i = 0; i < kMaxValueDepth + 10; ++i) t = Type::List(t);
  // 91 is an array of one element, so there is one byte for each list level, closed by the string
  // "a". Type and bytes agree all the way down, which leaves depth as the only ground for refusal.
  std::string bytes(kMaxValueDepth + 10, '\x91');
  bytes += Bytes("a1 61");
  auto v = DecodeMsgpack(bytes, t);
  ASSERT_FALSE(v.has_value());
  // Only this part of the text is checked, so the path in front of it may take any form.
  EXPECT_NE(v.error().find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace tfplugin
