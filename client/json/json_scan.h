// One forward pass over JSON text without building a document: a strict
// check that vouches for text the parser is sure to accept, and the skipping
// and reading steps that navigate text once it has been vouched for.
//
// The check is at least as strict as the parser (simdjson's DOM parser at
// depth kMaxJsonDepth): whatever it vouches for, the parser accepts. Where
// it cannot be sure without doing the parser's work (numbers with more than
// 19 digits or far exponents, nesting deeper than kMaxScanDepth) it
// declines, and the caller lets the parser decide.
#ifndef TRELVANE_JSON_JSON_SCAN_H_
#define TRELVANE_JSON_JSON_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/functional/function_ref.h"

namespace json::scan {

// Deepest nesting of arrays and objects the check vouches for: the parser's
// limit (kMaxJsonDepth).
inline constexpr size_t kMaxScanDepth = 1024;

// A byte range [begin, end) of the text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// Where the large arrays and objects of a text end, so that skipping one
// costs a look-up instead of a scan.
struct ContainerIndex {
  // Arrays and objects spanning at least this many bytes are listed.
  static constexpr size_t kMinBytes = 4096;

  const char* base = nullptr;    // the text the offsets count from
  std::vector<Span> containers;  // sorted by begin

  // The end of the listed container that begins at `p`, or nullptr.
  const char* EndOf(const char* p) const;
};

// Where the elements of interest stand: the lists held under keys for which
// `is_list_key` holds, in the top-level object (or, with `root_is_list`, in
// each object of the top-level array). Keys written with escapes never match.
struct ListElements {
  bool root_is_list = false;
  absl::FunctionRef<bool(std::string_view)> is_list_key;
  size_t min_element = 0;           // elements shorter than this are not reported
  ContainerIndex* index = nullptr;  // when set, filled for the whole text
};

// True when `text` is exactly one JSON value (white space around it allowed)
// that the parser accepts. With `lists`, also appends to `spans`, in text
// order, the elements of those lists spanning at least min_element bytes.
// On false, `spans` holds nothing of use.
bool Vouch(std::string_view text, const ListElements* lists = nullptr,
           std::vector<Span>* spans = nullptr);

namespace internal {
// Vouch and SkipValue as on a processor without 32-byte vectors (for tests).
bool VouchWithoutAvx2(std::string_view text);
const char* SkipValueWithoutAvx2(const char* p, const char* end);
}  // namespace internal

// The steps below work on text that Vouch accepted (or that the parser
// accepted); on other text they stay within [p, end) but read nonsense.

// White space skipped from `p`.
const char* SkipSpace(const char* p, const char* end);
// The end of the value that starts at `p` (no white space before it);
// `index`, when given, must describe the text.
const char* SkipValue(const char* p, const char* end, const ContainerIndex* index = nullptr);
// The end of the string whose opening quote stands at `p`; `escaped` is set
// when it holds a backslash.
const char* SkipString(const char* p, const char* end, bool& escaped);

// The contents of the string token [begin, end) (quotes included), with
// escapes resolved into `scratch` when it holds any.
std::string_view StringContents(const char* begin, const char* end, bool escaped,
                                std::string& scratch);

// A number token: its value as a 64-bit integer when it is an integer literal
// within range, and as a double (the parser's rounding).
std::optional<int64_t> NumberAsInt64(std::string_view token);
std::optional<double> NumberAsDouble(std::string_view token);

}  // namespace json::scan

#endif  // TRELVANE_JSON_JSON_SCAN_H_
