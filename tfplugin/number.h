// Exact numbers for plug-in values. A number is held as an int64 when it is
// integral and in range, otherwise as an exact decimal (digits and a power of
// ten), or as an infinity. Nothing is rounded through a double.
#ifndef TRELVANE_TFPLUGIN_NUMBER_H_
#define TRELVANE_TFPLUGIN_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tfplugin {

class Number {
 public:
  // Zero.
  Number() = default;

  static Number FromInt(int64_t v);
  static Number FromUint(uint64_t v);
  // The exact value of `d`; nullopt for NaN.
  static std::optional<Number> FromDouble(double d);
  // Parses decimal text: optional sign, digits with an optional fraction and
  // an optional exponent ("12", "-0.5", "1e20", "1.5E-3"). nullopt when the
  // text is not a number or its exponent is beyond +-1000000.
  static std::optional<Number> Parse(std::string_view text);
  static Number Infinity(bool negative);

  bool IsInt64() const { return kind_ == Rep::kInt; }
  // Valid when IsInt64().
  int64_t int64() const { return int_; }
  bool IsInfinite() const { return kind_ == Rep::kPosInf || kind_ == Rep::kNegInf; }
  bool IsIntegral() const;

  // The value as an int64: exact when IsInt64(), else truncated toward zero
  // when in range, else 0.
  int64_t ToInt64Lossy() const;
  // The nearest double.
  double ToDouble() const;
  // The double whose value is exactly this number, if there is one.
  std::optional<double> ExactDouble() const;

  // Plain decimal text ("12", "-0.5", "100000000000000000000"); scientific
  // form only for extreme exponents. Infinities are "+Inf" / "-Inf".
  std::string ToString() const;

  // Numeric order: -1, 0 or 1.
  int Compare(const Number& other) const;
  bool operator==(const Number& other) const { return Compare(other) == 0; }

 private:
  enum class Rep : uint8_t { kInt, kDecimal, kPosInf, kNegInf };

  // Sign, digits (no leading or trailing zeros) and exponent of a finite
  // number; zero has empty digits.
  struct Decimal {
    bool negative = false;
    std::string digits;
    int64_t exponent = 0;
  };
  Decimal ToDecimal() const;
  static Number FromDecimal(Decimal d);

  Rep kind_ = Rep::kInt;
  int64_t int_ = 0;
  // Used when kind_ == kDecimal: value = (-1)^negative_ * digits_ * 10^exponent_.
  bool negative_ = false;
  std::string digits_;
  int64_t exponent_ = 0;
};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_NUMBER_H_
