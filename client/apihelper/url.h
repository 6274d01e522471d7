// Text forms of values and the URL helpers every operation builds its URL
// with: path templates, query strings and slash cleaning.
//
// All functions are pure and thread-safe.
#ifndef TRELVANE_APIHELPER_URL_H_
#define TRELVANE_APIHELPER_URL_H_

#include <optional>
#include <string>
#include <string_view>

#include "apihelper/error.h"
#include "apihelper/value.h"

namespace apihelper {

inline constexpr char kInvalidQueryBuilderError[] =
    "Given value for parameter \"queryBuilder\" is invalid.";
inline constexpr char kInvalidUrlError[] = "Invalid Url.";
inline constexpr char kInvalidUrlFormatError[] = "Invalid Url format.";

// True when `v` counts as empty: a nil map or list, a record (always), a
// reference to nothing, an empty string or a floating-point zero. None,
// booleans and integers are never empty (false and 0 are sent). Only the
// value itself is judged; a reference is not followed.
bool IsEmpty(const Value& v);

// The text form of `v` for headers, query strings and path templates.
// None or an empty value (see IsEmpty) gives `default_text`, except that a
// string always gives itself, even when empty. Otherwise: a reference is
// followed; a boolean gives "true"/"false"; an integer its decimal digits; a
// float its shortest round-tripping decimal without exponent (1.5, 100,
// 0.25; infinities "+Inf"/"-Inf", NaN "NaN"); a point in time the form
// "2006-01-02 15:04:05.999999999 +0000 UTC" (in UTC, fraction without
// trailing zeros, left out when zero); a UUID its canonical form; a record,
// list or map its JSON encoding (a value JSON cannot hold, such as NaN inside
// a list, gives `default_text`).
std::string ToString(const Value& v, std::string_view default_text);

// Escapes `s` as a URL query component: ASCII letters, digits and "-._~"
// stay, a blank becomes "+", every other byte "%XX" (upper-case hex).
std::string QueryEscape(std::string_view s);

// `address` in brackets, as the host of a URL writes an IPv6 address (so that
// its colons do not read as a port), when it is one: bare ("2001:db8::1",
// "::ffff:10.2.3.4", the full eight groups) or already in brackets. Nullopt
// for anything else: an IPv4 address, a host name, a text that is neither.
std::optional<std::string> BracketedIpv6(std::string_view address);

// Replaces every "{name}" in `url` by the text of the parameter `name`. A
// parameter whose value is none is skipped and its placeholder stays. A
// string is inserted as it is; a list of strings or of 64-bit integers is
// joined with "/" unescaped; any other value gives ToString(value, "")
// escaped with QueryEscape. An empty `url` fails with
// kInvalidQueryBuilderError.
Result<std::string> AppendUrlWithTemplateParameters(std::string url, const Params& params);

// Appends the parameters as a query string: the first piece after "?" (or
// after "&" when `url` already holds a "?" past its first character), later
// pieces after "&". Values of none are skipped; a list gives one "name=text"
// pair per element (an empty or nil list gives nothing); any other value
// gives "name=text" unless its ToString(value, "") text is empty. Names and
// texts are escaped with QueryEscape. Pieces follow the map's order. An empty
// `url` fails with kInvalidQueryBuilderError.
Result<std::string> AppendUrlWithQueryParameters(std::string url, const Params& params);

// The list form of one query parameter: "name=text" for each element in
// order, joined with "&"; empty when `list` has no elements or is no list.
std::string ArrayToQuery(std::string_view name, const Value& list);

// Collapses every run of slashes in the path of `url` to one slash; the
// scheme's "//" and the query (from the first "?") are kept as they are. An
// empty `url` fails with kInvalidUrlError; one that does not begin with
// "http://" or "https://" followed by at least one character other than "/"
// fails with kInvalidUrlFormatError.
Result<std::string> CleanUrl(std::string_view url);

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_URL_H_
