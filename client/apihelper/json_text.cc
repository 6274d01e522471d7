/*
 * Turns a Value into JSON text by walking it recursively. EncodeJson starts an empty string,
 * Encode visits the active kind, and Encoder appends its text, calling Encode again for map
 * entries, list items and referenced values. Strings, map keys, times and UUIDs pass through
 * AppendJsonString to be escaped, while a Record's stored text is appended as it is. A non-finite
 * float makes the visitor return false, and that result travels up through the containers until
 * EncodeJson drops the partial text.
 */
#include "apihelper/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <type_traits>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/time/civil_time.h"

namespace apihelper {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when the
// leading bytes are not one (overlong forms and surrogates included).
size_t Utf8SequenceLength(std::string_view s) {
  // Reads s[0] unchecked, so `s` must not be empty; AppendJsonString calls this only while input
  // remains.
  const auto b0 = static_cast<unsigned char>(s[0]);
  size_t len;
  uint32_t cp;
  if (b0 < 0x80) return 1;
  // C0 and C1 could only start overlong forms, so beginning at C2 means two-byte sequences need no
  // range check at the end.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  // Each continuation byte adds six bits: E2 82 AC goes through 0x2 and 0x82 to 0x20AC.
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // ED A0 80 has the right bit pattern but decodes to 0xD800, a surrogate, so it is refused here.
  if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
  if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
  return len;
}

template <typename F>
void AppendFixed(std::string* out, F v) {
  char buf[400];  // the longest fixed form of a double is well under this
  auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed);
  if (ec == std::errc()) out->append(buf, end);
}

// A JSON number for a finite float: fixed notation for magnitudes in
// [1e-6, 1e21), otherwise the shortest exponent form with a one-digit
// negative exponent written without its leading zero (1e-7, 1.5e+21).
template <typename F>
bool AppendJsonFloat(std::string* out, F v) {
  // JSON has no NaN or infinity. Refusing before anything is written leaves `out` untouched by
  // this value.
  if (!std::isfinite(v)) return false;
  const F a = std::fabs(v);
  // The bounds are cast to F so that a float is compared with the float nearest to 1e-6. 1e-6f is
  // slightly below the double 1e-6 and would otherwise switch to exponent form. Zero is excluded
  // because it is below the lower bound too.
  if (a != 0 && (a < static_cast<F>(1e-6) || a >= static_cast<F>(1e21))) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
    if (ec != std::errc()) return false;
    std::string text(buf, end);
    const size_t n = text.size();
    // to_chars writes at least two exponent digits. For "1e-07" n is 5, the tests hit 'e', '-' and
    // '0', and the zero at index 3 goes, giving "1e-7"; "1e-10" has a '1' there and stays.
    // Positive exponents start at 21 here, so they have no zero to drop.
    if (n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' && text[n - 2] == '0')
      text.erase(n - 2, 1);
    out->append(text);
    return true;
  }
  AppendFixed(out, v);
  return true;
}

// Declared ahead because Encoder's containers and Encode call each other.
bool Encode(std::string* out, const Value& v);

// Visitor for the kinds of Value. It returns false only when a float at or below the visited value
// is not finite; `out` may then end in an unfinished container.
struct Encoder {
  std::string* out;

  bool operator()(std::monostate) const {
    out->append("null");
    return true;
  }
  bool operator()(const std::string& s) const {
    AppendJsonString(out, s);
    return true;
  }
  bool operator()(bool b) const {
    out->append(b ? "true" : "false");
    return true;
  }
  bool operator()(int64_t i) const {
    absl::StrAppend(out, i);
    return true;
  }
  bool operator()(uint64_t i) const {
    absl::StrAppend(out, i);
    return true;
  }
  bool operator()(float f) const { return AppendJsonFloat(out, f); }
  bool operator()(double d) const { return AppendJsonFloat(out, d); }
  bool operator()(absl::Time t) const {
    AppendJsonString(out, FormatRfc3339(t));
    return true;
  }
  bool operator()(const Uuid& u) const {
    AppendJsonString(out, u.canonical);
    return true;
  }
  bool operator()(const Record& r) const {
    // The record is already JSON, so quoting or escaping it would turn an object into a string.
    out->append(r.json.empty() ? "{}" : r.json);
    return true;
  }
  bool operator()(const Map& m) const {
    // A missing map differs from an empty one: the first is null, the second {}.
    if (!m.entries) {
      out->append("null");
      return true;
    }
    out->push_back('{');
    bool first = true;
    for (const auto& [key, value] : *m.entries) {
      if (!first) out->push_back(',');
      first = false;
      AppendJsonString(out, key);
      out->push_back(':');
      if (!Encode(out, value)) return false;
    }
    out->push_back('}');
    return true;
  }
  bool operator()(const List& l) const {
    if (!l.items) {
      out->append("null");
      return true;
    }
    out->push_back('[');
    for (size_t i = 0; i < l.items->size(); ++i) {
      if (i > 0) out->push_back(',');
      if (!Encode(out, (*l.items)[i])) return false;
    }
    out->push_back(']');
    return true;
  }
  // This kind has no missing state, so an empty list is [] and not null.
  bool operator()(const StringList& l) const {
    out->push_back('[');
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (i > 0) out->push_back(',');
      AppendJsonString(out, l.items[i]);
    }
    out->push_back(']');
    return true;
  }
  bool operator()(const Int64List& l) const {
    out->push_back('[');
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (i > 0) out->push_back(',');
      absl::StrAppend(out, l.items[i]);
    }
    out->push_back(']');
    return true;
  }
  bool operator()(const Ref& r) const {
    if (!r.target) {
      out->append("null");
      return true;
    }
    return Encode(out, *r.target);
  }
};

bool Encode(std::string* out, const Value& v) { return std::visit(Encoder{out}, v.kind()); }

}  // namespace

void AppendJsonString(std::string* out, std::string_view s) {
  out->push_back('"');
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out->append("\\\"");
          break;
        case '\\':
          out->append("\\\\");
          break;
        case '\n':
          out->append("\\n");
          break;
        case '\r':
          out->append("\\r");
          break;
        case '\t':
          out->append("\\t");
          break;
        case '<':
        case '>':
        case '&':
          out->append("\\u00");
          out->push_back(kHex[c >> 4]);
          out->push_back(kHex[c & 0xF]);
          break;
        default:
          if (c < 0x20) {
            out->append("\\u00");
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 0xF]);
          } else {
            out->push_back(static_cast<char>(c));
          }
      }
      ++i;
      continue;
    }
    const size_t len = Utf8SequenceLength(s.substr(i));
    // Only one byte is skipped, so a valid character right after a bad byte is still read. A cut
    // sequence E2 82 therefore yields two replacements.
    if (len == 0) {
      out->append("\\ufffd");
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in some script parsers.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      // The mask in the condition lets both A8 and A9 through, so the last byte has to tell the
      // two apart.
      out->append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
    } else {
      out->append(s.substr(i, len));
    }
    i += len;
  }
  out->push_back('"');
}

void AppendShortestFixed(std::string* out, double v) { AppendFixed(out, v); }
void AppendShortestFixed(std::string* out, float v) { AppendFixed(out, v); }

std::optional<std::string> EncodeJson(const Value& v) {
  std::string out;
  if (!Encode(&out, v)) return std::nullopt;
  return out;
}

std::string FormatRfc3339(absl::Time t) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  const absl::CivilSecond cs = absl::ToCivilSecond(t, utc);
  // The civil second is rounded down, so the remainder is not negative even for times before 1970.
  const int64_t nanos = absl::ToInt64Nanoseconds(t - absl::FromCivil(cs, utc));
  std::string out = absl::StrFormat("%04d-%02d-%02dT%02d:%02d:%02d", cs.year(), cs.month(),
                                    cs.day(), cs.hour(), cs.minute(), cs.second());
  if (nanos > 0) {
    std::string frac = absl::StrFormat("%09d", nanos);
    // nanos > 0 guarantees a digit other than zero, so the search succeeds: 500000000 is cut to
    // "5".
    frac.erase(frac.find_last_not_of('0') + 1);
    absl::StrAppend(&out, ".", frac);
  }
  out.push_back('Z');
  return out;
}

}  // namespace apihelper
