/*
 * Writes values as JSON text. EncodeValueJson hands an empty string to Encode, whose visitor
 * appends each kind and recurses into maps, lists and references; a float that is not finite stops
 * the walk and the partial text is dropped. Strings are copied in runs and interrupted only where
 * a byte needs escaping, under a rule the caller chooses; the visitor uses the HTML-safe one.
 * Numbers are built from their shortest scientific digits, which AppendShortest lays out as a
 * plain decimal or in exponent form.
 */
#include "apihelper/json_writer.h"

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

// Length of the valid UTF-8 sequence that starts at s[i], or 0 when the bytes
// there do not form one (bad lead byte, bad or missing continuation, overlong
// form, surrogate, or beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // Goes through unsigned char because a plain char may be signed, which would make bytes from
  // 0x80 up negative and fail the range checks.
  const auto byte = [&](size_t k) -> unsigned { return static_cast<unsigned char>(s[k]); };
  const unsigned b0 = byte(i);
  size_t len;
  unsigned lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out since they could only start overlong forms, and F5 and up since they
  // would exceed U+10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    // Narrowing the second byte replaces decoding the code point. After E0, anything below A0
    // would be overlong; after ED, anything above 9F would be a surrogate, so ED A0 80 is refused.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    // After F0, a second byte below 90 would be overlong; after F4, one above 8F would pass
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read, as a sequence may be cut off at the end of
  // the text.
  if (i + len > s.size()) return 0;
  const unsigned b1 = byte(i + 1);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    const unsigned b = byte(i + k);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return len;
}

// Whether the valid three-byte sequence at s[i] is U+2028 or U+2029, which
// end lines in some script parsers.
bool IsLineSeparator(std::string_view s, size_t i) {
  // Reads three bytes without a length check, so call it only after Utf8SequenceLength returned 3.
  // The mask clears the lowest bit, which lets A8 and A9 both match.
  return static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
         (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8;
}

void AppendHexEscape(std::string* out, unsigned char c) {
  const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
  out->append(esc, sizeof esc);
}

// Appends the shortest digits that read back as exactly `v` (finite): as a
// plain decimal, padded with zeros where the digits end before the point,
// or, when `exponent_form` allows it and the magnitude is below 1e-6 or from
// 1e21 on, as "<digits>e<sign><exponent>" ("1e+21", "1.5e-7").
template <typename F>
void AppendShortest(std::string* out, F v, bool exponent_form) {
  // The shortest digits, as d.ddde±x.
  char buf[64];
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer suffices.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string_view text(buf, r.ptr - buf);
  const size_t e = text.find('e');
  std::string_view mantissa = text.substr(0, e);
  int exponent = 0;
  // from_chars does not accept a leading '+', so that sign is skipped, while '-' is left for it to
  // read. Parsing also drops the padding: "e-07" gives -7.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  const F mag = std::fabs(v);
  // Zero is excluded because it lies below the lower bound but should print as "0". The casts
  // compare a float with the bound in its own precision, so 1e-6f stays a plain decimal.
  if (exponent_form && mag != 0 && (mag < static_cast<F>(1e-6) || mag >= static_cast<F>(1e21))) {
    out->append(mantissa);
    out->push_back('e');
    out->push_back(exponent < 0 ? '-' : '+');
    absl::StrAppend(out, exponent < 0 ? -exponent : exponent);
    return;
  }
  // The layout below counts digits, so the sign has to go first. The exponent form above keeps it
  // as part of the mantissa.
  if (mantissa.front() == '-') {
    out->push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  digits.push_back(mantissa[0]);
  // A single-digit mantissa such as "1" has no point; with a point there are at least three
  // characters.
  if (mantissa.size() > 2) digits.append(mantissa.substr(2));  // skip "d."
  const int n = static_cast<int>(digits.size());
  // All digits lie before the point. 1250 arrives as 1.25e+03: digits "125", n 3, exponent 3, so
  // one zero is added.
  if (exponent >= n - 1) {
    out->append(digits);
    out->append(static_cast<size_t>(exponent - (n - 1)), '0');
  } else if (exponent >= 0) {
    // The point falls inside the digits. 12.5 has digits "125" and exponent 1, so two digits go
    // before it and one after.
    out->append(digits, 0, exponent + 1);
    out->push_back('.');
    out->append(digits, exponent + 1);
  } else {
    // The value is below one. 0.00125 has exponent -3, so two zeros stand between the point and
    // "125".
    out->append("0.");
    out->append(static_cast<size_t>(-exponent - 1), '0');
    out->append(digits);
  }
}

// Returns false with `out` unchanged for NaN and infinity, which JSON cannot express.
template <typename F>
bool AppendNumber(std::string* out, F v) {
  if (!std::isfinite(v)) return false;
  AppendShortest(out, v, /*exponent_form=*/true);
  return true;
}

bool Encode(std::string* out, const Value& v);

// Appends the visited value to `out`. Containers stop at the first element that fails and leave
// their bracket open, so the text is usable only when the result is true.
struct Encoder {
  std::string* out;

  bool operator()(std::monostate) const {
    out->append("null");
    return true;
  }
  bool operator()(const std::string& s) const {
    AppendJsonString(out, s, JsonEscaping::kHtmlSafe);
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
  bool operator()(float f) const { return AppendNumber(out, f); }
  bool operator()(double d) const { return AppendNumber(out, d); }
  bool operator()(absl::Time t) const {
    AppendJsonString(out, FormatRfc3339(t), JsonEscaping::kHtmlSafe);
    return true;
  }
  bool operator()(const Uuid& u) const {
    AppendJsonString(out, u.canonical, JsonEscaping::kHtmlSafe);
    return true;
  }
  bool operator()(const Record& r) const {
    // Stored JSON goes in unescaped; a record without text stands for an empty object.
    out->append(r.json.empty() ? "{}" : r.json);
    return true;
  }
  bool operator()(const Map& m) const {
    if (!m.entries) {
      out->append("null");
      return true;
    }
    out->push_back('{');
    bool first = true;
    for (const auto& [key, value] : *m.entries) {
      if (!first) out->push_back(',');
      first = false;
      AppendJsonString(out, key, JsonEscaping::kHtmlSafe);
      out->push_back(':');
      if (!Encode(out, value)) return false;
    }
    out->push_back('}');
    return true;
  }
  bool operator()(const List& l) const {
    // No items vector means null, while an empty vector gives []. StringList and Int64List have no
    // such state and start with a bracket in every case.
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
  bool operator()(const StringList& l) const {
    out->push_back('[');
    for (size_t i = 0; i < l.items.size(); ++i) {
      if (i > 0) out->push_back(',');
      AppendJsonString(out, l.items[i], JsonEscaping::kHtmlSafe);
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

// Bytes from `run` up to `i` are pending and not yet in `out`. For "a<b" under the HTML-safe rule,
// "a" is flushed at the '<', the escape follows, `run` moves to 2, and "b" is flushed after the
// loop.
void AppendJsonString(std::string* out, std::string_view s, JsonEscaping rule) {
  const bool html = rule == JsonEscaping::kHtmlSafe;
  out->push_back('"');
  size_t run = 0;  // start of the pending run of bytes that need no escaping
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = 1;
    if (c >= 0x80) {
      len = Utf8SequenceLength(s, i);
      // Valid sequences join the pending run. What falls through is an invalid byte, or a line
      // separator under the HTML-safe rule.
      if (len != 0 && !(html && len == 3 && IsLineSeparator(s, i))) {
        i += len;
        continue;
      }
    } else if (c >= 0x20 && c != '"' && c != '\\' &&
               !(html && (c == '<' || c == '>' || c == '&'))) {
      ++i;
      continue;
    }
    // The pending run has to be written before the escape to keep the bytes in order.
    out->append(s.data() + run, i - run);
    if (c >= 0x80) {
      if (len == 0) {
        out->append("\\ufffd");  // a byte outside any valid UTF-8 sequence
        // Step over just the bad byte, so the next one is examined afresh and a valid character
        // there survives.
        len = 1;
      } else {
        out->append(static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      }
    } else {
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
        case '\b':
        case '\f':
          if (html) {
            AppendHexEscape(out, c);
          } else {
            out->append(c == '\b' ? "\\b" : "\\f");
          }
          break;
        default:  // the other control characters; "<", ">" and "&" when HTML-safe
          AppendHexEscape(out, c);
      }
    }
    i += len;
    // The escaped bytes are already represented in `out`, so the next run starts behind them.
    run = i;
  }
  out->append(s.data() + run, s.size() - run);
  out->push_back('"');
}

bool AppendJsonNumber(std::string* out, double v) { return AppendNumber(out, v); }
bool AppendJsonNumber(std::string* out, float v) { return AppendNumber(out, v); }

void AppendShortestFixed(std::string* out, double v) {
  // A value that is not finite appends nothing, and the caller gets no signal. With the exponent
  // form off, 1e21 is written as a 1 and 21 zeros.
  if (std::isfinite(v)) AppendShortest(out, v, /*exponent_form=*/false);
}
void AppendShortestFixed(std::string* out, float v) {
  if (std::isfinite(v)) AppendShortest(out, v, /*exponent_form=*/false);
}

std::optional<std::string> EncodeValueJson(const Value& v) {
  std::string out;
  // `out` may hold half a container at this point, so it is dropped rather than returned.
  if (!Encode(&out, v)) return std::nullopt;
  return out;
}

std::string FormatRfc3339(absl::Time t) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  const absl::CivilSecond cs = absl::ToCivilSecond(t, utc);
  // The civil second is rounded down, so this remainder is not negative, even before 1970.
  const int64_t nanos = absl::ToInt64Nanoseconds(t - absl::FromCivil(cs, utc));
  std::string out = absl::StrFormat("%04d-%02d-%02dT%02d:%02d:%02d", cs.year(), cs.month(),
                                    cs.day(), cs.hour(), cs.minute(), cs.second());
  if (nanos > 0) {
    std::string frac = absl::StrFormat("%09d", nanos);
    // Some digit is not zero because nanos > 0, so the search finds one: 1500 ms after the epoch
    // leaves "500000000", trimmed to "5", and ends in "01.5Z".
    frac.erase(frac.find_last_not_of('0') + 1);
    absl::StrAppend(&out, ".", frac);
  }
  out.push_back('Z');
  return out;
}

}  // namespace apihelper
