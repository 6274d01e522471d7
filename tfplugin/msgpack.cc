/*
 * Converts between MessagePack bytes and typed values, with the expected type deciding how the
 * bytes are read or written. The decoder keeps one cursor into the input: Decode takes a value's
 * leading byte, hands it to the helper that reads the rest, and recurses for nested values. The
 * encoder mirrors this by appending to one buffer, choosing the shortest header or integer form
 * that fits. Unknown values travel as extensions, and dynamic ones as a pair of type JSON and
 * value. The two functions at the end use a new object per call, so no state is carried over.
 */
#include "tfplugin/msgpack.h"

#include <cstdint>
#include <cstring>
#include <map>

#include "absl/strings/str_cat.h"
#include "tfplugin/str.h"

namespace tfplugin {
namespace {

std::string JoinAttr(const std::string& path, std::string_view name) {
  return path.empty() ? std::string(name) : absl::StrCat(path, ".", Sv(name));
}

// Holds a view, so the caller's bytes must stay alive until Document returns. Strings and keys are
// copied out of it into the values.
class Decoder {
 public:
  explicit Decoder(std::string_view in) : in_(in) {}

  // Accepts exactly one value: for the bytes c0 c0 the first is read as null, the cursor stands at
  // 1 of 2, and the call fails.
  std::expected<Value, std::string> Document(const Type& type) {
    auto v = Decode(type, "", 0);
    if (!v) return v;
    if (pos_ != in_.size()) return std::unexpected("msgpack: extra bytes after the value");
    return v;
  }

 private:
  using Result = std::expected<Value, std::string>;

  static std::unexpected<std::string> Err(const std::string& path, std::string_view what) {
    return std::unexpected(absl::StrCat(path.empty() ? "value" : path, ": ", Sv(what)));
  }

  // Cannot wrap below zero, because each step that moves `pos_` first checks that the bytes are
  // there.
  size_t Remaining() const { return in_.size() - pos_; }

  // Reads `n` bytes, at most 8, most significant first: 01 02 gives 258. On short input neither
  // the cursor nor `*out` changes.
  bool ReadBE(int n, uint64_t* out) {
    if (Remaining() < static_cast<size_t>(n)) return false;
    uint64_t v = 0;
    // The cast matters where char is signed: a byte such as ff would otherwise widen to a negative
    // number and set all the higher bits.
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(in_[pos_ + i]);
    pos_ += n;
    *out = v;
    return true;
  }

  // d4 to d8 have a fixed body size; c7 to c9 are followed by a length of 1, 2 or 4 bytes.
  static bool IsExt(uint8_t b) { return (b >= 0xd4 && b <= 0xd8) || (b >= 0xc7 && b <= 0xc9); }

  // Skips an extension (any type, any size): the unknown-value marker.
  bool SkipExt(uint8_t b) {
    uint64_t len = 0;
    // The size doubles with each code: d4 is 1 byte, d6 is 4, d8 is 16.
    if (b >= 0xd4 && b <= 0xd8) {
      len = uint64_t{1} << (b - 0xd4);
    } else if (!ReadBE(b == 0xc7 ? 1 : b == 0xc8 ? 2 : 4, &len)) {
      return false;
    }
    // One type byte, then the body.
    if (Remaining() < 1 || Remaining() - 1 < len) return false;
    // For d4 00 00 the leading byte is already consumed and `len` is 1, so this moves past the
    // remaining two bytes.
    pos_ += 1 + len;
    return true;
  }

  // Reads a str or bin header and body.
  bool ReadStringBody(uint8_t b, bool allow_bin, std::string_view* out) {
    uint64_t len;
    // Short strings carry their length in the low five bits: a5 announces 5 bytes.
    if ((b & 0xe0) == 0xa0) {
      len = b & 0x1f;
    } else if (b == 0xd9 || (allow_bin && b == 0xc4)) {
      if (!ReadBE(1, &len)) return false;
    } else if (b == 0xda || (allow_bin && b == 0xc5)) {
      if (!ReadBE(2, &len)) return false;
    } else if (b == 0xdb || (allow_bin && b == 0xc6)) {
      if (!ReadBE(4, &len)) return false;
    } else {
      return false;
    }
    // Needed before substr, which would quietly return a shorter view instead of failing.
    if (Remaining() < len) return false;
    *out = in_.substr(pos_, len);
    pos_ += len;
    return true;
  }

  // Lets callers tell a value of the wrong type from a string that is cut off, as ReadStringBody
  // returns false for both.
  static bool IsStr(uint8_t b) { return (b & 0xe0) == 0xa0 || (b >= 0xd9 && b <= 0xdb); }

  // Reads an array or map header; `per_entry` is the minimum byte count of
  // one entry, so that a count beyond the input is refused before any work.
  bool ReadCount(uint8_t b, bool map, uint64_t* n) {
    if (!map && (b & 0xf0) == 0x90) {
      *n = b & 0x0f;
    } else if (map && (b & 0xf0) == 0x80) {
      *n = b & 0x0f;
    } else if (b == (map ? 0xde : 0xdc)) {
      if (!ReadBE(2, n)) return false;
    } else if (b == (map ? 0xdf : 0xdd)) {
      if (!ReadBE(4, n)) return false;
    } else {
      return false;
    }
    // An array entry takes at least one byte, a map entry two. With 9 bytes left, a map may claim
    // 4 entries and a claim of 5 is refused.
    return *n <= Remaining() / (map ? 2 : 1);
  }

  // `b` is the leading byte, already consumed; what follows it is read here.
  Result DecodeNumber(uint8_t b, const std::string& path) {
    uint64_t u;
    if (b <= 0x7f) return Value::Int(b);
    // The top 32 codes are small negative numbers: e0 is -32 and ff is -1.
    if (b >= 0xe0) return Value::Int(static_cast<int8_t>(b));
    switch (b) {
      case 0xcc:
      case 0xcd:
      case 0xce:
      case 0xcf:
        // The width comes from the code: cc reads 1 byte, cd 2, ce 4 and cf 8.
        if (!ReadBE(1 << (b - 0xcc), &u)) return Err(path, "truncated number");
        // Stays unsigned, since an 8-byte value can exceed the range of int64_t.
        return Value::Num(Number::FromUint(u));
      case 0xd0:
        if (!ReadBE(1, &u)) return Err(path, "truncated number");
        // ReadBE returns the bits without a sign, so the cast to the exact width restores it: d0
        // ff reads as 255 and becomes -1. The wider cases below do the same.
        return Value::Int(static_cast<int8_t>(u));
      case 0xd1:
        if (!ReadBE(2, &u)) return Err(path, "truncated number");
        return Value::Int(static_cast<int16_t>(u));
      case 0xd2:
        if (!ReadBE(4, &u)) return Err(path, "truncated number");
        return Value::Int(static_cast<int32_t>(u));
      case 0xd3:
        if (!ReadBE(8, &u)) return Err(path, "truncated number");
        return Value::Int(static_cast<int64_t>(u));
      case 0xca: {
        if (!ReadBE(4, &u)) return Err(path, "truncated number");
        uint32_t bits = static_cast<uint32_t>(u);
        float f;
        // Copying the bits is the defined way to view them as a float; a pointer cast would break
        // the aliasing rules.
        std::memcpy(&f, &bits, 4);
        auto n = Number::FromDouble(f);
        if (!n) return Err(path, "number is not a number (NaN)");
        return Value::Num(*n);
      }
      case 0xcb: {
        if (!ReadBE(8, &u)) return Err(path, "truncated number");
        double d;
        std::memcpy(&d, &u, 8);
        auto n = Number::FromDouble(d);
        if (!n) return Err(path, "number is not a number (NaN)");
        return Value::Num(*n);
      }
      default:
        break;
    }
    // Strings are a regular form of numbers here: the encoder falls back to decimal text when
    // neither an integer nor a double holds the value exactly.
    if (IsStr(b)) {
      std::string_view s;
      if (!ReadStringBody(b, false, &s)) return Err(path, "truncated string");
      auto n = Number::Parse(s);
      if (!n) return Err(path, "a number is required (string is not a decimal number)");
      return Value::Num(*n);
    }
    return Err(path, "a number is required");
  }

  // Reads one value at the cursor and leaves the cursor just behind it on success. After an error
  // the cursor may stand anywhere, so decoding cannot go on.
  Result Decode(const Type& type, const std::string& path, int depth) {
    if (depth > kMaxValueDepth) return Err(path, "value nested too deeply");
    if (Remaining() == 0) return Err(path, "unexpected end of msgpack data");
    uint8_t b = static_cast<uint8_t>(in_[pos_++]);
    // Null and unknown are settled before the type is looked at, because both can stand in for a
    // value of any type, a dynamic one included.
    if (b == 0xc0) return Value::Null(type);
    if (IsExt(b)) {
      if (!SkipExt(b)) return Err(path, "truncated unknown value");
      return Value::Unknown(type);
    }
    switch (type.kind()) {
      case Type::Kind::kString: {
        std::string_view s;
        if (!IsStr(b)) return Err(path, "a string is required");
        if (!ReadStringBody(b, false, &s)) return Err(path, "truncated string");
        return Value::String(std::string(s));
      }
      case Type::Kind::kNumber:
        return DecodeNumber(b, path);
      case Type::Kind::kBool:
        if (b == 0xc2 || b == 0xc3) return Value::Bool(b == 0xc3);
        return Err(path, "a bool is required");
      case Type::Kind::kList:
      case Type::Kind::kSet:
      case Type::Kind::kTuple: {
        uint64_t n;
        if (!ReadCount(b, false, &n))
          return Err(path, "an array is required (or its length exceeds the input)");
        // Must precede the loop, which indexes the tuple's element types by `i`.
        if (type.kind() == Type::Kind::kTuple && n != type.elems().size()) {
          return Err(path,
                     absl::StrCat("a tuple of ", type.elems().size(), " elements is required"));
        }
        Value::Elements elems;
        // ReadCount has limited `n` to the bytes left, so a tiny input cannot ask for a huge
        // reservation.
        elems.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
          const Type& et = type.kind() == Type::Kind::kTuple ? type.elems()[i] : type.elem();
          auto e = Decode(et, absl::StrCat(path, "[", i, "]"), depth + 1);
          if (!e) return e;
          elems.push_back(std::move(*e));
        }
        if (type.kind() == Type::Kind::kList) return Value::List(type.elem(), std::move(elems));
        if (type.kind() == Type::Kind::kSet) return Value::Set(type.elem(), std::move(elems));
        return Value::Tuple(std::move(elems));
      }
      case Type::Kind::kMap:
      case Type::Kind::kObject: {
        uint64_t n;
        if (!ReadCount(b, true, &n))
          return Err(path, "a map is required (or its length exceeds the input)");
        std::map<std::string, Value> elems;
        Value::Attributes attrs;
        for (uint64_t i = 0; i < n; ++i) {
          // ReadCount assumed the smallest possible entries; earlier ones may have used more, so
          // the input can still run out here.
          if (Remaining() == 0) return Err(path, "unexpected end of msgpack data");
          uint8_t kb = static_cast<uint8_t>(in_[pos_++]);
          std::string_view key;
          if (!IsStr(kb) || !ReadStringBody(kb, false, &key))
            return Err(path, "map keys must be strings");
          if (type.kind() == Type::Kind::kMap) {
            auto e = Decode(type.elem(), absl::StrCat(path, "[\"", Sv(key), "\"]"), depth + 1);
            if (!e) return e;
            // When a key repeats, the last value wins, for maps and objects alike.
            elems.insert_or_assign(std::string(key), std::move(*e));
          } else {
            auto t = type.attrs().find(key);
            std::string sub = JoinAttr(path, key);
            // There is no option to skip such members here, unlike in the JSON decoder.
            if (t == type.attrs().end()) return Err(sub, "unsupported attribute");
            auto e = Decode(t->second, sub, depth + 1);
            if (!e) return e;
            attrs.insert_or_assign(std::string(key), std::move(*e));
          }
        }
        if (type.kind() == Type::Kind::kMap) return Value::Map(type.elem(), std::move(elems));
        return Value::ObjectOf(type, std::move(attrs));
      }
      case Type::Kind::kDynamic: {
        uint64_t n;
        // The pair is an ordinary array, so its count goes through the same check as other arrays.
        if (!ReadCount(b, false, &n) || n != 2)
          return Err(path, "a [type, value] pair is required for a dynamic value");
        if (Remaining() == 0) return Err(path, "unexpected end of msgpack data");
        uint8_t tb = static_cast<uint8_t>(in_[pos_++]);
        std::string_view type_json;
        // The encoder writes the type JSON as bin, but a str is accepted too.
        if (!ReadStringBody(tb, true, &type_json))
          return Err(path, "type JSON of a dynamic value is required");
        auto t = Type::FromJson(type_json);
        if (!t) return Err(path, t.error());
        // Counts as a level of its own, so dynamic values wrapped in one another also run into the
        // depth limit. The path stays the same, as the wrapper is no part of it.
        return Decode(*t, path, depth + 1);
      }
    }
    return Err(path, "unsupported type");
  }

  std::string_view in_;
  size_t pos_ = 0;
};

class Encoder {
 public:
  // Appends one value to `out_`. A failure can leave a partial encoding there, so the buffer must
  // not be used after an error.
  std::expected<void, std::string> Encode(const Value& in, const Type& type,
                                          const std::string& path) {
    if (in.IsNull()) {
      out_.push_back('\xc0');
      return {};
    }
    if (!in.IsKnown()) {
      // The explicit length is required: the literal contains zero bytes, and without it append
      // would stop after the first byte. The result is a one-byte extension with type 0 and body
      // 0.
      out_.append("\xd4\x00\x00", 3);
      return {};
    }
    if (type.kind() == Type::Kind::kDynamic) {
      const Type& actual = in.type();
      // Encoding a value by its own dynamic type would lead back to this branch without end, so it
      // is written as null.
      if (actual.kind() == Type::Kind::kDynamic) {
        out_.push_back('\xc0');
        return {};
      }
      // Opens an array of two. The string "a" becomes 92, then c4 08 with the 8 bytes of "string"
      // in its quotes, then a1 61.
      out_.push_back('\x92');
      std::string tj = actual.ToJson();
      Bin(tj);
      return Encode(in, actual, path);
    }
    // The accessors below follow `type`, so the value is converted to it before they are used.
    auto conformed = ConformTo(in, type, path);
    if (!conformed) return std::unexpected(std::move(conformed).error());
    const Value& v = *conformed;
    switch (type.kind()) {
      case Type::Kind::kString:
        Str(v.AsString());
        return {};
      case Type::Kind::kNumber:
        Num(v.AsNumber());
        return {};
      case Type::Kind::kBool:
        out_.push_back(v.AsBool() ? '\xc3' : '\xc2');
        return {};
      case Type::Kind::kList:
      case Type::Kind::kSet:
      case Type::Kind::kTuple: {
        const auto& elems = v.AsList();
        // MessagePack has no end marker; the count must match the number of elements the loop
        // writes.
        Header(elems.size(), 0x90, 0xdc, 0xdd);
        for (size_t i = 0; i < elems.size(); ++i) {
          const Type& et = type.kind() == Type::Kind::kTuple ? type.elems()[i] : type.elem();
          auto r = Encode(elems[i], et, absl::StrCat(path, "[", i, "]"));
          if (!r) return r;
        }
        return {};
      }
      case Type::Kind::kMap: {
        const auto& elems = v.AsMap();
        Header(elems.size(), 0x80, 0xde, 0xdf);
        for (const auto& [k, e] : elems) {
          Str(k);
          auto r = Encode(e, type.elem(), absl::StrCat(path, "[\"", k, "\"]"));
          if (!r) return r;
        }
        return {};
      }
      case Type::Kind::kObject: {
        // Count and loop both come from the type, so they agree whatever the value holds, and each
        // declared attribute is written.
        Header(type.attrs().size(), 0x80, 0xde, 0xdf);
        for (const auto& [name, t] : type.attrs()) {
          Str(name);
          auto r = Encode(v.GetAttr(name), t, JoinAttr(path, name));
          if (!r) return r;
        }
        return {};
      }
      case Type::Kind::kDynamic:
        break;
    }
    return {};
  }

  // Empties the encoder by moving the buffer out, so it belongs at the very end, after a
  // successful Encode.
  std::string Take() { return std::move(out_); }

 private:
  // Counterpart of ReadBE: 258 in two bytes is written as 01 02. Higher bits that do not fit in
  // `n` bytes are dropped.
  void BE(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  }
  // Shared by arrays and maps, which differ in their codes alone. With the array codes, 3 gives 93
  // and 16 gives dc 00 10.
  void Header(size_t n, uint8_t fix, uint8_t b16, uint8_t b32) {
    if (n < 16) {
      out_.push_back(static_cast<char>(fix | n));
    } else if (n <= 0xffff) {
      out_.push_back(static_cast<char>(b16));
      BE(n, 2);
    } else {
      out_.push_back(static_cast<char>(b32));
      BE(n, 4);
    }
  }
  // Strings have a wider short form than arrays, up to 31 bytes, and an extra form with a one-byte
  // length.
  void StrHeader(size_t n) {
    if (n < 32) {
      out_.push_back(static_cast<char>(0xa0 | n));
    } else if (n <= 0xff) {
      out_.push_back('\xd9');
      BE(n, 1);
    } else if (n <= 0xffff) {
      out_.push_back('\xda');
      BE(n, 2);
    } else {
      out_.push_back('\xdb');
      BE(n, 4);
    }
  }
  void Str(std::string_view s) {
    // Values hold valid UTF-8 already (Value::String); this guards values
    // built some other way.
    std::string clean = ValidUtf8(std::string(s));
    // The length is taken from the cleaned text, since replacing bytes can change the size.
    StrHeader(clean.size());
    out_.append(clean);
  }
  // Bin has no short form, so even an empty body takes a code and a length byte.
  void Bin(std::string_view s) {
    if (s.size() <= 0xff) {
      out_.push_back('\xc4');
      BE(s.size(), 1);
    } else if (s.size() <= 0xffff) {
      out_.push_back('\xc5');
      BE(s.size(), 2);
    } else {
      out_.push_back('\xc6');
      BE(s.size(), 4);
    }
    out_.append(s);
  }
  // Takes the smallest form that holds `v`: 200 is written as cc c8, -1 as ff, -33 as d0 df and
  // -200 as d1 ff 38.
  void Int(int64_t v) {
    if (v >= 0) {
      uint64_t u = static_cast<uint64_t>(v);
      if (u <= 0x7f) {
        out_.push_back(static_cast<char>(u));
      } else if (u <= 0xff) {
        out_.push_back('\xcc');
        BE(u, 1);
      } else if (u <= 0xffff) {
        out_.push_back('\xcd');
        BE(u, 2);
      } else if (u <= 0xffffffffu) {
        out_.push_back('\xce');
        BE(u, 4);
      } else {
        out_.push_back('\xcf');
        BE(u, 8);
      }
    } else if (v >= -32) {
      out_.push_back(static_cast<char>(static_cast<int8_t>(v)));
    } else if (v >= INT8_MIN) {
      out_.push_back('\xd0');
      // The unsigned cast keeps the low bits in two's complement, which the decoder turns back
      // into a negative number.
      BE(static_cast<uint8_t>(v), 1);
    } else if (v >= INT16_MIN) {
      out_.push_back('\xd1');
      BE(static_cast<uint16_t>(v), 2);
    } else if (v >= INT32_MIN) {
      out_.push_back('\xd2');
      BE(static_cast<uint32_t>(v), 4);
    } else {
      out_.push_back('\xd3');
      BE(static_cast<uint64_t>(v), 8);
    }
  }
  // Tries the forms in order of size and exactness: 42 is an integer and takes the single byte 2a,
  // other values go out as a double if it is exact, and the rest as decimal text, so that no
  // digits are lost.
  void Num(const Number& n) {
    if (n.IsInt64()) {
      Int(n.int64());
      return;
    }
    if (auto d = n.ExactDouble()) {
      uint64_t bits;
      std::memcpy(&bits, &*d, 8);
      out_.push_back('\xcb');
      BE(bits, 8);
      return;
    }
    Str(n.ToString());
  }

  std::string out_;
};

}  // namespace

std::expected<Value, std::string> DecodeMsgpack(std::string_view bytes, const Type& type) {
  return Decoder(bytes).Document(type);
}

// On failure the encoder is dropped with its partial bytes, and the caller gets just the error.
std::expected<std::string, std::string> EncodeMsgpack(const Value& v, const Type& type) {
  Encoder e;
  auto r = e.Encode(v, type, "");
  if (!r) return std::unexpected(r.error());
  return e.Take();
}

}  // namespace tfplugin
