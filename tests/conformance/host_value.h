// Values as the host sees them on the wire, decoded without the plug-in's own
// codec so that an encoding fault in the plug-in cannot hide itself: the
// msgpack form of DynamicValue, the JSON form of RawState, and type JSON.
#ifndef TRELVANE_TESTS_CONFORMANCE_HOST_VALUE_H_
#define TRELVANE_TESTS_CONFORMANCE_HOST_VALUE_H_

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace conformance {

struct HType {
  enum Kind { kString, kNumber, kBool, kDynamic, kList, kSet, kMap, kObject, kTuple };
  Kind kind = kDynamic;
  std::shared_ptr<HType> elem;         // list, set, map
  std::map<std::string, HType> attrs;  // object
  std::vector<HType> elems;            // tuple

  static HType Prim(Kind k) {
    HType t;
    t.kind = k;
    return t;
  }
  static HType Coll(Kind k, HType e) {
    HType t = Prim(k);
    t.elem = std::make_shared<HType>(std::move(e));
    return t;
  }
  static HType Object(std::map<std::string, HType> a) {
    HType t = Prim(kObject);
    t.attrs = std::move(a);
    return t;
  }
};

// Parses type JSON ("string", ["set","string"], ["object",{...}], ...).
std::expected<HType, std::string> ParseTypeJson(std::string_view json);

// An untyped wire value: msgpack does not say whether an array is a list or a
// set, or a map an object; the checks read values against a type.
struct HVal {
  enum Kind { kNull, kUnknown, kBool, kNumber, kString, kArray, kMap };
  Kind kind = kNull;
  bool b = false;
  std::string s;  // string, or a number's decimal text
  std::vector<HVal> arr;
  std::map<std::string, HVal> map;

  static HVal Null() { return {}; }
  static HVal Of(Kind k) {
    HVal v;
    v.kind = k;
    return v;
  }
  static HVal Unknown() { return Of(kUnknown); }
  static HVal Bool(bool b) {
    HVal v = Of(kBool);
    v.b = b;
    return v;
  }
  static HVal NumText(std::string text) {
    HVal v = Of(kNumber);
    v.s = std::move(text);
    return v;
  }
  static HVal Num(int64_t n) { return NumText(std::to_string(n)); }
  static HVal Str(std::string s) {
    HVal v = Of(kString);
    v.s = std::move(s);
    return v;
  }
  static HVal Arr(std::vector<HVal> elems) {
    HVal v = Of(kArray);
    v.arr = std::move(elems);
    return v;
  }
  static HVal Map(std::map<std::string, HVal> m) {
    HVal v = Of(kMap);
    v.map = std::move(m);
    return v;
  }

  bool IsNull() const { return kind == kNull; }
  bool IsUnknown() const { return kind == kUnknown; }
  // Attribute of a map value, null when absent or when this is not a map.
  const HVal& Get(const std::string& key) const;
};

std::expected<HVal, std::string> DecodeMsgpack(std::string_view bytes);
// Unknown as d4 00 00; integers in their smallest form; map keys sorted.
std::string EncodeMsgpack(const HVal& v);
// JSON of a wholly known value (for RawState).
std::string EncodeJson(const HVal& v);
// A readable form for failure messages.
std::string Describe(const HVal& v);

}  // namespace conformance

#endif  // TRELVANE_TESTS_CONFORMANCE_HOST_VALUE_H_
