/*
 * Converts between host values and the forms they take on the wire, and reads the JSON that
 * describes a type. The two readers walk a string view with a position that moves forward, and
 * return the first error through std::expected without a partial result. The writers append to one
 * output string as they recurse. Numbers are handled as decimal text, which avoids forcing 64-bit
 * integers and fractions into one numeric type. An unknown survives msgpack as an extension value
 * but turns into null in JSON, so Describe prints unknowns, arrays and maps itself.
 */
#include "tests/conformance/host_value.h"

#include <cstring>
#include <sstream>

namespace conformance {
namespace {

// --- type JSON: a tiny recursive-descent reader for the shapes types take.
class TypeParser {
 public:
  // Keeps a view and no copy, so the text must outlive the parser.
  explicit TypeParser(std::string_view in) : in_(in) {}

  // The input must be a single type and nothing more: blanks after it are skipped, while `"string"
  // x` is an error.
  std::expected<HType, std::string> Parse() {
    auto t = Type();
    if (!t) return t;
    Ws();
    if (pos_ != in_.size()) return std::unexpected("trailing bytes after type");
    return t;
  }

 private:
  void Ws() {
    while (pos_ < in_.size() && std::strchr(" \t\r\n", in_[pos_]) != nullptr) ++pos_;
  }
  // Blanks are skipped even when the answer is false, but `c` is consumed only on a match. That
  // lets callers test for an optional token and then try another.
  bool Eat(char c) {
    Ws();
    if (pos_ < in_.size() && in_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::expected<std::string, std::string> Str() {
    if (!Eat('"')) return std::unexpected("string expected");
    std::string out;
    while (pos_ < in_.size() && in_[pos_] != '"') {
      // Escapes are refused and not copied through, since copying would leave the backslash in the
      // name.
      if (in_[pos_] == '\\') return std::unexpected("escapes not expected in type JSON");
      out += in_[pos_++];
    }
    // The loop ends at the closing quote or at the end of the input, and only the first is a
    // complete string.
    if (pos_ >= in_.size()) return std::unexpected("unterminated string");
    ++pos_;
    return out;
  }
  // A primitive is a bare string and anything else is an array of a kind and its argument. For
  // ["set","string"] the kind is read as set, the recursive call yields string for the element,
  // and the closing bracket is eaten at the end.
  std::expected<HType, std::string> Type() {
    Ws();
    if (pos_ < in_.size() && in_[pos_] == '"') {
      auto s = Str();
      if (!s) return std::unexpected(s.error());
      if (*s == "string") return HType::Prim(HType::kString);
      if (*s == "number") return HType::Prim(HType::kNumber);
      if (*s == "bool") return HType::Prim(HType::kBool);
      if (*s == "dynamic") return HType::Prim(HType::kDynamic);
      return std::unexpected("unknown primitive type " + *s);
    }
    if (!Eat('[')) return std::unexpected("type expected");
    auto kind = Str();
    if (!kind) return std::unexpected(kind.error());
    if (!Eat(',')) return std::unexpected("',' expected");
    HType t;
    if (*kind == "list" || *kind == "set" || *kind == "map") {
      auto e = Type();
      if (!e) return e;
      t = HType::Coll(*kind == "list"  ? HType::kList
                      : *kind == "set" ? HType::kSet
                                       : HType::kMap,
                      *e);
    } else if (*kind == "object") {
      if (!Eat('{')) return std::unexpected("'{' expected");
      std::map<std::string, HType> attrs;
      // An empty object skips the loop. Within it, each comma must be followed by another name, so
      // a trailing comma is an error.
      if (!Eat('}')) {
        do {
          auto name = Str();
          if (!name) return std::unexpected(name.error());
          if (!Eat(':')) return std::unexpected("':' expected");
          auto at = Type();
          if (!at) return at;
          // A name given twice keeps the later type.
          attrs[*name] = *at;
        } while (Eat(','));
        if (!Eat('}')) return std::unexpected("'}' expected");
      }
      t = HType::Object(std::move(attrs));
    } else if (*kind == "tuple") {
      if (!Eat('[')) return std::unexpected("'[' expected");
      t.kind = HType::kTuple;
      if (!Eat(']')) {
        do {
          auto e = Type();
          if (!e) return e;
          t.elems.push_back(*e);
        } while (Eat(','));
        if (!Eat(']')) return std::unexpected("']' expected");
      }
    } else {
      return std::unexpected("unknown type kind " + *kind);
    }
    // Closes the outer array, so a kind takes exactly one argument: an object type with a third
    // element after its attributes ends in an error here.
    if (!Eat(']')) return std::unexpected("']' expected");
    return t;
  }

  std::string_view in_;
  size_t pos_ = 0;
};

// --- msgpack
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}
  // Value stops after one complete value, so a caller that wants nothing behind it has to ask
  // here.
  bool AtEnd() const { return pos_ == in_.size(); }

  // Reads one value, recursing for elements, keys and map values. The depth limit bounds the
  // recursion, so deeply nested input ends in an error and not in an exhausted stack.
  std::expected<HVal, std::string> Value(int depth = 0) {
    if (depth > 64) return std::unexpected("nesting too deep");
    auto tag = Byte();
    if (!tag) return std::unexpected(tag.error());
    uint8_t t = *tag;
    // These tags carry a small value or a length in their own bits and are sorted out before the
    // switch. For a3, masking with e0 gives a0, a string, and the low five bits give its length,
    // 3. Tags from e0 up are the integers -32 to -1.
    if (t <= 0x7f) return HVal::Num(t);
    if (t >= 0xe0) return HVal::Num(static_cast<int8_t>(t));
    if ((t & 0xe0) == 0xa0) return StrOf(t & 0x1f);
    if ((t & 0xf0) == 0x90) return ArrOf(t & 0x0f, depth);
    if ((t & 0xf0) == 0x80) return MapOf(t & 0x0f, depth);
    switch (t) {
      case 0xc0:
        return HVal::Null();
      case 0xc2:
        return HVal::Bool(false);
      case 0xc3:
        return HVal::Bool(true);
      case 0xcc:
        return Uint(1);
      case 0xcd:
        return Uint(2);
      case 0xce:
        return Uint(4);
      case 0xcf:
        return Uint(8);
      case 0xd0:
        return Int(1);
      case 0xd1:
        return Int(2);
      case 0xd2:
        return Int(4);
      case 0xd3:
        return Int(8);
      case 0xca: {
        auto u = Be(4);
        if (!u) return std::unexpected(u.error());
        uint32_t bits = static_cast<uint32_t>(*u);
        float f;
        // Be has already put the bytes in numeric order, so copying the bits gives the right float
        // whatever the machine's byte order.
        std::memcpy(&f, &bits, 4);
        // The float is widened to double before printing, so a 32-bit 0.1 becomes
        // 0.10000000149011612.
        return FloatNum(f);
      }
      case 0xcb: {
        auto u = Be(8);
        if (!u) return std::unexpected(u.error());
        double d;
        std::memcpy(&d, &*u, 8);
        return FloatNum(d);
      }
      case 0xd9:
        // The longer forms differ just in the width of the length, which LenThen reads before
        // handing over to the same payload readers.
        return LenThen(1, [&](size_t n) { return StrOf(n); });
      case 0xda:
        return LenThen(2, [&](size_t n) { return StrOf(n); });
      case 0xdb:
        return LenThen(4, [&](size_t n) { return StrOf(n); });
      case 0xdc:
        return LenThen(2, [&](size_t n) { return ArrOf(n, depth); });
      case 0xdd:
        return LenThen(4, [&](size_t n) { return ArrOf(n, depth); });
      case 0xde:
        return LenThen(2, [&](size_t n) { return MapOf(n, depth); });
      case 0xdf:
        return LenThen(4, [&](size_t n) { return MapOf(n, depth); });
      // Any extension is an unknown value.
      case 0xd4:
        // The fixed extensions hold a type byte and then 1, 2, 4, 8 or 16 data bytes, so the count
        // to skip is one more than the data size.
        return Skip(2);
      case 0xd5:
        return Skip(3);
      case 0xd6:
        return Skip(5);
      case 0xd7:
        return Skip(9);
      case 0xd8:
        return Skip(17);
      case 0xc7:
        // The length counts the data without the type byte, hence the + 1: c7 03 skips four bytes.
        return LenThen(1, [&](size_t n) { return Skip(n + 1); });
      case 0xc8:
        return LenThen(2, [&](size_t n) { return Skip(n + 1); });
      case 0xc9:
        return LenThen(4, [&](size_t n) { return Skip(n + 1); });
      default:
        // The binary tags c4 to c6 end up here too.
        return std::unexpected("unsupported msgpack tag " + std::to_string(t));
    }
  }

 private:
  std::expected<uint8_t, std::string> Byte() {
    if (pos_ >= in_.size()) return std::unexpected("truncated msgpack");
    return static_cast<uint8_t>(in_[pos_++]);
  }
  // Reads n bytes, most significant first: 01 2c gives 1 << 8 | 0x2c = 300. The bounds are checked
  // first, so a truncated number consumes nothing.
  std::expected<uint64_t, std::string> Be(int n) {
    if (pos_ + n > in_.size()) return std::unexpected("truncated msgpack");
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<uint8_t>(in_[pos_++]);
    return v;
  }
  std::expected<HVal, std::string> Uint(int n) {
    auto v = Be(n);
    if (!v) return std::unexpected(v.error());
    // Goes through text so that the full unsigned 64-bit range is kept exactly.
    return HVal::NumText(std::to_string(*v));
  }
  std::expected<HVal, std::string> Int(int n) {
    auto v = Be(n);
    if (!v) return std::unexpected(v.error());
    // Extends the sign by moving the value to the top of 64 bits and shifting it back
    // arithmetically. With n = 1, f9 is shifted by 56 both ways and becomes -7; with n = 8 the
    // shift is zero.
    int64_t s = static_cast<int64_t>(*v << (64 - 8 * n)) >> (64 - 8 * n);
    return HVal::Num(s);
  }
  static HVal FloatNum(double d) {
    std::ostringstream os;
    // Seventeen significant digits are enough to get the same double back, and the default format
    // drops trailing zeros, so 1.5 prints as "1.5".
    os.precision(17);
    os << d;
    return HVal::NumText(os.str());
  }
  // Reads an n-byte length and passes it to `f`, which reads the payload from there. If the length
  // itself is truncated, `f` is not called.
  template <typename F>
  std::expected<HVal, std::string> LenThen(int n, F f) {
    auto len = Be(n);
    if (!len) return std::unexpected(len.error());
    return f(static_cast<size_t>(*len));
  }
  // The skipped bytes are not looked at, so an extension's type code and contents make no
  // difference to the result.
  std::expected<HVal, std::string> Skip(size_t n) {
    if (pos_ + n > in_.size()) return std::unexpected("truncated msgpack");
    pos_ += n;
    return HVal::Unknown();
  }
  std::expected<HVal, std::string> StrOf(size_t n) {
    if (pos_ + n > in_.size()) return std::unexpected("truncated msgpack");
    HVal v = HVal::Str(std::string(in_.substr(pos_, n)));
    pos_ += n;
    return v;
  }
  // Elements are appended as they are read and nothing is reserved from `n`, so a huge count on
  // short input ends in a truncation error and not in a huge allocation.
  std::expected<HVal, std::string> ArrOf(size_t n, int depth) {
    HVal v = HVal::Of(HVal::kArray);
    for (size_t i = 0; i < n; ++i) {
      auto e = Value(depth + 1);
      if (!e) return e;
      v.arr.push_back(std::move(*e));
    }
    return v;
  }
  std::expected<HVal, std::string> MapOf(size_t n, int depth) {
    HVal v = HVal::Of(HVal::kMap);
    for (size_t i = 0; i < n; ++i) {
      auto k = Value(depth + 1);
      if (!k) return k;
      // Keys go through Value like other data, so a key such as the integer 1 parses and is
      // refused here.
      if (k->kind != HVal::kString) return std::unexpected("map key is not a string");
      auto e = Value(depth + 1);
      if (!e) return e;
      // emplace does not replace an existing entry; its false result is what reveals a repeated
      // key.
      if (!v.map.emplace(k->s, std::move(*e)).second)
        return std::unexpected("duplicate map key " + k->s);
    }
    return v;
  }

  std::string_view in_;
  size_t pos_ = 0;
};

// Counterpart of Reader::Be: appends the low n bytes of v, most significant first, so 300 with n =
// 4 gives 00 00 01 2c.
void Be(std::string& out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out += static_cast<char>(v >> (8 * i) & 0xff);
}

void Encode(const HVal& v, std::string& out) {
  switch (v.kind) {
    case HVal::kNull:
      out += '\xc0';
      return;
    case HVal::kUnknown:
      // The length is given because the zero bytes would otherwise end the string after its first
      // byte.
      out += std::string("\xd4\x00\x00", 3);
      return;
    case HVal::kBool:
      out += v.b ? '\xc3' : '\xc2';
      return;
    case HVal::kNumber: {
      char* end = nullptr;
      // For "1.5" the parse stops at the dot, so `end` is not at the terminator and the number
      // goes out as a msgpack string. Reader gives such a value back as a string, not as a number.
      long long i = std::strtoll(v.s.c_str(), &end, 10);
      if (*end != '\0') {  // Not an integer: the decimal text.
        HVal s = HVal::Str(v.s);
        Encode(s, out);
        return;
      }
      // Values from -32 to 127 fit in the tag byte itself, so -7 is f9. Others take the signed
      // 64-bit form of nine bytes: 300 is d3 followed by eight bytes ending in 01 2c.
      if (i >= 0 && i <= 0x7f) {
        out += static_cast<char>(i);
      } else if (i < 0 && i >= -32) {
        out += static_cast<char>(static_cast<int8_t>(i));
      } else {
        out += '\xd3';
        Be(out, static_cast<uint64_t>(i), 8);
      }
      return;
    }
    case HVal::kString:
      // The short form has five bits for the length, so 31 bytes is its limit.
      if (v.s.size() < 32) {
        out += static_cast<char>(0xa0 | v.s.size());
      } else {
        out += '\xdb';
        Be(out, v.s.size(), 4);
      }
      out += v.s;
      return;
    case HVal::kArray:
      // The 32-bit count is used whatever the size, so an empty array takes five bytes. Maps do
      // the same.
      out += '\xdd';
      Be(out, v.arr.size(), 4);
      for (const auto& e : v.arr) Encode(e, out);
      return;
    case HVal::kMap:
      out += '\xdf';
      Be(out, v.map.size(), 4);
      for (const auto& [k, e] : v.map) {
        Encode(HVal::Str(k), out);
        Encode(e, out);
      }
      return;
  }
}

void Quote(const std::string& s, std::string& out) {
  out += '"';
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text intact. This depends on
      // the unsigned cast above, since a signed char would make them negative and so less than
      // 0x20.
      out += c;
    }
  }
  out += '"';
}

void Json(const HVal& v, std::string& out) {
  switch (v.kind) {
    case HVal::kNull:
    // JSON has no form for an unknown, so the difference from null is lost here.
    case HVal::kUnknown:
      out += "null";
      return;
    case HVal::kBool:
      out += v.b ? "true" : "false";
      return;
    case HVal::kNumber:
      // The stored text is written without quotes or conversion, so no digits are lost.
      out += v.s;
      return;
    case HVal::kString:
      Quote(v.s, out);
      return;
    case HVal::kArray: {
      out += '[';
      for (size_t i = 0; i < v.arr.size(); ++i) {
        if (i > 0) out += ',';
        Json(v.arr[i], out);
      }
      out += ']';
      return;
    }
    case HVal::kMap: {
      out += '{';
      bool first = true;
      for (const auto& [k, e] : v.map) {
        if (!first) out += ',';
        first = false;
        Quote(k, out);
        out += ':';
        Json(e, out);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

// A missing key, or a value that is not a map, gives a shared static value, so the returned
// reference is valid in those cases too. Otherwise it points into this object's map and lasts as
// long as the entry does.
const HVal& HVal::Get(const std::string& key) const {
  static const HVal kNullVal;
  if (kind != kMap) return kNullVal;
  auto it = map.find(key);
  return it == map.end() ? kNullVal : it->second;
}

std::expected<HType, std::string> ParseTypeJson(std::string_view json) {
  return TypeParser(json).Parse();
}

std::expected<HVal, std::string> DecodeMsgpack(std::string_view bytes) {
  Reader r(bytes);
  auto v = r.Value();
  // The bytes must hold exactly one value, so c0 c0 is refused although it starts with a valid
  // null. A decoding error takes precedence and is returned as it is.
  if (v && !r.AtEnd()) return std::unexpected("trailing bytes after msgpack value");
  return v;
}

std::string EncodeMsgpack(const HVal& v) {
  std::string out;
  Encode(v, out);
  return out;
}

std::string EncodeJson(const HVal& v) {
  std::string out;
  Json(v, out);
  return out;
}

// Arrays and maps are walked here and not left to Json, so that an unknown nested in them still
// prints as (unknown). Map keys appear without quotes, so the text is meant for reading and is not
// JSON; strings keep their quotes, which tells "300" from 300.
std::string Describe(const HVal& v) {
  if (v.kind == HVal::kUnknown) return "(unknown)";
  if (v.kind == HVal::kArray) {
    std::string out = "[";
    for (size_t i = 0; i < v.arr.size(); ++i) out += (i ? "," : "") + Describe(v.arr[i]);
    return out + "]";
  }
  if (v.kind == HVal::kMap) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, e] : v.map) {
      out += (first ? "" : ",") + k + ":" + Describe(e);
      first = false;
    }
    return out + "}";
  }
  return EncodeJson(v);
}

}  // namespace conformance
