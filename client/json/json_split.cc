/*
 * Splits a JSON body into large list elements, kept as text, and a small remainder that is parsed.
 * The spans from FindLargeElements go into Split, which must get the same body, since they are
 * byte offsets into it. Split's Parts then lets Find turn a marker string met in the remainder
 * back into its element.
 */
#include "json/json_split.h"

#include <exception>
#include <new>
#include <random>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace json::split {

// A deeper scan limit would let an element be kept as checked text and then fail its later parse,
// which RawJson reports as lack of memory.
static_assert(scan::kMaxScanDepth <= kMaxJsonDepth,
              "the check vouches only for what the parser accepts");

LargeElements FindLargeElements(std::string_view body, bool root_is_list,
                                absl::FunctionRef<bool(std::string_view)> is_list_key,
                                size_t min_element) {
  LargeElements found;
  try {
    auto index = std::make_shared<scan::ContainerIndex>();
    const scan::ListElements lists{root_is_list, is_list_key, min_element, index.get()};
    // The scan may have stored spans before it fails or throws, so both failure paths clear them;
    // the index is handed over only on success.
    if (scan::Vouch(body, &lists, &found.spans)) {
      found.index = std::move(index);
    } else {
      found.spans.clear();
    }
  } catch (const std::bad_alloc&) {
    found.spans.clear();
  }
  return found;
}

const RawJson* Parts::Find(std::string_view text) const {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return nullptr;
  size_t index = 0;
  for (char c : text.substr(prefix.size())) {
    // Testing the index before it grows stops long digit runs from overflowing: with 3 elements,
    // "99" reaches 9, then returns at the second digit.
    if (c < '0' || c > '9' || index > elements.size()) return nullptr;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index < elements.size() ? &elements[index] : nullptr;
}

std::optional<SplitAnswer> Split(const std::shared_ptr<const std::string>& body,
                                 const LargeElements& found) {
  const std::vector<Span>& spans = found.spans;
  try {
    auto parts = std::make_shared<Parts>();
    std::random_device random;
    std::string nonce;
    for (int i = 0; i < 4; ++i) absl::StrAppend(&nonce, absl::Hex(random(), absl::kZeroPad8));
    // This is the marker as the parser decodes it, with a real NUL byte; the JSON text below must
    // spell that byte as an escape.
    parts->prefix = std::string(1, '\0') + nonce + ":";
    parts->elements.reserve(spans.size());
    for (const Span& span : spans)
      parts->elements.push_back(RawJson::FromText(body, span.begin, span.end, found.index));
    // The rest, with "\u0000<nonce>:<index>" in place of each element.
    size_t kept = body->size();
    // Spans must be ascending and disjoint: a 100-byte body with [10,40) and [50,90) keeps 30
    // bytes.
    for (const Span& span : spans) kept -= span.end - span.begin;
    std::string rest;
    // The padding term leaves spare capacity, so ParseJsonDocument can read this string in place
    // instead of copying it.
    rest.reserve(kept + spans.size() * (parts->prefix.size() + 32) + simdjson::SIMDJSON_PADDING);
    size_t at = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      rest.append(*body, at, spans[i].begin - at);
      absl::StrAppend(&rest, "\"\\u0000", nonce, ":", i, "\"");
      at = spans[i].end;
    }
    rest.append(*body, at, std::string::npos);
    auto document = ParseJsonDocument(rest);
    if (!document) return std::nullopt;
    return SplitAnswer{std::move(*document), std::move(parts)};
  } catch (const std::exception&) {  // out of memory, or no random source
    return std::nullopt;
  }
}

}  // namespace json::split
