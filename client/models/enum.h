// Enumerations of the management API.
//
// An enumeration is an unscoped `enum XxxEnum : int64_t` whose members are
// numbered from 1 in the order of their wire strings; 0 (`XxxEnum_Unset`) is
// no member and means "not set". Being unscoped with a 64-bit base, it can hold
// any integer, which the conversions below handle.
//
// Each enumeration is declared once, by its list of wire strings:
//
//   MODELS_ENUM(ClusterTypeEnum, kPhysical, kVirtualRobo, kMicrosoftCloud);
//
// which defines
//   - the constants `ClusterTypeEnum_kPhysical` = 1, `ClusterTypeEnum_kVirtualRobo` = 2, …
//     and `ClusterTypeEnum_Unset` = 0;
//   - `std::string ClusterTypeEnumToValue(ClusterTypeEnum)`: the wire string of
//     a value from 2 to the number of members; every other value (1, 0,
//     negative, too large) gives the first member's wire string;
//   - `ClusterTypeEnum ClusterTypeEnumFromValue(std::string_view)`: the member
//     whose wire string equals the text byte for byte; any other text,
//     including the empty one, gives 1;
//   - `std::vector<std::string> ClusterTypeEnumArrayToValue(const std::vector<ClusterTypeEnum>&)`:
//     ToValue of each element;
//   - `EnumTable<ClusterTypeEnum>`, through which the JSON codec writes the
//     wire string and reads it back (a JSON value that is not a string reads
//     as the empty text, hence as the first member; reading never fails).
//
// Wire strings are written as identifiers and turned into text by the
// preprocessor, so they must be made of letters, digits and underscores.
// Must be used inside namespace models.
#ifndef TRELVANE_MODELS_ENUM_H_
#define TRELVANE_MODELS_ENUM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace models {

// Specialised by MODELS_ENUM for each enumeration: `kName` (the C++ type name)
// and `kWire` (the wire strings in member order).
template <class E>
struct EnumTable;

template <class E>
concept Enumeration = std::is_enum_v<E> && requires {
  EnumTable<E>::kWire;
  EnumTable<E>::kName;
};

template <Enumeration E>
constexpr std::string_view EnumToWire(E value) {
  constexpr auto& wire = EnumTable<E>::kWire;
  const int64_t v = static_cast<int64_t>(value);
  if (v >= 2 && v <= static_cast<int64_t>(std::size(wire))) return wire[v - 1];
  return wire[0];
}

template <Enumeration E>
constexpr E EnumFromWire(std::string_view text) {
  constexpr auto& wire = EnumTable<E>::kWire;
  for (size_t i = 0; i < std::size(wire); ++i) {
    if (wire[i] == text) return static_cast<E>(i + 1);
  }
  return static_cast<E>(1);
}

template <Enumeration E>
std::vector<std::string> EnumArrayToWire(const std::vector<E>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (E v : values) out.emplace_back(EnumToWire(v));
  return out;
}

}  // namespace models

// Preprocessor iteration over up to 256 arguments: MODELS_PP_FOR_EACH(m, ctx, a, b)
// expands to m(ctx, a) m(ctx, b).
#define MODELS_PP_PARENS ()
#define MODELS_PP_EXPAND(...) \
  MODELS_PP_EXPAND4(MODELS_PP_EXPAND4(MODELS_PP_EXPAND4(MODELS_PP_EXPAND4(__VA_ARGS__))))
#define MODELS_PP_EXPAND4(...) \
  MODELS_PP_EXPAND3(MODELS_PP_EXPAND3(MODELS_PP_EXPAND3(MODELS_PP_EXPAND3(__VA_ARGS__))))
#define MODELS_PP_EXPAND3(...) \
  MODELS_PP_EXPAND2(MODELS_PP_EXPAND2(MODELS_PP_EXPAND2(MODELS_PP_EXPAND2(__VA_ARGS__))))
#define MODELS_PP_EXPAND2(...) \
  MODELS_PP_EXPAND1(MODELS_PP_EXPAND1(MODELS_PP_EXPAND1(MODELS_PP_EXPAND1(__VA_ARGS__))))
#define MODELS_PP_EXPAND1(...) __VA_ARGS__
#define MODELS_PP_FOR_EACH(macro, ctx, ...) \
  __VA_OPT__(MODELS_PP_EXPAND(MODELS_PP_FOR_EACH_STEP(macro, ctx, __VA_ARGS__)))
#define MODELS_PP_FOR_EACH_STEP(macro, ctx, first, ...) \
  macro(ctx, first) __VA_OPT__(MODELS_PP_FOR_EACH_AGAIN MODELS_PP_PARENS(macro, ctx, __VA_ARGS__))
#define MODELS_PP_FOR_EACH_AGAIN() MODELS_PP_FOR_EACH_STEP

#define MODELS_ENUM_CONSTANT_(Name, wire) Name##_##wire,
#define MODELS_ENUM_WIRE_(Name, wire) #wire,

#define MODELS_ENUM(Name, ...)                                                            \
  enum Name : int64_t {                                                                   \
    Name##_Unset = 0,                                                                     \
    MODELS_PP_FOR_EACH(MODELS_ENUM_CONSTANT_, Name, __VA_ARGS__)                          \
  };                                                                                      \
  template <>                                                                             \
  struct EnumTable<Name> {                                                                \
    static constexpr std::string_view kName = #Name;                                      \
    static constexpr std::string_view kWire[] = {                                         \
        MODELS_PP_FOR_EACH(MODELS_ENUM_WIRE_, Name, __VA_ARGS__)};                        \
  };                                                                                      \
  inline std::string Name##ToValue(Name value) { return std::string(EnumToWire(value)); } \
  inline Name Name##FromValue(std::string_view text) { return EnumFromWire<Name>(text); } \
  inline std::vector<std::string> Name##ArrayToValue(const std::vector<Name>& values) {   \
    return EnumArrayToWire(values);                                                       \
  }                                                                                       \
  static_assert(true, "")

#endif  // TRELVANE_MODELS_ENUM_H_
