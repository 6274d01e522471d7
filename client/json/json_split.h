// Decoding a large answer in pieces. A whole-answer parse keeps the answer's
// text, the parser's index of it and the full parsed tree alive at once, and
// building that tree costs more than reading the text. When the typed top
// level holds lists of untyped values (RawJson) with large elements, the
// answer is instead checked in one pass (scan::Vouch) that also finds
// those elements; they stay in the answer's text, which the result keeps,
// and are parsed only if someone asks for their parsed form. The rest of the
// answer, with every such element replaced by a short marker string, is
// parsed and decoded as usual; decoding a RawJson that is a marker yields the
// element held as text.
//
// Markers start with a NUL character and a random per-decode nonce, so an
// answer cannot forge one: a string that looks like a marker but carries
// another nonce or an index out of range stays an ordinary string.
#ifndef TRELVANE_JSON_JSON_SPLIT_H_
#define TRELVANE_JSON_JSON_SPLIT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/functional/function_ref.h"
#include "json/json_scan.h"
#include "json/raw_json.h"

namespace json {

// When DecodeJson and DecodeJsonList decode an answer in pieces: bodies of
// at least `split_body_bytes` whose untyped list elements span at least
// `split_element_bytes` each. The result is the same either way.
struct DecodeOptions {
  size_t split_body_bytes = size_t{16} << 20;
  size_t split_element_bytes = size_t{4} << 10;
};

namespace split {

using Span = scan::Span;

// What FindLargeElements found.
struct LargeElements {
  std::vector<Span> spans;
  std::shared_ptr<const scan::ContainerIndex> index;  // of the whole body
};

// Checks that `body` is JSON the parser accepts and finds the elements,
// spanning at least `min_element` bytes, of the lists held under keys for
// which `is_list_key` holds, in the top-level object (or, with
// `root_is_list`, in each object of the top-level array). Keys written with
// escapes never match. Finds no spans when the check does not vouch for the
// text (then the answer is parsed whole and reports its own error).
LargeElements FindLargeElements(std::string_view body, bool root_is_list,
                                absl::FunctionRef<bool(std::string_view)> is_list_key,
                                size_t min_element);

// The elements kept as text, and how to find them from a marker.
struct Parts {
  std::string prefix;  // NUL, the nonce, ':'
  std::vector<RawJson> elements;

  // The element a marker string names, or nullptr for any other string.
  const RawJson* Find(std::string_view text) const;
};

struct SplitAnswer {
  JsonDocument rest;  // the answer with markers in place of the elements
  std::shared_ptr<const Parts> parts;
};

// Keeps each span of `body` (as FindLargeElements reported them for the same
// text) as an element held as text, and parses the remaining text. nullopt
// when that fails (out of memory).
std::optional<SplitAnswer> Split(const std::shared_ptr<const std::string>& body,
                                 const LargeElements& found);

}  // namespace split
}  // namespace json

#endif  // TRELVANE_JSON_JSON_SPLIT_H_
