/*
 * Parses JSON text into a tree of Node values by recursive descent, and writes byte strings as
 * quoted JSON. Parse makes one Parser per text, and Document reads a single value, after which
 * only whitespace may follow. The parsing methods share the cursor pos_ and move it past what they
 * accept. On failure they return false, which callers pass straight up while error_ holds the
 * message.
 */
#include "tfplugin/json.h"

#include <cstdint>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tfplugin/str.h"

namespace tfplugin::json {
namespace {

// The first byte tells the length and each later byte carries six bits. U+20AC takes the
// three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. ParseString replaces
// lone surrogates before calling this.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

class Parser {
 public:
  // The parser keeps only a view, so the text must outlive it.
  Parser(std::string_view s, int max_depth) : s_(s), max_depth_(max_depth) {}

  std::expected<Node, std::string> Document() {
    Node n;
    if (!ParseValue(&n, 0)) return std::unexpected(error_);
    SkipSpace();
    if (pos_ != s_.size()) return std::unexpected(Error("end of input"));
    return n;
  }

 private:
  std::string Error(std::string_view expected) {
    return absl::StrCat("invalid JSON at offset ", pos_, ": expected ", Sv(expected));
  }
  bool Fail(std::string_view expected) {
    // The first failure wins, with the offset at which it was noticed.
    if (error_.empty()) error_ = Error(expected);
    return false;
  }
  void SkipSpace() {
    while (pos_ < s_.size() &&
           (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) {
      ++pos_;
    }
  }
  bool Literal(std::string_view word) {
    // substr stops at the end of the input, so a cut-off "tru" simply compares unequal. For
    // "nullx" the word matches, and the caller then fails on the x.
    if (s_.substr(pos_, word.size()) != word) return Fail(word);
    pos_ += word.size();
    return true;
  }

  bool ParseValue(Node* n, int depth) {
    // Limits the recursion and so the stack use. The top value has depth 0 and scalars count too:
    // with a limit of 1, [1] passes, but in [[1]] the number is at depth 2 and fails.
    if (depth > max_depth_) return Fail("less deeply nested input");
    SkipSpace();
    if (pos_ >= s_.size()) return Fail("a value");
    char c = s_[pos_];
    switch (c) {
      case 'n':
        n->kind = Node::Kind::kNull;
        return Literal("null");
      case 't':
        n->kind = Node::Kind::kBool;
        n->boolean = true;
        return Literal("true");
      case 'f':
        n->kind = Node::Kind::kBool;
        return Literal("false");
      case '"':
        n->kind = Node::Kind::kString;
        return ParseString(&n->text);
      case '[':
        return ParseArray(n, depth);
      case '{':
        return ParseObject(n, depth);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          n->kind = Node::Kind::kNumber;
          return ParseNumber(&n->text);
        }
        return Fail("a value");
    }
  }

  bool ParseArray(Node* n, int depth) {
    n->kind = Node::Kind::kArray;
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return true;
    }
    while (true) {
      n->items.emplace_back();
      // The reference to the last item stays valid during the call, since the recursion only grows
      // the child's own vectors.
      if (!ParseValue(&n->items.back(), depth + 1)) return false;
      SkipSpace();
      if (pos_ >= s_.size()) return Fail("',' or ']'");
      if (s_[pos_] == ',') {
        ++pos_;
        // After a comma the loop demands another value, so "[1,]" fails at the bracket.
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return true;
      }
      return Fail("',' or ']'");
    }
  }

  // Keys and items grow in step, so keys[i] names items[i]. Duplicate names are all kept; Find
  // decides which one counts.
  bool ParseObject(Node* n, int depth) {
    n->kind = Node::Kind::kObject;
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return true;
    }
    while (true) {
      SkipSpace();
      // This also rejects a trailing comma, as in {"a":1,}.
      if (pos_ >= s_.size() || s_[pos_] != '"') return Fail("a member name");
      n->keys.emplace_back();
      if (!ParseString(&n->keys.back())) return false;
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') return Fail("':'");
      ++pos_;
      n->items.emplace_back();
      if (!ParseValue(&n->items.back(), depth + 1)) return false;
      SkipSpace();
      if (pos_ >= s_.size()) return Fail("',' or '}'");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        return true;
      }
      return Fail("',' or '}'");
    }
  }

  bool Hex4(uint32_t* out) {
    if (pos_ + 4 > s_.size()) return Fail("four hex digits");
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[pos_++];
      // Each digit shifts the earlier ones up by four bits: "0041" ends as 0x41.
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        return Fail("a hex digit");
    }
    *out = v;
    return true;
  }

  bool ParseString(std::string* out) {
    ++pos_;  // opening quote
    while (true) {
      if (pos_ >= s_.size()) return Fail("closing '\"'");
      char c = s_[pos_++];
      if (c == '"') return true;
      // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
      // control characters. They are copied as they are, without a check for valid UTF-8.
      if (static_cast<unsigned char>(c) < 0x20) return Fail("no control character in a string");
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (pos_ >= s_.size()) return Fail("an escape");
      char e = s_[pos_++];
      switch (e) {
        case '"':
          out->push_back('"');
          break;
        case '\\':
          out->push_back('\\');
          break;
        case '/':
          out->push_back('/');
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'n':
          out->push_back('\n');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            size_t save = pos_;
            pos_ += 2;
            uint32_t lo;
            if (!Hex4(&lo)) return false;
            if (lo >= 0xDC00 && lo < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else {
              pos_ = save;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // lone surrogate
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("a valid escape");
      }
    }
  }

  // Checks the grammar but keeps the number as written, so no digits are lost to a conversion.
  // ParseValue has made sure that there is a first character.
  bool ParseNumber(std::string* out) {
    size_t start = pos_;
    auto digits = [&] {
      size_t from = pos_;
      while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
      // False when there was no digit, which is what rejects "-", "1." and "1e".
      return pos_ > from;
    };
    if (s_[pos_] == '-') ++pos_;
    // A leading zero stands alone: of "012" only the 0 is taken, and the caller then fails on the
    // 1.
    if (pos_ < s_.size() && s_[pos_] == '0') {
      ++pos_;
    } else if (!digits()) {
      return Fail("a digit");
    }
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      if (!digits()) return Fail("a digit");
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digits()) return Fail("a digit");
    }
    out->assign(s_.substr(start, pos_ - start));
    return true;
  }

  std::string_view s_;
  int max_depth_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

const Node* Node::Find(std::string_view key) const {
  // Searches from the back so that the last of several equal names wins. Testing before the
  // decrement lets the unsigned index reach 0 without wrapping round. The result points into items
  // and lasts only as long as they stay unchanged.
  for (size_t i = keys.size(); i-- > 0;) {
    if (keys[i] == key) return &items[i];
  }
  return nullptr;
}

std::expected<Node, std::string> Parse(std::string_view text, int max_depth) {
  return Parser(text, max_depth).Document();
}

// Appends to what out already holds. Bytes from 0x20 up, other than the quote and the backslash,
// pass through unchanged, so the output is valid UTF-8 only if the input is.
void AppendQuotedBytes(std::string* out, std::string_view s) {
  out->push_back('"');
  for (char c : s) {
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
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          absl::StrAppendFormat(out, "\\u%04x", static_cast<unsigned char>(c));
        } else {
          out->push_back(c);
        }
    }
  }
  out->push_back('"');
}

}  // namespace tfplugin::json
