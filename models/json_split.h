// Decoding a large answer in pieces. A whole-answer parse keeps the answer's
// text, the parser's index of it and the full parsed tree alive at once. When
// the typed top level holds lists of untyped values (RawJson) with large
// elements, each large element is parsed into a document of its own (its
// index freed right after) and the rest of the answer, with every such
// element replaced by a short marker string, is parsed last. Decoding a
// RawJson that is a marker yields the value on the element's own document.
//
// Markers start with a NUL character and a random per-decode nonce, so an
// answer cannot forge one: a string that looks like a marker but carries
// another nonce or an index out of range stays an ordinary string.
#ifndef TRELVANE_MODELS_JSON_SPLIT_H_
#define TRELVANE_MODELS_JSON_SPLIT_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "absl/functional/function_ref.h"
#include "models/raw_json.h"

namespace models {

// When DecodeJson and DecodeJsonList parse an answer in pieces: bodies of at
// least `split_body_bytes` whose untyped list elements span at least
// `split_element_bytes` each. The result is the same either way.
struct DecodeOptions {
  size_t split_body_bytes = size_t{16} << 20;
  size_t split_element_bytes = size_t{64} << 10;
};

namespace json_split {

// A byte range [begin, end) of the answer text.
struct Span {
  size_t begin = 0;
  size_t end = 0;
};

// Finds the elements, spanning at least `min_element` bytes, of the lists
// held under keys for which `is_list_key` holds, in the top-level object (or,
// with `root_is_list`, in each object of the top-level array). Keys written
// with escapes never match. Returns nothing when the text is not shaped as
// expected (then the answer is parsed whole and reports its own error).
std::vector<Span> FindLargeElements(std::string_view body, bool root_is_list,
                                    absl::FunctionRef<bool(std::string_view)> is_list_key, size_t min_element);

// The documents of the elements parsed on their own, and how to find them
// from a marker.
struct Parts {
  std::string prefix;  // NUL, the nonce, ':'
  std::vector<JsonDocument> documents;

  // The document a marker string names, or nullptr for any other string.
  const JsonDocument* Find(std::string_view text) const;
};

struct SplitAnswer {
  JsonDocument rest;  // the answer with markers in place of the elements
  std::shared_ptr<const Parts> parts;
};

// Parses each span of `body` (sorted, not overlapping, each the text of one
// value nested in `enclosing` arrays and objects) into its own document, and
// then the remaining text. nullopt when any piece fails to parse.
std::optional<SplitAnswer> ParseSplit(const std::string& body, const std::vector<Span>& spans, size_t enclosing);

}  // namespace json_split
}  // namespace models

#endif  // TRELVANE_MODELS_JSON_SPLIT_H_
