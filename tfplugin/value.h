// The value model of the plug-in protocol: types (string, number, bool, list,
// set, map, object, tuple, dynamic) and values that are null, unknown or
// known. Values are immutable and cheap to copy (collections share their
// elements). Sets are kept in one canonical order with duplicates removed, so
// two equal sets have equal element lists.
#ifndef TRELVANE_TFPLUGIN_VALUE_H_
#define TRELVANE_TFPLUGIN_VALUE_H_

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tfplugin/number.h"

namespace tfplugin {

namespace json {
struct Node;
}

class Type {
 public:
  enum class Kind : uint8_t {
    kString,
    kNumber,
    kBool,
    kList,
    kSet,
    kMap,
    kObject,
    kTuple,
    kDynamic
  };
  using Attributes = std::map<std::string, Type, std::less<>>;

  // The dynamic ("any") type.
  Type();
  static Type String();
  static Type Number();
  static Type Bool();
  static Type Dynamic();
  static Type List(Type elem);
  static Type Set(Type elem);
  static Type Map(Type elem);
  static Type Object(Attributes attrs);
  static Type Tuple(std::vector<Type> elems);

  Kind kind() const;
  bool IsPrimitive() const;
  bool IsCollection() const;  // list, set or map
  // Element type of a list, set or map (dynamic for other kinds).
  const Type& elem() const;
  // Attributes of an object (empty for other kinds).
  const Attributes& attrs() const;
  // Element types of a tuple (empty for other kinds).
  const std::vector<Type>& elems() const;

  bool operator==(const Type& other) const;

  // The type's JSON form: "string", ["list","string"], ["object",{...}], ...
  std::string ToJson() const;
  // Parses the JSON form. Errors name the problem, never echo the input.
  static std::expected<Type, std::string> FromJson(std::string_view json);
  // The same from an already parsed JSON document.
  static std::expected<Type, std::string> FromJsonNode(const json::Node& node);
  // A short readable name for error texts ("list of string").
  std::string FriendlyName() const;

  // Representation; defined in value.cc only.
  struct Rep;

 private:
  explicit Type(std::shared_ptr<const Rep> rep);
  std::shared_ptr<const Rep> rep_;
};

class Value {
 public:
  using Elements = std::vector<Value>;
  using Attributes = std::map<std::string, Value, std::less<>>;

  // Null of the dynamic type.
  Value();

  static Value Null(Type type);
  static Value Unknown(Type type);
  static Value String(std::string s);
  static Value Int(int64_t v);
  static Value Num(Number n);
  static Value Bool(bool b);
  // A list of `elem`-typed values (the caller passes elements of that type).
  static Value List(Type elem, Elements elements);
  // A set: elements are sorted into canonical order and duplicates dropped.
  static Value Set(Type elem, Elements elements);
  static Value Map(Type elem, std::map<std::string, Value> elements);
  // An object whose type is made of its attributes' types.
  static Value Object(Attributes attrs);
  // An object of a given type: attributes missing from `attrs` become null.
  static Value ObjectOf(const Type& type, Attributes attrs);
  static Value Tuple(Elements elements);
  static Value StringSet(std::vector<std::string> elements);
  static Value StringList(std::vector<std::string> elements);
  static Value StringMap(std::map<std::string, std::string> elements);
  // A set of nested blocks, one object per element. The element type is the
  // first block's; storing the set into resource data converts every block
  // to the schema's element type (missing attributes become null).
  static Value BlockSet(std::vector<Attributes> blocks);

  const Type& type() const { return type_; }
  bool IsNull() const { return state_ == State::kNull; }
  // False for unknown values; a known collection may still hold unknowns.
  bool IsKnown() const { return state_ != State::kUnknown; }
  // Known all the way down (nulls count as known).
  bool IsWhollyKnown() const;

  // Accessors. On null or unknown values, and on values of another kind,
  // they give the zero value: "", 0, false, empty.
  std::string AsString() const;
  int64_t AsInt() const;
  bool AsBool() const;
  Number AsNumber() const;
  // Elements of a list, set or tuple of strings, in order (sets: sorted).
  std::vector<std::string> AsStringList() const;
  std::map<std::string, std::string> AsStringMap() const;
  // Elements of a list, set or tuple; for a set of blocks, object values.
  const Elements& AsList() const;
  // Elements of a map, or attributes of an object.
  const Attributes& AsMap() const;
  // An attribute of an object value: null of the attribute's type when the
  // object itself is null, unknown when the object is unknown, null dynamic
  // when the type has no such attribute.
  Value GetAttr(std::string_view name) const;
  // Number of elements of a known collection, 0 otherwise.
  size_t Length() const;

  // The same value with one object attribute replaced (object values only).
  Value WithAttr(std::string_view name, Value v) const;

  // Structural equality: same type, same nullness and knownness, equal
  // contents. Unknowns of equal type compare equal. Numbers compare by value.
  bool operator==(const Value& other) const;
  // A total order used for canonical set order: strings byte-wise, numbers
  // ascending, false before true, then structurally; nulls and unknowns last.
  static int Compare(const Value& a, const Value& b);

 private:
  enum class State : uint8_t { kNull, kUnknown, kKnown };
  struct Data;

  Value(Type type, State state, std::shared_ptr<const Data> data);

  Type type_;
  State state_ = State::kNull;
  std::shared_ptr<const Data> data_;
};

// Replaces every unknown in `v` (at any depth) by a null of its type.
Value UnknownsToNull(const Value& v);
// Converts `v` to `type`, as the host does for assignments: primitives
// convert between string, number and bool where the text allows, lists, sets
// and tuples convert element-wise, objects gain missing attributes as nulls.
// Errors name the path of the offending element, never its value.
std::expected<Value, std::string> Convert(const Value& v, const Type& type);
// `v` itself when it already has `type`, else Convert(v, type) with the
// error prefixed by `path` (the encoders' step before writing a value).
std::expected<Value, std::string> ConformTo(const Value& v, const Type& type,
                                            const std::string& path);
// The zero value of a type: "", 0, false, or an empty collection; null for
// other kinds.
Value ZeroValue(const Type& type);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_VALUE_H_
