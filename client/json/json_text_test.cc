#include "json/json_text.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "absl/time/time.h"
#include "gtest/gtest.h"

namespace json {
namespace {

TEST(AppendJsonString, EscapesWhatJsonRequiresAndRepairsBadUtf8) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  } cases[] = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"quote and backslash", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {"other control characters", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"DEL passes", "\x7f", "\"\x7f\""},
      {"two-byte UTF-8 passes", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"four-byte UTF-8 passes", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
      {"stray continuation byte", "a\x80z", R"("a\ufffdz")"},
      {"invalid lead byte", "\xff", R"("\ufffd")"},
      {"truncated sequence at the end", "\xe2\x82", R"("\ufffd\ufffd")"},
      {"overlong form", "\xc0\xaf", R"("\ufffd\ufffd")"},
      {"surrogate", "\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
      {"bad byte between good ones", "\xc3\xa9\xfe\xc3\xa9", "\"\xc3\xa9\\ufffd\xc3\xa9\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.want);
  }
}

TEST(AppendJsonDouble, ShortestRoundTripText) {
  struct Case {
    double in;
    std::string want;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {100, "100"},
      {1e6, "1000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e21, "1e+21"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-2.5e-10, "-2.5e-10"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    ASSERT_TRUE(AppendJsonDouble(out, c.in));
    EXPECT_EQ(out, c.want);
    EXPECT_EQ(std::strtod(out.c_str(), nullptr), c.in);
  }
  for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    std::string out;
    EXPECT_FALSE(AppendJsonDouble(out, bad));
    EXPECT_EQ(out, "");
  }
}

TEST(JsonTime, WritesRfc3339InUtcWithTheDigitsNeededAndReadsOffsets) {
  const absl::Time base = absl::FromUnixSeconds(1714557600);  // 2024-05-01 10:00:00 UTC
  struct Case {
    absl::Time in;
    std::string want;
  } cases[] = {
      {base, R"("2024-05-01T10:00:00Z")"},
      {base + absl::Milliseconds(250), R"("2024-05-01T10:00:00.25Z")"},
      {base + absl::Nanoseconds(1), R"("2024-05-01T10:00:00.000000001Z")"},
      {absl::UnixEpoch() - absl::Microseconds(1), R"("1969-12-31T23:59:59.999999Z")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::string out;
    AppendJsonTime(out, c.in);
    EXPECT_EQ(out, c.want);
    absl::Time back;
    ASSERT_TRUE(ParseJsonTime(out.substr(1, out.size() - 2), &back));
    EXPECT_EQ(back, c.in);
  }
  absl::Time t;
  ASSERT_TRUE(ParseJsonTime("2024-05-01T12:00:00.25+02:00", &t));
  EXPECT_EQ(t, base + absl::Milliseconds(250));
  EXPECT_FALSE(ParseJsonTime("2024-05-01", &t));
  EXPECT_FALSE(ParseJsonTime("yesterday", &t));
}

}  // namespace
}  // namespace json
