// A value of any kind as the request layer turns it into text for headers,
// query strings and path templates. The kinds mirror what an operation can
// hand over: plain strings and numbers, references to them (which may point
// to nothing), lists, maps and records.
#ifndef TRELVANE_APIHELPER_VALUE_H_
#define TRELVANE_APIHELPER_VALUE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "absl/time/time.h"

namespace apihelper {

class Value;

// A record: always counts as empty for ToString; `json` is its JSON encoding.
struct Record {
  std::string json;
};
// A map that may be nil.
struct Map {
  std::optional<std::map<std::string, Value>> entries;
};
// A list that may be nil.
struct List {
  std::optional<std::vector<Value>> items;
};
// A list of strings (joined with "/" unescaped in path templates).
struct StringList {
  std::vector<std::string> items;
};
// A list of 64-bit integers (joined with "/" in path templates).
struct Int64List {
  std::vector<int64_t> items;
};
// A reference: followed to its target; a reference to nothing is none.
struct Ref {
  std::shared_ptr<const Value> target;  // nullptr: points to nothing
};
struct Uuid {
  std::string canonical;  // 36-character canonical form
};

class Value {
 public:
  using Kind = std::variant<std::monostate,  // none
                            std::string, bool, int64_t, uint64_t, float, double, absl::Time, Uuid,
                            Record, Map, List, StringList, Int64List, Ref>;

  Value() = default;
  Value(std::string s) : v_(std::move(s)) {}     // NOLINT
  Value(const char* s) : v_(std::string(s)) {}   // NOLINT
  Value(bool b) : v_(b) {}                       // NOLINT
  Value(int v) : v_(static_cast<int64_t>(v)) {}  // NOLINT
  Value(int64_t v) : v_(v) {}                    // NOLINT
  Value(uint64_t v) : v_(v) {}                   // NOLINT
  Value(float v) : v_(v) {}                      // NOLINT
  Value(double v) : v_(v) {}                     // NOLINT
  Value(absl::Time t) : v_(t) {}                 // NOLINT
  Value(Uuid u) : v_(std::move(u)) {}            // NOLINT
  Value(Record r) : v_(std::move(r)) {}          // NOLINT
  Value(Map m) : v_(std::move(m)) {}             // NOLINT
  Value(List l) : v_(std::move(l)) {}            // NOLINT
  Value(StringList l) : v_(std::move(l)) {}      // NOLINT
  Value(Int64List l) : v_(std::move(l)) {}       // NOLINT
  Value(Ref r) : v_(std::move(r)) {}             // NOLINT

  // A reference to `v`, or to nothing when `v` is absent. Optional query
  // parameters and optional members are references.
  template <typename T>
  static Value RefTo(const std::optional<T>& v) {
    if (!v) return Value(Ref{nullptr});
    return Value(Ref{std::make_shared<const Value>(Value(*v))});
  }
  static Value RefTo(Value v) { return Value(Ref{std::make_shared<const Value>(std::move(v))}); }
  static Value NilRef() { return Value(Ref{nullptr}); }

  bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
  const Kind& kind() const { return v_; }

 private:
  Kind v_;
};

// Parameter map of the URL helpers and header map of a request: name -> value.
// (Go maps have no order; these helpers may visit entries in any order.)
using Params = std::map<std::string, Value>;

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_VALUE_H_
