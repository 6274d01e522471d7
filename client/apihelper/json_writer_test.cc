/*
 * Pins the exact text that the JSON writers, the RFC 3339 formatter and the value encoder produce,
 * byte for byte. The lower-level writers append to a caller's string and are tested directly,
 * through tables of inputs and expected output. The EncodeJsonTest cases then go through
 * EncodeValueJson and check how value kinds, nil states and nesting come out as JSON. Expected
 * strings are literals, not results of a second writer, so a change of format has to be made here
 * by hand.
 */
#include "apihelper/json_writer.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace apihelper {
namespace {

TEST(AppendJsonStringTest, EscapesByItsRule) {
  struct Case {
    std::string name;
    std::string in;
    std::string standard;
    std::string html_safe;
  };
  const std::vector<Case> cases = {
      {"plain", "plain", R"("plain")", R"("plain")"},
      {"empty", "", R"("")", R"("")"},
      {"quote and backslash", "q\"b\\s/", R"("q\"b\\s/")", R"("q\"b\\s/")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")", R"("\n\r\t\u0008\u000c")"},
      {"other control characters", std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")",
       R"("\u0000\u0001\u001f")"},
      {"DEL passes", "\x7f", "\"\x7f\"", "\"\x7f\""},
      {"HTML characters", "<a>&", R"("<a>&")", R"("\u003ca\u003e\u0026")"},
      {"valid UTF-8 passes", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
       "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\"\xe2\x80\xa8\xe2\x80\xa9\"",
       R"("\u2028\u2029")"},
      // Not UTF-8: each byte outside a valid sequence stands for itself.
      {"stray continuation byte", "a\x80z", R"("a\ufffdz")", R"("a\ufffdz")"},
      {"invalid lead byte", "\xff", R"("\ufffd")", R"("\ufffd")"},
      {"truncated sequence", "\xe2\x82", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"overlong form", "\xc0\xaf", R"("\ufffd\ufffd")", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")", R"("\ufffd\ufffd\ufffd")"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")",
       R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"bad byte between good ones", "\xc3\xa9\xfe\xc3\xa9", "\"\xc3\xa9\\ufffd\xc3\xa9\"",
       "\"\xc3\xa9\\ufffd\xc3\xa9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with text already in the string, so the check also fails if the writer overwrites
    // instead of appending.
    std::string standard = "x";
    AppendJsonString(&standard, c.in, JsonEscaping::kStandard);
    EXPECT_EQ(standard, "x" + c.standard);
    std::string html_safe;
    AppendJsonString(&html_safe, c.in, JsonEscaping::kHtmlSafe);
    EXPECT_EQ(html_safe, c.html_safe);
  }
}

TEST(AppendJsonNumberTest, ShortestTextThatReadsBack) {
  struct Case {
    double in;
    std::string want;
  };
  // The rows at 1e20 and 1e21, and at 1e-6 and 1e-7, sit on either side of the two switches
  // between plain decimal and exponent form. 5e-324 and 1.7976931348623157e308 are the smallest
  // and largest positive doubles.
  const std::vector<Case> cases = {
      {0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {1e6, "1000000"},
      {1e20, "100000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.25e-10, "-1.25e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    ASSERT_TRUE(AppendJsonNumber(&out, c.in));
    EXPECT_EQ(out, c.want);
    // Negative zero compares equal to zero, so for that row only the text comparison above proves
    // that the sign is kept.
    EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.in);
  }
  std::string out;
  // Widened to double first, 0.1f would print as 0.10000000149011612, so this needs the float
  // overload.
  ASSERT_TRUE(AppendJsonNumber(&out, 0.1f));  // the float's own shortest digits
  EXPECT_EQ(out, "0.1");
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    std::string none;
    // Failure must leave the output untouched as well, so that a caller is not left with half a
    // number in its text.
    EXPECT_FALSE(AppendJsonNumber(&none, bad));
    EXPECT_EQ(none, "");
  }
}

TEST(FormatRfc3339Test, UtcWithTheDigitsNeeded) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  const absl::Time base = absl::FromUnixSeconds(1714557600);  // 2024-05-01 10:00:00 UTC
  // The row one microsecond before the epoch makes sure the fraction counts forward from the
  // earlier whole second: 23:59:59 plus .999999, not a negative fraction of 00:00:00.
  const std::vector<std::pair<absl::Time, std::string>> cases = {
      {base, "2024-05-01T10:00:00Z"},
      {base + absl::Milliseconds(250), "2024-05-01T10:00:00.25Z"},
      {base + absl::Nanoseconds(1), "2024-05-01T10:00:00.000000001Z"},
      {absl::UnixEpoch() - absl::Microseconds(1), "1969-12-31T23:59:59.999999Z"},
      // Four digits of year, as RFC 3339 has them.
      {absl::FromCivil(absl::CivilSecond(5, 1, 2, 3, 4, 5), utc), "0005-01-02T03:04:05Z"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(FormatRfc3339(in), want);
}

TEST(EncodeJsonTest, Numbers) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(1.5), "1.5"},
      {Value(1e-7), "1e-7"},
      {Value(0.1f), "0.1"},
      {Value(int64_t{-9}), "-9"},
  };
  // The fallback text turns a failed encoding into a readable mismatch instead of an exception
  // from an empty optional.
  for (const auto& [in, out] : cases) EXPECT_EQ(EncodeValueJson(in).value_or("<fail>"), out) << out;
  EXPECT_FALSE(EncodeValueJson(Value(std::numeric_limits<double>::infinity())).has_value());
}

TEST(EncodeJsonTest, Values) {
  EXPECT_EQ(EncodeValueJson(Value()).value(), "null");
  EXPECT_EQ(EncodeValueJson(Value::NilRef()).value(), "null");
  // 1500 ms after the epoch is one whole second and a half, and the fraction is cut to the single
  // digit it needs.
  EXPECT_EQ(EncodeValueJson(Value(absl::UnixEpoch() + absl::Milliseconds(1500))).value(),
            R"("1970-01-01T00:00:01.5Z")");
  EXPECT_EQ(EncodeValueJson(Value(Uuid{"u"})).value(), R"("u")");
  // A default List holds no items object at all, which is nil, so inside the map it is written as
  // null and not as [].
  EXPECT_EQ(EncodeValueJson(Value(List{std::vector<Value>{
                                Value(Map{std::map<std::string, Value>{{"k", Value(List{})}}})}}))
                .value(),
            R"([{"k":null}])");
}

}  // namespace
}  // namespace apihelper
