/*
 * Holds exact numbers and converts them to and from text, doubles and integers. Parse reduces text
 * to a sign, digits and a power of ten, and FromDecimal then stores an int64 if the value fits and
 * the digits if not. FromDouble takes the same route for values it cannot cast directly, so an
 * integer within int64 range ends up as an int64 whichever factory made it. Compare and
 * ExactDouble build on these forms, so neither loses digits.
 */
#include "tfplugin/number.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "absl/strings/str_cat.h"

namespace tfplugin {
namespace {

// Parse applies this limit to the written exponent and again to the position of the decimal point.
// Exponent arithmetic therefore stays far from int64 overflow.
constexpr int64_t kMaxExponent = 1000000;
// Longer plain renderings switch to scientific form.
constexpr int64_t kMaxPlainZeros = 400;

}  // namespace

Number Number::FromInt(int64_t v) {
  Number n;
  n.int_ = v;
  return n;
}

Number Number::FromUint(uint64_t v) {
  if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return FromInt(static_cast<int64_t>(v));
  }
  // The int64 attempt in FromDecimal fails for these values, so they are kept as digits.
  return FromDecimal({false, std::to_string(v), 0});
}

Number Number::Infinity(bool negative) {
  Number n;
  n.kind_ = negative ? Rep::kNegInf : Rep::kPosInf;
  return n;
}

std::optional<Number> Number::FromDouble(double d) {
  if (std::isnan(d)) return std::nullopt;
  // Infinity has to leave before the text step below, because snprintf prints it as a word that
  // Parse rejects.
  if (std::isinf(d)) return Infinity(d < 0);
  // 2^63 itself does not fit, so the bound is exclusive.
  if (d == std::trunc(d) && d > -9223372036854775808.0 && d < 9223372036854775808.0) {
    // -2^63 misses this branch as well, but still becomes an int64: it goes through Parse and
    // FromDecimal, which accept int64 min.
    return FromInt(static_cast<int64_t>(d));
  }
  // glibc prints the exact binary value; a double has at most 767
  // significant decimal digits.
  char buf[900];
  // One digit before the point and 767 after it cover the longest expansion. With sign, point and
  // exponent that is at most 775 characters, so the buffer is large enough.
  std::snprintf(buf, sizeof buf, "%.767e", d);
  return Parse(buf);
}

std::optional<Number> Number::Parse(std::string_view s) {
  size_t i = 0;
  Decimal d;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    d.negative = s[i] == '-';
    ++i;
  }
  std::string digits;
  int64_t frac_len = 0;
  bool any_digit = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    digits.push_back(s[i++]);
    any_digit = true;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      digits.push_back(s[i++]);
      ++frac_len;
      any_digit = true;
    }
  }
  // Digits may stand on either side of the point, so ".5" and "5." are accepted, but "." alone is
  // not.
  if (!any_digit) return std::nullopt;
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
      exp_neg = s[i] == '-';
      ++i;
    }
    bool exp_digit = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      exp = exp * 10 + (s[i++] - '0');
      exp_digit = true;
      // Checking after each digit keeps the multiplication from overflowing, however long the
      // exponent text is.
      if (exp > kMaxExponent) return std::nullopt;
    }
    if (!exp_digit) return std::nullopt;
    if (exp_neg) exp = -exp;
  }
  if (i != s.size()) return std::nullopt;
  size_t first = digits.find_first_not_of('0');
  // Zero drops its sign and exponent, so "-0" and "0e5" both give plain zero.
  if (first == std::string::npos) return FromInt(0);
  digits.erase(0, first);
  // Example: "300.000" has digits 300000 and three fraction digits, so the exponent is -3.
  // Stripping five trailing zeros raises it to 2, leaving 3 * 10^2.
  exp -= frac_len;
  size_t last = digits.find_last_not_of('0');
  exp += static_cast<int64_t>(digits.size() - 1 - last);
  digits.erase(last + 1);
  // The sum is the position of the decimal point. A fraction can push it past the limit even if
  // the written exponent passed: "0.001e-999999" gives -1000001 and is refused.
  if (exp + static_cast<int64_t>(digits.size()) > kMaxExponent ||
      exp + static_cast<int64_t>(digits.size()) < -kMaxExponent) {
    return std::nullopt;
  }
  d.digits = std::move(digits);
  d.exponent = exp;
  return FromDecimal(std::move(d));
}

Number Number::FromDecimal(Decimal d) {
  if (d.digits.empty()) return FromInt(0);
  // An int64 has at most 19 digits, so longer values are not tried. A negative exponent means a
  // fraction, since Parse has stripped trailing zeros.
  if (d.exponent >= 0 && static_cast<int64_t>(d.digits.size()) + d.exponent <= 19) {
    // Accumulate as a negative value so that int64 min fits.
    int64_t v = 0;
    bool fits = true;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    auto push = [&](int digit) {
      // Tested before multiplying, because signed overflow is undefined. The last digit may be at
      // most 8 once v is -922337203685477580.
      if (v < kMin / 10 || (v == kMin / 10 && digit > -(kMin % 10))) {
        fits = false;
        return;
      }
      v = v * 10 - digit;
    };
    for (char c : d.digits) push(c - '0');
    for (int64_t k = 0; k < d.exponent && fits; ++k) push(0);
    // int64 min has no positive counterpart, so +9223372036854775808 stays a decimal while the
    // negative value fits.
    if (fits && (d.negative || v != kMin)) {
      return FromInt(d.negative ? v : -v);
    }
  }
  Number n;
  n.kind_ = Rep::kDecimal;
  n.negative_ = d.negative;
  n.digits_ = std::move(d.digits);
  n.exponent_ = d.exponent;
  return n;
}

// For finite numbers only: an infinity would come back as zero, so Compare sorts infinities out
// first. An int64 is split on the fly, 1200 becoming digits "12" with exponent 2.
Number::Decimal Number::ToDecimal() const {
  if (kind_ == Rep::kDecimal) return {negative_, digits_, exponent_};
  Decimal d;
  if (int_ == 0) return d;
  d.negative = int_ < 0;
  // Magnitude as unsigned so that int64 min is safe.
  uint64_t mag =
      d.negative ? uint64_t{0} - static_cast<uint64_t>(int_) : static_cast<uint64_t>(int_);
  d.digits = std::to_string(mag);
  size_t last = d.digits.find_last_not_of('0');
  d.exponent = static_cast<int64_t>(d.digits.size() - 1 - last);
  d.digits.erase(last + 1);
  return d;
}

bool Number::IsIntegral() const {
  if (kind_ == Rep::kInt) return true;
  return kind_ == Rep::kDecimal && exponent_ >= 0;
}

int64_t Number::ToInt64Lossy() const {
  if (kind_ == Rep::kInt) return int_;
  double d = std::trunc(ToDouble());
  if (d > -9223372036854775808.0 && d < 9223372036854775808.0) return static_cast<int64_t>(d);
  return 0;
}

double Number::ToDouble() const {
  switch (kind_) {
    case Rep::kInt:
      return static_cast<double>(int_);
    case Rep::kPosInf:
      return std::numeric_limits<double>::infinity();
    case Rep::kNegInf:
      return -std::numeric_limits<double>::infinity();
    case Rep::kDecimal:
      break;
  }
  // strtod rounds to the nearest double and returns an infinity when the value is too large, which
  // ExactDouble has to check for.
  std::string text = absl::StrCat(negative_ ? "-" : "", digits_, "e", exponent_);
  return std::strtod(text.c_str(), nullptr);
}

std::optional<double> Number::ExactDouble() const {
  if (IsInfinite()) return ToDouble();
  // No double has more significant digits than this, so the conversion can be skipped.
  if (kind_ == Rep::kDecimal && digits_.size() > 767) return std::nullopt;
  double d = ToDouble();
  if (std::isinf(d)) return std::nullopt;
  // Converting back exposes any rounding: 1.5 returns unchanged, while 0.1 returns as a longer
  // decimal and is refused.
  std::optional<Number> back = FromDouble(d);
  if (back && *back == *this) return d;
  return std::nullopt;
}

std::string Number::ToString() const {
  switch (kind_) {
    case Rep::kInt:
      return std::to_string(int_);
    case Rep::kPosInf:
      return "+Inf";
    case Rep::kNegInf:
      return "-Inf";
    case Rep::kDecimal:
      break;
  }
  std::string out = negative_ ? "-" : "";
  const int64_t n = static_cast<int64_t>(digits_.size());
  // Example: digits 123456 with exponent -3 give 3, hence "123.456". Digit 1 with exponent -7
  // gives -6, so six zeros follow "0.". In scientific form, 15 with exponent 5000 gives 5002,
  // hence "1.5e5001".
  const int64_t point = n + exponent_;  // digits before the decimal point
  if (exponent_ >= 0 && exponent_ <= kMaxPlainZeros) {
    absl::StrAppend(&out, digits_, std::string(exponent_, '0'));
  } else if (exponent_ < 0 && point > 0) {
    absl::StrAppend(&out, digits_.substr(0, point), ".", digits_.substr(point));
  } else if (exponent_ < 0 && -point <= kMaxPlainZeros) {
    absl::StrAppend(&out, "0.", std::string(-point, '0'), digits_);
  } else {
    absl::StrAppend(&out, digits_.substr(0, 1));
    if (n > 1) absl::StrAppend(&out, ".", digits_.substr(1));
    absl::StrAppend(&out, "e", point - 1);
  }
  return out;
}

int Number::Compare(const Number& o) const {
  auto rank = [](const Number& x) {
    return x.kind_ == Rep::kNegInf ? -1 : x.kind_ == Rep::kPosInf ? 1 : 0;
  };
  if (rank(*this) != rank(o)) return rank(*this) < rank(o) ? -1 : 1;
  if (rank(*this) != 0) return 0;
  if (kind_ == Rep::kInt && o.kind_ == Rep::kInt) {
    return int_ < o.int_ ? -1 : int_ > o.int_ ? 1 : 0;
  }
  Decimal a = ToDecimal();
  Decimal b = o.ToDecimal();
  auto sign = [](const Decimal& d) { return d.digits.empty() ? 0 : d.negative ? -1 : 1; };
  if (sign(a) != sign(b)) return sign(a) < sign(b) ? -1 : 1;
  if (sign(a) == 0) return 0;
  // Same sign: compare magnitudes, then flip for negatives.
  int mag = 0;
  // Digits have no leading zeros, so the number whose point lies further right has the larger
  // magnitude.
  int64_t pa = static_cast<int64_t>(a.digits.size()) + a.exponent;
  int64_t pb = static_cast<int64_t>(b.digits.size()) + b.exponent;
  if (pa != pb) {
    mag = pa < pb ? -1 : 1;
  } else {
    size_t len = std::max(a.digits.size(), b.digits.size());
    for (size_t k = 0; k < len && mag == 0; ++k) {
      // The shorter number is padded with zeros. 1e20 and 100000000000000000001 both have 21
      // digits before the point and differ only in the last one.
      char ca = k < a.digits.size() ? a.digits[k] : '0';
      char cb = k < b.digits.size() ? b.digits[k] : '0';
      if (ca != cb) mag = ca < cb ? -1 : 1;
    }
  }
  return a.negative ? -mag : mag;
}

}  // namespace tfplugin
