/*
 * Checks number parsing, rendering, ordering and conversion from and to doubles. Most tests walk a
 * table of decimal texts, with cases placed at the edges where the representation changes: the
 * ends of the int64 range, and values a double can or cannot hold exactly.
 */
#include "tfplugin/number.h"

#include <cmath>

#include "gtest/gtest.h"

namespace tfplugin {
namespace {

TEST(NumberTest, ParseKeepsExactValue) {
  struct Case {
    const char* text;
    bool is_int;
    int64_t int_value;
    const char* rendered;
  };
  // The int64 edges matter most here. 9223372036854775808 is one above the maximum and must stay a
  // decimal, while the same digits with a minus sign still fit.
  const Case cases[] = {
      {"0", true, 0, "0"},
      {"-0", true, 0, "0"},
      {"1e3", true, 1000, "1000"},
      {"1.5e1", true, 15, "15"},
      {"+42", true, 42, "42"},
      {"300.000", true, 300, "300"},
      {"-9223372036854775808", true, INT64_MIN, "-9223372036854775808"},
      {"9223372036854775807", true, INT64_MAX, "9223372036854775807"},
      {"9223372036854775808", false, 0, "9223372036854775808"},
      {"12345678901234567890123", false, 0, "12345678901234567890123"},
      {"1e20", false, 0, "100000000000000000000"},
      {"0.1", false, 0, "0.1"},
      {"-0.50", false, 0, "-0.5"},
      {"1e-7", false, 0, "0.0000001"},
      {"123.456", false, 0, "123.456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto n = Number::Parse(c.text);
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(n->IsInt64(), c.is_int);
    // int64() is valid only for the int64 form, so the 0 in the other rows is a filler that is not
    // compared.
    if (c.is_int) {
      EXPECT_EQ(n->int64(), c.int_value);
    }
    EXPECT_EQ(n->ToString(), c.rendered);
  }
}

TEST(NumberTest, ParseRejectsMalformedText) {
  // Spaces, a second point and the "x" of "0x10" all fail because the whole text must be consumed.
  // "1e9999999" is well formed but beyond the exponent limit.
  for (const char* text :
       {"", "-", "+", ".", "1e", "1e+", "abc", "1.2.3", "1 ", " 1", "0x10", "1e9999999", "Inf"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Number::Parse(text).has_value());
  }
}

TEST(NumberTest, ExtremeExponentsRenderInScientificForm) {
  auto n = Number::Parse("1e5000");
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(n->ToString(), "1e5000");
  // The scientific form must parse back to the same number, so no value is lost by switching to
  // it.
  auto back = Number::Parse(n->ToString());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *n);
}

TEST(NumberTest, CompareIsNumeric) {
  // Ascending order; equal neighbours are written twice in different forms.
  const char* ascending[] = {"-1e30",
                             "-9223372036854775809",
                             "-2",
                             "-1.5",
                             "-0.1",
                             "0",
                             "0.1",
                             "0.5",
                             "1",
                             "1.5",
                             "300",
                             "1e20",
                             "100000000000000000001",
                             "12345678901234567890123"};
  // Each neighbouring pair is compared in both directions, so a sign error in either order shows
  // up. New entries must keep the list strictly ascending.
  for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SCOPED_TRACE(ascending[i]);
    auto a = *Number::Parse(ascending[i]);
    auto b = *Number::Parse(ascending[i + 1]);
    EXPECT_EQ(a.Compare(b), -1);
    EXPECT_EQ(b.Compare(a), 1);
  }
  // The same value must compare equal whether it came from text or from a double, and trailing
  // zeros such as in "1.50" must not matter.
  EXPECT_EQ(*Number::Parse("1e20"), *Number::FromDouble(1e20));
  EXPECT_EQ(*Number::Parse("1.50"), *Number::FromDouble(1.5));
  // Infinities lie outside even very large finite values on both sides.
  EXPECT_EQ(Number::Infinity(true).Compare(*Number::Parse("-1e300")), -1);
  EXPECT_EQ(Number::Infinity(false).Compare(*Number::Parse("1e300")), 1);
}

TEST(NumberTest, ExactDoubleOnlyWhenTheDoubleHoldsTheValue) {
  struct Case {
    const char* text;
    bool exact;
  };
  // 9223372036854775808 is 2^63 and therefore exact. 18446744073709551615 is 2^64 - 1, which a
  // double rounds up to 2^64, so it has no exact form.
  const Case cases[] = {
      {"1.5", true},
      {"0.5", true},
      {"1e20", true},
      {"9223372036854775808", true},
      {"0.1", false},
      {"18446744073709551615", false},
      {"12345678901234567890123", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Number::Parse(c.text)->ExactDouble().has_value(), c.exact);
  }
}

TEST(NumberTest, FromDoubleIsExact) {
  // 0.1 as a double is not 0.1; its exact expansion is kept.
  auto n = Number::FromDouble(0.1);
  ASSERT_TRUE(n.has_value());
  EXPECT_NE(*n, *Number::Parse("0.1"));
  // 22 characters are "0." and 20 decimals, enough to reach the digits where the double departs
  // from 0.1.
  EXPECT_EQ(n->ToString().substr(0, 22), "0.10000000000000000555");
  EXPECT_FALSE(Number::FromDouble(std::nan("")).has_value());
  EXPECT_EQ(Number::FromUint(UINT64_MAX).ToString(), "18446744073709551615");
}

}  // namespace
}  // namespace tfplugin
