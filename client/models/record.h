// Records of the management API: plain structs described by a member table.
//
// A record is a plain struct whose member names are the JSON keys with the
// first letter upper-cased (`clusterName` -> `ClusterName`). Right after the
// struct, inside namespace models, its member table lists every member in
// wire order with its key and how it is held:
//
//   struct VirtualNodeConfiguration {
//     std::optional<int64_t> NodeId{};
//     std::optional<std::string> NodeIp{};
//   };
//   MODELS_RECORD(VirtualNodeConfiguration,
//                 Optional("nodeId", &R::NodeId),
//                 Optional("nodeIp", &R::NodeIp));
//
// Every member has a default initializer (`{}`, or `XxxEnum_Unset`), so that
// designated initializers can leave members out without compiler warnings.
//
// How a member is held decides how it travels:
//
//   Optional(key, &R::M)   M is std::optional<T>, T a string, int64_t, bool,
//                          double, absl::Time, record, json::RawJson or std::vector<…>.
//                          Written whenever present (0, false, "" and [] too),
//                          left out when absent. Reading null or a missing key
//                          leaves it absent.
//   OmitEmpty(key, &R::M)  M is an enumeration or a std::vector of records.
//                          Left out when 0 / empty. A missing key leaves 0 or
//                          an empty list.
//   Always(key, &R::M)     M is a string, int64_t, bool, double, enumeration,
//                          record, or a list held as std::optional<std::vector<T>>.
//                          Always written: "", 0, false, the nested object, the
//                          enumeration's wire string (the first one for 0), and
//                          a list as [] when empty or null when absent.
//
// Reading matches keys exactly first and otherwise ignoring ASCII case (an
// exact key wins over a case-insensitive one wherever either stands), skips
// unknown keys, and fails the whole decode when a member holds a JSON value of
// the wrong kind. JSON null leaves a member absent or unchanged (zero), except
// that an enumeration reads null, like any non-string, as its first member.
#ifndef TRELVANE_MODELS_RECORD_H_
#define TRELVANE_MODELS_RECORD_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "absl/time/time.h"
#include "json/raw_json.h"
#include "models/enum.h"

namespace models {

// Specialised by MODELS_RECORD for each record: `kName` and `kFields`.
template <class R>
struct RecordTable;

template <class R>
concept Record = std::is_class_v<R> && requires {
  RecordTable<R>::kName;
  RecordTable<R>::kFields;
};

enum class Hold { kOptional, kOmitEmpty, kAlways };

template <class R, class M, Hold H>
struct Field {
  using Record = R;
  using Member = M;
  static constexpr Hold kHold = H;
  std::string_view key;
  M R::*member;
};

namespace record_internal {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsRecordVector : std::false_type {};
template <class T>
struct IsRecordVector<std::vector<T>> : std::bool_constant<Record<T>> {};
template <class T>
struct IsOptionalVector : std::false_type {};
template <class T>
struct IsOptionalVector<std::optional<std::vector<T>>> : std::true_type {};

}  // namespace record_internal

template <class R, class M>
constexpr Field<R, M, Hold::kOptional> Optional(std::string_view key, M R::*member) {
  static_assert(record_internal::IsOptional<M>::value,
                "an optional member is held as std::optional<T>");
  return {key, member};
}

template <class R, class M>
constexpr Field<R, M, Hold::kOmitEmpty> OmitEmpty(std::string_view key, M R::*member) {
  static_assert(Enumeration<M> || record_internal::IsRecordVector<M>::value,
                "a leave-out-when-empty member is an enumeration or a std::vector of records");
  return {key, member};
}

template <class R, class M>
constexpr Field<R, M, Hold::kAlways> Always(std::string_view key, M R::*member) {
  static_assert(
      !record_internal::IsVector<M>::value,
      "an always-written list is held as std::optional<std::vector<T>> (absent writes null)");
  static_assert(
      !record_internal::IsOptional<M>::value || record_internal::IsOptionalVector<M>::value,
      "an always-written member is held by value, except a list");
  return {key, member};
}

}  // namespace models

// Declares the member table of record `Type`; the field list may name the
// record as `R`. Must be used inside namespace models.
#define MODELS_RECORD(Type, ...)                                  \
  template <>                                                     \
  struct RecordTable<Type> {                                      \
    using R = Type;                                               \
    static constexpr std::string_view kName = #Type;              \
    static constexpr auto kFields = std::make_tuple(__VA_ARGS__); \
  }

#endif  // TRELVANE_MODELS_RECORD_H_
