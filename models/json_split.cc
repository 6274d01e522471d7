#include "models/json_split.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace models::json_split {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A forward scan over JSON text that knows strings, nesting and nothing
// else; it never reads past the end. The parsers check everything it skips.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  size_t offset() const { return static_cast<size_t>(p_ - begin_); }
  bool AtEnd() {
    SkipSpace();
    return p_ == end_;
  }
  // Skips white space and then `c`, if it stands there.
  bool Take(char c) {
    SkipSpace();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool Peek(char c) {
    SkipSpace();
    return p_ != end_ && *p_ == c;
  }

  // At a string: skips it; `text` is what stands between the quotes and
  // `escaped` says whether it holds a backslash.
  bool String(std::string_view& text, bool& escaped) {
    if (!Peek('"')) return false;
    const char* start = ++p_;
    escaped = false;
    while (true) {
      // Most strings hold no backslash: find the next quote, then look for
      // one before it.
      const char* quote = static_cast<const char*>(std::memchr(p_, '"', static_cast<size_t>(end_ - p_)));
      if (quote == nullptr) return false;
      const char* backslash = static_cast<const char*>(std::memchr(p_, '\\', static_cast<size_t>(quote - p_)));
      if (backslash == nullptr) {
        p_ = quote;
        break;
      }
      escaped = true;
      if (end_ - backslash < 2) return false;
      p_ = backslash + 2;
    }
    text = std::string_view(start, static_cast<size_t>(p_ - start));
    ++p_;
    return true;
  }

  // Skips one value of any kind.
  bool Value() {
    SkipSpace();
    if (p_ == end_) return false;
    std::string_view text;
    bool escaped = false;
    if (*p_ == '"') return String(text, escaped);
    if (*p_ != '{' && *p_ != '[') {
      while (p_ != end_ && !IsSpace(*p_) && *p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != ':') ++p_;
      return true;
    }
    size_t depth = 0;
    while (p_ != end_) {
      switch (*p_) {
        case '"':
          if (!String(text, escaped)) return false;
          continue;
        case '{':
        case '[':
          ++depth;
          break;
        case '}':
        case ']':
          if (--depth == 0) {
            ++p_;
            return true;
          }
          break;
        default:
          break;
      }
      ++p_;
    }
    return false;
  }

 private:
  void SkipSpace() {
    while (p_ != end_ && IsSpace(*p_)) ++p_;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
};

// Scans one object of the top level, collecting the large list elements.
bool ScanObject(Scanner& s, absl::FunctionRef<bool(std::string_view)> is_list_key, size_t min_element,
                std::vector<Span>& spans) {
  if (!s.Take('{')) return false;
  if (s.Take('}')) return true;
  do {
    std::string_view key;
    bool escaped = false;
    if (!s.String(key, escaped) || !s.Take(':')) return false;
    if (!escaped && s.Peek('[') && is_list_key(key)) {
      s.Take('[');
      if (!s.Take(']')) {
        do {
          s.Peek(' ');  // skips white space before the element
          const size_t begin = s.offset();
          if (!s.Value()) return false;
          if (s.offset() - begin >= min_element) spans.push_back({begin, s.offset()});
        } while (s.Take(','));
        if (!s.Take(']')) return false;
      }
    } else if (!s.Value()) {
      return false;
    }
  } while (s.Take(','));
  return s.Take('}');
}

}  // namespace

std::vector<Span> FindLargeElements(std::string_view body, bool root_is_list,
                                    absl::FunctionRef<bool(std::string_view)> is_list_key, size_t min_element) {
  std::vector<Span> spans;
  Scanner s(body);
  bool ok = true;
  if (!root_is_list) {
    ok = ScanObject(s, is_list_key, min_element, spans);
  } else if (!s.Take('[')) {
    ok = false;
  } else if (!s.Take(']')) {
    do {
      ok = s.Peek('{') ? ScanObject(s, is_list_key, min_element, spans) : s.Value();
    } while (ok && s.Take(','));
    ok = ok && s.Take(']');
  }
  if (!ok || !s.AtEnd()) spans.clear();
  return spans;
}

const JsonDocument* Parts::Find(std::string_view text) const {
  if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix) return nullptr;
  size_t index = 0;
  for (char c : text.substr(prefix.size())) {
    if (c < '0' || c > '9' || index > documents.size()) return nullptr;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index < documents.size() ? &documents[index] : nullptr;
}

std::optional<SplitAnswer> ParseSplit(const std::string& body, const std::vector<Span>& spans, size_t enclosing) {
  if (enclosing >= kMaxJsonDepth) return std::nullopt;
  try {
    auto parts = std::make_shared<Parts>();
    std::random_device random;
    std::string nonce;
    for (int i = 0; i < 4; ++i) absl::StrAppend(&nonce, absl::Hex(random(), absl::kZeroPad8));
    parts->prefix = std::string(1, '\0') + nonce + ":";
    parts->documents.reserve(spans.size());
    // Each element is parsed where it lies when the parser's padding fits
    // inside the buffer after it; the bytes there do not matter.
    for (const Span& span : spans) {
      const bool padded = span.end + simdjson::SIMDJSON_PADDING <= body.capacity();
      auto document = raw_json_internal::ParseJsonText(body.data() + span.begin, span.end - span.begin, padded,
                                                       kMaxJsonDepth - enclosing);
      if (!document) return std::nullopt;
      parts->documents.push_back(std::move(*document));
    }
    // The rest, with "\u0000<nonce>:<index>" in place of each element.
    size_t kept = body.size();
    for (const Span& span : spans) kept -= span.end - span.begin;
    std::string rest;
    rest.reserve(kept + spans.size() * (parts->prefix.size() + 32) + simdjson::SIMDJSON_PADDING);
    size_t at = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
      rest.append(body, at, spans[i].begin - at);
      absl::StrAppend(&rest, "\"\\u0000", nonce, ":", i, "\"");
      at = spans[i].end;
    }
    rest.append(body, at, std::string::npos);
    auto document = ParseJsonDocument(rest);
    if (!document) return std::nullopt;
    return SplitAnswer{std::move(*document), std::move(parts)};
  } catch (const std::exception&) {  // out of memory, or no random source
    return std::nullopt;
  }
}

}  // namespace models::json_split
