/*
 * Turns values into text and builds request URLs from them. ToString decides whether a value
 * counts as empty and otherwise renders it through a visitor, with records, lists and maps handed
 * to the JSON encoder. The two Append functions build on that: one fills {name} placeholders, the
 * other adds name=value pairs, and both skip parameters that are none. QueryEscape is the one
 * place where bytes are percent-encoded. CleanUrl and BracketedIpv6 work on plain text and do not
 * touch values.
 */
#include "apihelper/url.h"

#include <arpa/inet.h>

#include <cmath>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/time/civil_time.h"
#include "apihelper/json_writer.h"

namespace apihelper {
namespace {

// NaN and the infinities are answered first because AppendShortestFixed appends nothing for them.
// The template keeps a float a float, so 0.1f gives "0.1" and not the longer digits of its double.
template <typename F>
std::string FloatText(F f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  std::string out;
  AppendShortestFixed(&out, f);
  return out;
}

// "2006-01-02 15:04:05.999999999 +0000 UTC": the fraction loses its trailing
// zeros and is left out when zero. Values carry no zone, so UTC is used.
std::string TimeText(absl::Time t) {
  const absl::TimeZone utc = absl::UTCTimeZone();
  const absl::CivilSecond cs = absl::ToCivilSecond(t, utc);
  // The civil second is rounded down, so the remainder is not negative even before 1970: one
  // microsecond before the epoch is 23:59:59 plus 999999000 ns.
  const int64_t nanos = absl::ToInt64Nanoseconds(t - absl::FromCivil(cs, utc));
  std::string out = absl::StrFormat("%04d-%02d-%02d %02d:%02d:%02d", cs.year(), cs.month(),
                                    cs.day(), cs.hour(), cs.minute(), cs.second());
  if (nanos > 0) {
    // Padding to nine digits keeps leading zeros: 250 ms is "250000000" and is cut to "25", while
    // 1 ns stays "000000001". As nanos is above zero, there is a digit other than 0 to stop at.
    std::string frac = absl::StrFormat("%09d", nanos);
    frac.erase(frac.find_last_not_of('0') + 1);
    absl::StrAppend(&out, ".", frac);
  }
  out.append(" +0000 UTC");
  return out;
}

// Declared ahead because the two call each other: the visitor follows a Ref through TextForm,
// which visits the target with the same default.
std::string TextForm(const Value& v, std::string_view default_text);

struct TextVisitor {
  std::string_view default_text;
  std::string operator()(std::monostate) const { return std::string(default_text); }
  std::string operator()(const std::string& s) const { return s; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(int64_t i) const { return absl::StrCat(i); }
  std::string operator()(uint64_t i) const { return absl::StrCat(i); }
  std::string operator()(float f) const { return FloatText(f); }
  std::string operator()(double d) const { return FloatText(d); }
  std::string operator()(absl::Time t) const { return TimeText(t); }
  std::string operator()(const Uuid& u) const { return u.canonical; }
  // The target is rendered without asking IsEmpty, so a Ref to 0.0 reads "0" although a bare 0.0
  // gives the default text in ToString.
  std::string operator()(const Ref& r) const {
    if (!r.target) return std::string(default_text);
    return TextForm(*r.target, default_text);
  }
  // Records, lists and maps.
  template <typename T>
  std::string operator()(const T& other) const {
    // The encoder takes a Value, so the alternative is wrapped again. It has no result when, for
    // example, a list holds a NaN, and then the default text stands in for the whole value.
    std::optional<std::string> json = EncodeValueJson(Value(other));
    return json ? *std::move(json) : std::string(default_text);
  }
};

// The text form of a value that is known not to be empty at the top level.
std::string TextForm(const Value& v, std::string_view default_text) {
  return std::visit(TextVisitor{default_text}, v.kind());
}

// Kinds without an overload of their own reach the template and are not empty, so integer 0
// renders as "0" and false as "false". The template matches integers exactly, which keeps them
// from being converted to the floating-point overloads, where 0 is empty.
struct EmptyVisitor {
  bool operator()(const std::string& s) const { return s.empty(); }
  bool operator()(float f) const { return f == 0; }
  bool operator()(double d) const { return d == 0; }
  // A bare record counts as empty whatever it holds, so ToString gives the default text for it.
  // Behind a Ref the record is rendered as JSON.
  bool operator()(const Record&) const { return true; }
  // Only nil is empty: a map or list that is present but has no elements still goes to the JSON
  // encoder.
  bool operator()(const Map& m) const { return !m.entries.has_value(); }
  bool operator()(const List& l) const { return !l.items.has_value(); }
  // Fixed lists have no nil state; no elements stands for nil.
  bool operator()(const StringList& l) const { return l.items.empty(); }
  bool operator()(const Int64List& l) const { return l.items.empty(); }
  bool operator()(const Ref& r) const { return r.target == nullptr; }
  template <typename T>
  bool operator()(const T&) const {
    return false;
  }
};

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The name is escaped like the text, and an empty text still gives "name="; leaving such a pair
// out is up to the caller.
std::string QueryPair(std::string_view name, std::string_view text) {
  std::string out = QueryEscape(name);
  out.push_back('=');
  out.append(QueryEscape(text));
  return out;
}

bool IsListKind(const Value& v) {
  return std::holds_alternative<List>(v.kind()) || std::holds_alternative<StringList>(v.kind()) ||
         std::holds_alternative<Int64List>(v.kind());
}

}  // namespace

bool IsEmpty(const Value& v) { return std::visit(EmptyVisitor{}, v.kind()); }

// The string check has to come before IsEmpty: an empty string is returned as it is, while other
// empty values become the default text.
std::string ToString(const Value& v, std::string_view default_text) {
  if (v.is_none()) return std::string(default_text);
  if (const auto* s = std::get_if<std::string>(&v.kind())) return *s;
  if (IsEmpty(v)) return std::string(default_text);
  return TextForm(v, default_text);
}

// Escapes byte by byte, so a character of several bytes gives several escapes: "a b/é" in UTF-8
// becomes "a+b%2F%C3%A9".
std::string QueryEscape(std::string_view s) {
  static constexpr char kHexUpper[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // As a signed char, a byte from 0x80 up could be negative, and the shift below would then
    // index outside the hex table.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHexUpper[c >> 4]);
      out.push_back(kHexUpper[c & 0xF]);
    }
  }
  return out;
}

std::optional<std::string> BracketedIpv6(std::string_view address) {
  if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  // inet_pton reads a NUL-terminated text: one holding a NUL, or longer than
  // any address, is none.
  if (address.size() >= INET6_ADDRSTRLEN || address.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // The view need not end in a NUL, so inet_pton gets a copy that does.
  const std::string text(address);
  in6_addr parsed{};
  if (inet_pton(AF_INET6, text.c_str(), &parsed) != 1) return std::nullopt;
  return absl::StrCat("[", text, "]");
}

Result<std::string> AppendUrlWithTemplateParameters(std::string url, const Params& params) {
  if (url.empty()) return Fail(kInvalidQueryBuilderError);
  if (params.empty()) return url;
  for (const auto& [name, value] : params) {
    // The placeholder of a none value stays in the URL, whereas an empty list replaces its
    // placeholder with nothing.
    if (value.is_none()) continue;
    std::string replacement;
    // Strings and the two fixed list kinds go in as written, so a slash in them divides path
    // segments: the integers 1 and 2 become "1/2". Other kinds, a general List included, are
    // rendered by ToString and escaped.
    if (const auto* s = std::get_if<std::string>(&value.kind())) {
      replacement = *s;
    } else if (const auto* sl = std::get_if<StringList>(&value.kind())) {
      replacement = absl::StrJoin(sl->items, "/");
    } else if (const auto* il = std::get_if<Int64List>(&value.kind())) {
      replacement = absl::StrJoin(il->items, "/");
    } else {
      replacement = QueryEscape(ToString(value, ""));
    }
    // The braces are part of the search text, so a parameter "id" leaves "{id2}" alone. Each
    // occurrence in the URL is replaced.
    url = absl::StrReplaceAll(url, {{"{" + name + "}", replacement}});
  }
  return url;
}

// Repeats the name for each item: "id" with 1 and 2 gives "id=1&id=2". An item with empty text
// still gets its "id=", while a list without items, or a value that is no list, gives an empty
// result.
std::string ArrayToQuery(std::string_view name, const Value& list) {
  std::vector<std::string> pairs;
  if (const auto* l = std::get_if<List>(&list.kind())) {
    if (l->items) {
      for (const Value& item : *l->items) pairs.push_back(QueryPair(name, ToString(item, "")));
    }
  } else if (const auto* sl = std::get_if<StringList>(&list.kind())) {
    for (const std::string& item : sl->items) pairs.push_back(QueryPair(name, item));
  } else if (const auto* il = std::get_if<Int64List>(&list.kind())) {
    for (int64_t item : il->items) pairs.push_back(QueryPair(name, absl::StrCat(item)));
  }
  return absl::StrJoin(pairs, "&");
}

Result<std::string> AppendUrlWithQueryParameters(std::string url, const Params& params) {
  if (url.empty()) return Fail(kInvalidQueryBuilderError);
  if (params.empty()) return url;
  // A URL that already has a query is continued: "/a?x=1" takes "&y=2", and "/a" takes "?y=2".
  const char* separator = url.find('?', 1) != std::string::npos ? "&" : "?";
  for (const auto& [name, value] : params) {
    if (value.is_none()) continue;
    std::string piece;
    if (IsListKind(value)) {
      piece = ArrayToQuery(name, value);
    } else {
      std::string text = ToString(value, "");
      // A single value with empty text is left out entirely. A floating-point 0 falls under this,
      // since ToString treats it as empty, but integer 0 is sent as "n=0".
      if (!text.empty()) piece = QueryPair(name, text);
    }
    if (piece.empty()) continue;
    url.append(separator);
    url.append(piece);
    // Switched only after a piece was written, so parameters skipped at the start do not use up
    // the "?".
    separator = "&";
  }
  return url;
}

Result<std::string> CleanUrl(std::string_view url) {
  if (url.empty()) return Fail(kInvalidUrlError);
  // ^(https?://[^/]+)
  size_t after_scheme;
  if (url.starts_with("http://")) {
    after_scheme = 7;
  } else if (url.starts_with("https://")) {
    after_scheme = 8;
  } else {
    return Fail(kInvalidUrlFormatError);
  }
  if (url.size() <= after_scheme || url[after_scheme] == '/') return Fail(kInvalidUrlFormatError);

  constexpr size_t kKept = 7;  // "http://" or "https:/"; for https the rest starts with "/"
  const size_t query = url.find('?');
  // The subtraction cannot wrap around: neither scheme contains a "?", so a query starts at index
  // 7 or later.
  const std::string_view rest =
      url.substr(kKept, query == std::string_view::npos ? url.npos : query - kKept);
  std::string out(url.substr(0, kKept));
  out.reserve(url.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    // Looks at the previous input character, not the last one written, so a run of any length
    // shrinks to its first slash. For https the first character of rest is the second slash of
    // "//", which the test on i keeps.
    if (rest[i] == '/' && i > 0 && rest[i - 1] == '/') continue;
    out.push_back(rest[i]);
  }
  if (query != std::string_view::npos) out.append(url.substr(query));
  return out;
}

}  // namespace apihelper
