// A small JSON reader and writer for the plug-in's own needs (type JSON,
// JSON-encoded values and raw states). Numbers keep their source text so that
// no precision is lost; nesting depth is bounded so that hostile input cannot
// exhaust the stack.
#ifndef TRELVANE_TFPLUGIN_JSON_H_
#define TRELVANE_TFPLUGIN_JSON_H_

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tfplugin::json {

inline constexpr int kMaxDepth = 128;

struct Node {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // String contents (unescaped) or the number's source text.
  std::string text;
  // Array elements, or object member values (parallel to keys).
  std::vector<Node> items;
  std::vector<std::string> keys;

  // The value of an object member (the last one when a key repeats), or
  // nullptr.
  const Node* Find(std::string_view key) const;
};

// Parses one JSON document (surrounding whitespace allowed). Errors give the
// byte offset and what was expected, never the input text.
std::expected<Node, std::string> Parse(std::string_view text, int max_depth = kMaxDepth);

// Appends `s` as a quoted JSON string by the framework's rule: quote,
// backslash and control characters escaped (\n, \r, \t by their short forms,
// the others as \u00XX), every other byte as it is. The framework's strings
// are UTF-8 already: the host sends nothing else, and the provider reads its
// strings from JSON that the client has checked. The client's writer
// (apihelper::AppendJsonString) stays apart: the framework stands on no part
// of the client (docs/architecture.md), and that writer repairs UTF-8 and
// escapes for HTML besides.
void AppendQuotedBytes(std::string* out, std::string_view s);

}  // namespace tfplugin::json

#endif  // TRELVANE_TFPLUGIN_JSON_H_
