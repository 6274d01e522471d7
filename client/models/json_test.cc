// Member kinds that the token and cluster records do not use: doubles, times,
// untyped values, always-written enumerations and scalars, lists of
// enumerations; plus plain-value bodies, encoding failures and nesting limits.
#include "models/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "models/cluster.h"

namespace models {

// The order of the members matters. kLight comes first, so it is the name written for an unset
// value and the one read for null, unknown text or a number. The third name shows that a member's
// own underscores and prefix reach the JSON unchanged.
MODELS_ENUM(ShadeEnum, kLight, kDark, Enum_802_3ad);

// With its one member absent a Leaf encodes as {}, which lets the tests tell a present but empty
// record from an absent one.
struct Leaf {
  std::optional<int64_t> N{};
};
MODELS_RECORD(Leaf, Optional("n", &R::N));

// Optional members can be absent. Shade, Count, Flag and Leaves have no absent state, so their
// entries in the record list decide whether an empty value is written.
struct Sample {
  std::optional<double> Ratio{};
  std::optional<absl::Time> When{};
  std::optional<std::vector<json::RawJson>> Children{};
  std::optional<json::RawJson> Extra{};
  ShadeEnum Shade = ShadeEnum_Unset;
  std::optional<std::vector<ShadeEnum>> Shades{};
  int64_t Count = 0;
  bool Flag = false;
  std::optional<Leaf> Single{};
  std::vector<Leaf> Leaves{};
};
// Members are written in the order of this list. Optional leaves out an absent member, Always
// writes even 0, false or an unset enumeration, and OmitEmpty drops an empty list. The names given
// here are also the ones quoted in error messages.
MODELS_RECORD(Sample, Optional("ratio", &R::Ratio), Optional("when", &R::When),
              Optional("children", &R::Children), Optional("extra", &R::Extra),
              Always("shade", &R::Shade), Optional("shades", &R::Shades),
              Always("count", &R::Count), Always("flag", &R::Flag), Optional("single", &R::Single),
              OmitEmpty("leaves", &R::Leaves));

namespace {

// EXPECT is used because ASSERT needs a function returning void. A failed decode is therefore
// recorded and the caller goes on with a default Sample, so further failures in the same test may
// only follow from the first.
Sample DecodeSample(const std::string& body) {
  auto r = DecodeJson<Sample>(body);
  EXPECT_TRUE(r.has_value()) << body << ": " << r.error().text();
  if (!r.has_value() || *r == nullptr) return {};
  return **r;
}

TEST(SampleRecord, EncodesEachKindOfMember) {
  Sample zero;
  EXPECT_EQ(*EncodeJson(zero), R"({"shade":"kLight","count":0,"flag":false})");

  Sample s;
  s.Ratio = 0.25;
  // These seconds are 2024-05-01T10:00:00Z, and the 5 milliseconds must come out padded as .005.
  s.When = absl::FromUnixSeconds(1714557600) + absl::Milliseconds(5);
  s.Children =
      std::vector<json::RawJson>{*json::RawJson::Parse(R"({"a": [1, 2.5, "x"]})"), json::RawJson()};
  // Blanks around and inside parsed text are not kept: this becomes true, and the list above loses
  // the blanks after its commas.
  s.Extra = *json::RawJson::Parse("  true ");
  s.Shade = ShadeEnum_Enum_802_3ad;
  // An unset element can't be skipped without shifting the list, so it is written as kLight, just
  // like an unset member.
  s.Shades = std::vector<ShadeEnum>{ShadeEnum_kDark, ShadeEnum_Unset};
  s.Count = -3;
  s.Flag = true;
  // Present but empty, so "single":{} is expected rather than no member at all.
  s.Single = Leaf{};
  s.Leaves = {Leaf{.N = 1}};
  EXPECT_EQ(
      *EncodeJson(s),
      R"({"ratio":0.25,"when":"2024-05-01T10:00:00.005Z","children":[{"a":[1,2.5,"x"]},null],)"
      R"("extra":true,"shade":"Enum_802_3ad","shades":["kDark","kLight"],"count":-3,"flag":true,)"
      R"("single":{},"leaves":[{"n":1}]})");
}

TEST(SampleRecord, DecodesEachKindOfMember) {
  // The values sit at the edges of each kind: an integer for a double, a time with an offset,
  // enumeration elements that match no name, and the lowest 64-bit integer.
  Sample s = DecodeSample(
      R"({"ratio":3,"when":"2024-05-01T12:00:00.5+02:00","shade":"kDark","shades":["Enum_802_3ad","nope",null,3],)"
      R"("count":-9223372036854775808,"flag":true,"single":{"n":4},"leaves":[{"n":1},{}]})");
  EXPECT_EQ(s.Ratio, 3.0);
  // 12:00:00.5 at offset +02:00 is 10:00:00.5 UTC, hence the same seconds as in the encoding test
  // plus 500 milliseconds.
  EXPECT_EQ(s.When, absl::FromUnixSeconds(1714557600) + absl::Milliseconds(500));
  EXPECT_EQ(s.Shade, ShadeEnum_kDark);
  // "nope", null and 3 each become kLight instead of failing the decode or being dropped, so the
  // list keeps its four elements.
  EXPECT_EQ(s.Shades, (std::vector<ShadeEnum>{ShadeEnum_Enum_802_3ad, ShadeEnum_kLight,
                                              ShadeEnum_kLight, ShadeEnum_kLight}));
  EXPECT_EQ(s.Count, INT64_MIN);
  EXPECT_TRUE(s.Flag);
  ASSERT_TRUE(s.Single.has_value());
  EXPECT_EQ(s.Single->N, 4);
  ASSERT_EQ(s.Leaves.size(), 2u);
  EXPECT_FALSE(s.Leaves[1].N.has_value());
}

TEST(SampleRecord, NullAndMissingMembers) {
  // A missing always-written enumeration stays 0; null reads as the first member.
  EXPECT_EQ(DecodeSample("{}").Shade, ShadeEnum_Unset);
  EXPECT_EQ(DecodeSample(R"({"shade":null})").Shade, ShadeEnum_kLight);

  // Null is accepted for each of these kinds. Optional members end up absent, even the untyped
  // one, which does not hold a null value; the others end as 0, false or an empty list.
  Sample nulls = DecodeSample(
      R"({"ratio":null,"when":null,"children":null,"extra":null,"shades":null,"count":null,"flag":null,)"
      R"("single":null,"leaves":null})");
  EXPECT_FALSE(nulls.Ratio.has_value());
  EXPECT_FALSE(nulls.When.has_value());
  EXPECT_FALSE(nulls.Children.has_value());
  EXPECT_FALSE(nulls.Extra.has_value());
  EXPECT_FALSE(nulls.Shades.has_value());
  EXPECT_EQ(nulls.Count, 0);
  EXPECT_FALSE(nulls.Flag);
  EXPECT_FALSE(nulls.Single.has_value());
  EXPECT_TRUE(nulls.Leaves.empty());

  // Null elements of an untyped list are kept as values.
  Sample kept = DecodeSample(R"({"children":[null,1]})");
  ASSERT_EQ(kept.Children->size(), 2u);
  EXPECT_TRUE((*kept.Children)[0].is_null());
}

TEST(SampleRecord, WrongKinds) {
  struct Case {
    std::string body;
    std::string want;
  } cases[] = {
      {R"({"ratio":"0.5"})",
       "json: cannot decode string into member ratio of Sample (want number)"},
      {R"({"when":"yesterday"})",
       "json: cannot decode string into member when of Sample (want RFC 3339 time)"},
      {R"({"when":1714557600})",
       "json: cannot decode number 1714557600 into member when of Sample (want RFC 3339 time)"},
      {R"({"flag":1})", "json: cannot decode number 1 into member flag of Sample (want boolean)"},
      {R"({"single":[]})", "json: cannot decode array into member single of Sample (want object)"},
      {R"({"leaves":[{"n":0.5}]})",
       "json: cannot decode number 0.5 into member n of Leaf (want integer)"},
      {"", "json: no JSON value to decode (the answer body is empty)"},
      {" \n\t ",
       "json: no JSON value to decode (the answer body holds only 4 bytes of white space)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    auto r = DecodeJson<Sample>(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.want);
  }
}

TEST(UntypedMembers, StayInTheDocumentAndReencodeExactly) {
  // 18446744073709551615 exceeds int64 and has no exact double, so it only survives if kept as an
  // unsigned integer. In this raw literal \n is a JSON escape of two characters. Numbers keep
  // their value, not their spelling: -0.5e-3 returns as -0.0005.
  const std::string children =
      R"([{"protectionSource":{"id":18446744073709551615,"name":"vm\n1"},"nodes":[{"k":[[],{},-0.5e-3]}]},)"
      R"("s",false,-12,1.5])";
  Sample s;
  {
    std::string body = R"({"count":1,"children":)" + children + "}";
    s = DecodeSample(body);
    body.assign(body.size(), 'x');  // the values must not point into the body
  }
  ASSERT_TRUE(s.Children.has_value());
  ASSERT_EQ(s.Children->size(), 5u);
  std::string again = "[";
  for (size_t i = 0; i < s.Children->size(); ++i) {
    if (i) again += ",";
    again += (*s.Children)[i].ToJson();
  }
  again += "]";
  EXPECT_EQ(
      again,
      R"([{"protectionSource":{"id":18446744073709551615,"name":"vm\n1"},"nodes":[{"k":[[],{},-0.0005]}]},)"
      R"("s",false,-12,1.5])");

  // A child decodes into a typed record by the same rules, keeping the document.
  json::RawJson first = (*s.Children)[0];
  // Clearing the sample leaves `first` as the holder of the document that the elements below point
  // into.
  s = Sample{};
  simdjson::dom::element nodes;
  ASSERT_EQ(first.element()["nodes"].get(nodes), simdjson::SUCCESS);
  // The first node has only the member "k", which Sample doesn't list, so success here also shows
  // that unknown members are ignored. The unchecked access relies on the list having one element.
  auto leaf = DecodeJsonValue<Sample>(first.At(nodes.at(0).value_unsafe()));
  ASSERT_TRUE(leaf.has_value()) << leaf.error().text();
  // The mismatch is at the top value, so the message names the record but no member.
  auto wrong = DecodeJsonValue<Leaf>(first.At(nodes));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().text(), "json: cannot decode array into Leaf (want object)");
}

TEST(Nesting, DeepTreesDecodeAndTooDeepFails) {
  // The enclosing object adds one level to the brackets: kMaxJsonDepth - 1 brackets nest exactly
  // kMaxJsonDepth deep, and kMaxJsonDepth + 1 go two levels past that.
  auto nested = [](size_t depth) {
    return R"({"count":1,"children":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  Sample deep = DecodeSample(nested(json::kMaxJsonDepth - 1));
  EXPECT_EQ(deep.Count, 1);
  const size_t n = json::kMaxJsonDepth - 1;
  EXPECT_EQ(*EncodeJson(deep), R"({"children":)" + std::string(n, '[') + std::string(n, ']') +
                                   R"(,"shade":"kLight","count":1,"flag":false})");
  auto too_deep = DecodeJson<Sample>(nested(json::kMaxJsonDepth + 1));
  ASSERT_FALSE(too_deep.has_value());
  // Searching backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the parser's own wording open.
  EXPECT_EQ(too_deep.error().text().rfind("json: invalid JSON: ", 0), 0u)
      << too_deep.error().text();
}

TEST(EncodeJson, PlainValuesAndReferences) {
  const CreateClusterResult* none = nullptr;
  const std::shared_ptr<NodeStatus> no_status;
  // Each result is computed while the array is built and checked in the loop. The literal case
  // guards against "x" being taken as a boolean, and the empty list shows that [] is written when
  // no OmitEmpty applies.
  struct Case {
    std::string name;
    apihelper::Result<std::string> got;
    std::string want;
  } cases[] = {
      {"null", EncodeJson(nullptr), "null"},
      {"pointer to nothing", EncodeJson(none), "null"},
      {"shared pointer to nothing", EncodeJson(no_status), "null"},
      {"absent string reference", EncodeJson(std::optional<std::string>()), "null"},
      {"string", EncodeJson(std::string("a\"b")), R"("a\"b")"},
      {"literal", EncodeJson("x"), R"("x")"},
      {"false", EncodeJson(false), "false"},
      {"list of records", EncodeJson(std::vector<NodeStatus>{{}, {.NodeId = 1}}),
       R"([{},{"nodeId":1}])"},
      {"empty list", EncodeJson(std::vector<NodeStatus>{}), "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.got.has_value()) << c.got.error().text();
    EXPECT_EQ(*c.got, c.want);
  }
}

TEST(EncodeJson, NonFiniteDoublesFailWithTheMember) {
  Sample s;
  s.Ratio = std::numeric_limits<double>::quiet_NaN();
  auto nan = EncodeJson(s);
  ASSERT_FALSE(nan.has_value());
  EXPECT_EQ(nan.error().text(), "json: cannot encode NaN in member ratio of Sample");
  s.Ratio = -std::numeric_limits<double>::infinity();
  // The first element is valid, so the failure comes from the second. One bad number fails the
  // whole list, and the message gives member and record but no index.
  auto inf = EncodeJson(std::vector<Sample>{Sample{}, s});
  ASSERT_FALSE(inf.has_value());
  EXPECT_EQ(inf.error().text(), "json: cannot encode an infinite number in member ratio of Sample");
}

}  // namespace
}  // namespace models
