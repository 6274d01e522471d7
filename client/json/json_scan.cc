#include "json/json_scan.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "simdjson.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace json::scan {
namespace {

inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits at `p` (which has at least 4 bytes), or -1.
inline int32_t Hex4(const char* p) {
  int32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int h = HexValue(p[i]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// The first quote or backslash at or after `p`; `end` when there is none.
inline const char* NextQuoteOrBackslash(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\') ++p;
  return p;
}

// The first quote or bracket at or after `p`; `end` when there is none.
inline const char* NextQuoteOrBracket(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i open_brace = _mm_set1_epi8('{');
  const __m128i close_brace = _mm_set1_epi8('}');
  const __m128i open_bracket = _mm_set1_epi8('[');
  const __m128i close_bracket = _mm_set1_epi8(']');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, quote),
                     _mm_or_si128(_mm_cmpeq_epi8(v, open_brace), _mm_cmpeq_epi8(v, close_brace))),
        _mm_or_si128(_mm_cmpeq_epi8(v, open_bracket), _mm_cmpeq_epi8(v, close_bracket)));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '{' && *p != '}' && *p != '[' && *p != ']') ++p;
  return p;
}

// Checks the number at `p`; returns the position after it, or nullptr when
// it is malformed or one the check does not vouch for.
// The first byte at or after `p` that is not a digit, or `end`: eight bytes
// at a time while they last.
inline const char* SkipDigits(const char* p, const char* end) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHigh = 0x8080808080808080;
  while (end - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    // A high bit for each byte below '0' and each byte above '9'; carries and
    // borrows run upwards only, so the lowest one marked is exact.
    const uint64_t below = (x - kOnes * '0') & ~x;
    const uint64_t above = (x + kOnes * (0x7F - '9')) | x;
    const uint64_t marked = (below | above) & kHigh;
    if (marked != 0) return p + __builtin_ctzll(marked) / 8;
    p += 8;
  }
  while (p < end && IsDigit(*p)) ++p;
  return p;
}

const char* CheckNumber(const char* p, const char* end) {
  const bool negative = *p == '-';
  if (negative) ++p;
  const char* digits = p;
  if (p == end || !IsDigit(*p)) return nullptr;
  if (*p == '0') {
    ++p;
  } else {
    p = SkipDigits(p, end);
  }
  size_t int_digits = static_cast<size_t>(p - digits);
  size_t frac_digits = 0;
  bool is_float = false;
  if (p < end && *p == '.') {
    is_float = true;
    const char* f = ++p;
    p = SkipDigits(p, end);
    frac_digits = static_cast<size_t>(p - f);
    if (frac_digits == 0) return nullptr;
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    is_float = true;
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const char* e = p;
    int exponent = 0;
    while (p < end && IsDigit(*p)) {
      if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
      ++p;
    }
    if (p == e) return nullptr;
    // Far exponents may overflow; leave those to the parser.
    if (exponent > 280) return nullptr;
  }
  if (is_float) {
    if (int_digits + frac_digits > 19) return nullptr;
  } else if (int_digits > 19) {
    return nullptr;
  } else if (int_digits == 19 && negative && std::memcmp(digits, "9223372036854775808", 19) > 0) {
    return nullptr;  // below the 64-bit range
  }
  return p;
}

// Checks the literal `word` at `p`.
inline const char* CheckLiteral(const char* p, const char* end, std::string_view word) {
  if (static_cast<size_t>(end - p) < word.size() || std::memcmp(p, word.data(), word.size()) != 0)
    return nullptr;
  return p + word.size();
}

// Per 64-byte block: one bit per byte.
struct Block {
  uint64_t quote = 0;
  uint64_t backslash = 0;
  uint64_t control = 0;     // below 0x20 (white space included)
  uint64_t structural = 0;  // { } [ ] : ,
  uint64_t space = 0;       // JSON white space
};

#if defined(__SSE2__)
inline uint64_t Bits(__m128i hit, int at) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << at;
}
#endif

// Classifies the 64 bytes at `p`.
inline Block Classify(const char* p) {
  Block b;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i open = _mm_set1_epi8('{');  // '[' | 0x20 is '{', ']' | 0x20 is '}'
  const __m128i close = _mm_set1_epi8('}');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i tab = _mm_set1_epi8('\t');
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i lower = _mm_or_si128(v, blank);
    b.quote |= Bits(_mm_cmpeq_epi8(v, quote), 16 * i);
    b.backslash |= Bits(_mm_cmpeq_epi8(v, backslash), 16 * i);
    // The signed compare also catches bytes from 0x80 up; their sign bits
    // (the movemask of v itself) take them out again.
    b.control |= Bits(_mm_cmplt_epi8(v, below), 16 * i) & ~Bits(v, 16 * i);
    b.structural |=
        Bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(lower, open), _mm_cmpeq_epi8(lower, close)),
                          _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, comma))),
             16 * i);
    b.space |= Bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_cmpeq_epi8(v, newline)),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab))),
                    16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    const uint64_t bit = uint64_t{1} << i;
    if (c == '"') b.quote |= bit;
    if (c == '\\') b.backslash |= bit;
    if (c < 0x20) b.control |= bit;
    if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') b.structural |= bit;
    if (IsSpace(static_cast<char>(c))) b.space |= bit;
  }
#endif
  return b;
}

// Bit i set when an odd number of the bits 0..i of `x` are set.
inline uint64_t PrefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Which bytes of a block the backslashes at `backslash` escape, given that
// `escaped` (bit 0 at most) is escaped by the block before; `next` is set
// when the last byte escapes the first of the next block.
inline uint64_t Escaped(uint64_t backslash, uint64_t escaped, bool& next) {
  uint64_t starts = backslash & ~escaped;
  while (starts != 0) {
    const int i = __builtin_ctzll(starts);
    starts &= starts - 1;
    if (i == 63) {
      next = true;
    } else {
      escaped |= uint64_t{2} << i;
      starts &= ~(uint64_t{2} << i);
    }
  }
  return escaped;
}

// Per 64-byte block, for skipping: quotes, backslashes and brackets.
struct BracketBlock {
  uint64_t quote = 0;
  uint64_t backslash = 0;
  uint64_t open = 0;   // { [
  uint64_t close = 0;  // } ]
};

inline BracketBlock ClassifyBrackets(const char* p) {
  BracketBlock b;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i blank = _mm_set1_epi8(' ');
  const __m128i open = _mm_set1_epi8('{');  // '[' | 0x20 is '{', ']' | 0x20 is '}'
  const __m128i close = _mm_set1_epi8('}');
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i lower = _mm_or_si128(v, blank);
    b.quote |= Bits(_mm_cmpeq_epi8(v, quote), 16 * i);
    b.backslash |= Bits(_mm_cmpeq_epi8(v, backslash), 16 * i);
    b.open |= Bits(_mm_cmpeq_epi8(lower, open), 16 * i);
    b.close |= Bits(_mm_cmpeq_epi8(lower, close), 16 * i);
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    if (p[i] == '"') b.quote |= bit;
    if (p[i] == '\\') b.backslash |= bit;
    if (p[i] == '{' || p[i] == '[') b.open |= bit;
    if (p[i] == '}' || p[i] == ']') b.close |= bit;
  }
#endif
  return b;
}

// The closing quote of the string `p` stands in (`escaped`: its first byte
// is escaped), or `end`.
inline const char* NextQuoteAfterEscape(const char* p, const char* end, bool escaped) {
  if (escaped && p < end) ++p;
  while (true) {
    p = NextQuoteOrBackslash(p, end);
    if (p >= end || *p == '"') return p;
    p = end - p >= 2 ? p + 2 : end;
  }
}

// Checks the escape whose backslash stands at `p`: 0 when invalid, 1 when
// valid, 2 when it is a valid surrogate pair (two escapes).
inline int CheckEscape(const char* p, const char* end) {
  if (end - p < 2) return 0;
  switch (p[1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return 1;
    case 'u':
      break;
    default:
      return 0;
  }
  if (end - p < 6) return 0;
  const int32_t unit = Hex4(p + 2);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
  if (unit < 0xD800 || unit > 0xDBFF) return 1;
  // A high surrogate must be followed by an escaped low one.
  if (end - p < 12 || p[6] != '\\' || p[7] != 'u') return 0;
  const int32_t low = Hex4(p + 8);
  return low >= 0xDC00 && low <= 0xDFFF ? 2 : 0;
}

struct BaselineClassifier {
  static Block Classify(const char* p) { return scan::Classify(p); }
};

#if defined(__x86_64__)
// The same classification with 32-byte vectors, on processors that have them.
struct Avx2Classifier {
  __attribute__((target("avx2"), always_inline)) static inline uint64_t Bits(__m256i hit) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(hit));
  }
  __attribute__((target("avx2"))) static Block Classify(const char* p) {
    Block b;
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i below = _mm256_set1_epi8(0x20);
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    const __m256i colon = _mm256_set1_epi8(':');
    const __m256i comma = _mm256_set1_epi8(',');
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i tab = _mm256_set1_epi8('\t');
    for (int i = 0; i < 2; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      const __m256i lower = _mm256_or_si256(v, blank);
      const int at = 32 * i;
      b.quote |= Bits(_mm256_cmpeq_epi8(v, quote)) << at;
      b.backslash |= Bits(_mm256_cmpeq_epi8(v, backslash)) << at;
      b.control |= (Bits(_mm256_cmpgt_epi8(below, v)) & ~Bits(v)) << at;
      b.structural |=
          Bits(_mm256_or_si256(
              _mm256_or_si256(_mm256_cmpeq_epi8(lower, open), _mm256_cmpeq_epi8(lower, close)),
              _mm256_or_si256(_mm256_cmpeq_epi8(v, colon), _mm256_cmpeq_epi8(v, comma))))
          << at;
      b.space |= Bits(_mm256_or_si256(
                     _mm256_or_si256(_mm256_cmpeq_epi8(v, blank), _mm256_cmpeq_epi8(v, newline)),
                     _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, tab))))
                 << at;
    }
    return b;
  }
};
#endif

// A bare value must end where white space, a separator or the text does.
inline const char* Bare(const char* after, const char* end) {
  if (after == nullptr || after == end) return after;
  const char c = *after;
  return IsSpace(c) || c == ',' || c == ']' || c == '}' || c == ':' ? after : nullptr;
}

// The blocks of the text yield tokens (brackets, separators, the opening
// quotes of strings and the first bytes of bare values), which one loop
// checks against the grammar.
class Checker {
 public:
  Checker(std::string_view text, const ListElements* lists, std::vector<Span>* spans)
      : begin_(text.data()), end_(text.data() + text.size()), lists_(lists), spans_(spans) {}

  // Checks the text; `Classifier::Classify` classifies each block.
  //
  // One function on purpose, although a long one: it is the state machine of
  // the grammar, whose cases share the "close" and "ended" steps, driven by
  // the token masks of each block, and the state of both (depth, the string
  // and escape carried across blocks, the element being cut) is local to the
  // one loop that the benchmarks (bench/json_tree_bench) time.
  template <class Classifier>
  __attribute__((always_inline)) inline bool Run() {
    const size_t size = static_cast<size_t>(end_ - begin_);
    // Bytes from 0x80 up stand only in strings (elsewhere they fail as bare
    // values), so checking the whole text's encoding once covers strings.
    if (!simdjson::validate_utf8(begin_, size)) return false;

    // Objects holding the lists stand at depth 1 (the root) or 2 (in the
    // root array); the lists one deeper.
    const size_t holder = lists_ == nullptr ? kMaxScanDepth + 2 : lists_->root_is_list ? 2 : 1;
    enum State {
      kValue,
      kValueOrEndArray,
      kKey,
      kKeyOrEndObject,
      kColon,
      kNextInObject,
      kNextInArray,
      kDone
    };
    State state = kValue;
    size_t depth = 0;
    bool is_object[kMaxScanDepth + 1];      // container kinds by depth
    const char* opened[kMaxScanDepth + 1];  // where they begin
    ContainerIndex* index = lists_ != nullptr ? lists_->index : nullptr;
    if (index != nullptr) {
      index->base = begin_;
      index->containers.clear();
    }
    // Whether the container at depth holder + 1 is a list of interest
    // (decided when it opens), and where its current element began.
    bool interest = false;
    const char* element_begin = nullptr;
    std::string_view key;  // the last key read in a holder
    bool key_escaped = true;

    bool in_string = false;        // the previous block ended inside a string
    bool escape_next = false;      // its last byte was an escaping backslash
    bool other_before = false;     // its last byte belonged to a bare value
    size_t paired_low = SIZE_MAX;  // the low half of the last surrogate pair
    char last[64];
    for (size_t at = 0; at < size; at += 64) {
      const char* block = begin_ + at;
      if (size - at < 64) {
        // The last block, padded with white space.
        std::memset(last, ' ', sizeof last);
        std::memcpy(last, block, size - at);
        block = last;
      }
      const Block b = Classifier::Classify(block);

      uint64_t escaped = escape_next ? 1 : 0;
      escape_next = false;
      if (b.backslash != 0) escaped = Escaped(b.backslash, escaped, escape_next);
      const uint64_t quotes = b.quote & ~escaped;
      const uint64_t inside = PrefixXor(quotes) ^ (in_string ? ~uint64_t{0} : 0);
      in_string = (inside >> 63) != 0;
      // Strings hold no control characters; their escapes must be valid.
      if ((b.control & inside) != 0) return false;
      uint64_t escapes = b.backslash & ~escaped & inside;
      while (escapes != 0) {
        const size_t pos = at + static_cast<size_t>(__builtin_ctzll(escapes));
        escapes &= escapes - 1;
        if (pos == paired_low) continue;  // checked with its high surrogate
        const int checked = CheckEscape(begin_ + pos, end_);
        if (checked == 0) return false;
        if (checked == 2) paired_low = pos + 6;
      }
      const uint64_t opening = quotes & inside;
      const uint64_t other = ~(b.structural | b.space | quotes | inside);
      const uint64_t bare_starts = other & ~((other << 1) | (other_before ? 1 : 0));
      other_before = (other >> 63) != 0;
      uint64_t tokens = (b.structural & ~inside) | opening | bare_starts;
      if (size - at < 64) tokens &= (uint64_t{1} << (size - at)) - 1;  // not the padding

      while (tokens != 0) {
        const char* p = begin_ + at + static_cast<size_t>(__builtin_ctzll(tokens));
        tokens &= tokens - 1;
        const char c = *p;
        const char* after = nullptr;  // where a completed value ends
        switch (state) {
          case kNextInObject:
            if (c == ',') {
              state = kKey;
              continue;
            }
            if (c != '}') return false;
            goto close;
          case kNextInArray:
            if (c == ',') {
              state = kValue;
              continue;
            }
            if (c != ']') return false;
            goto close;
          case kColon:
            if (c != ':') return false;
            state = kValue;
            continue;
          case kKeyOrEndObject:
            if (c == '}') goto close;
            [[fallthrough]];
          case kKey:
            if (c != '"') return false;
            if (depth == holder) {
              bool escaped = false;
              const char* end = SkipString(p, end_, escaped);
              key = std::string_view(p + 1, static_cast<size_t>(end - p - 2));
              key_escaped = escaped;
            }
            state = kColon;
            continue;
          case kValueOrEndArray:
            if (c == ']') goto close;
            [[fallthrough]];
          case kValue:
            break;
          case kDone:
            return false;  // something after the root value
        }

        // A value starts at p.
        if (interest && depth == holder + 1) element_begin = p;
        switch (c) {
          case '{':
          case '[':
            if (depth >= kMaxScanDepth) return false;
            if (depth == holder) {
              // An array value of a list key, in an object holding lists.
              interest = c == '[' && is_object[depth] && (holder == 1 || !is_object[1]) &&
                         !key_escaped && lists_->is_list_key(key);
            }
            is_object[++depth] = c == '{';
            opened[depth] = p;
            state = c == '{' ? kKeyOrEndObject : kValueOrEndArray;
            continue;
          case '"':
            // The blocks check strings; the end matters only to an element.
            if (element_begin == p) {
              bool escaped = false;
              after = SkipString(p, end_, escaped);
            } else {
              after = p;
            }
            goto ended;
          case 't':
            after = Bare(CheckLiteral(p, end_, "true"), end_);
            break;
          case 'f':
            after = Bare(CheckLiteral(p, end_, "false"), end_);
            break;
          case 'n':
            after = Bare(CheckLiteral(p, end_, "null"), end_);
            break;
          default:
            if (c == '-' || IsDigit(c)) after = Bare(CheckNumber(p, end_), end_);
            break;
        }
        if (after == nullptr) return false;
        goto ended;

      close:
        after = p + 1;
        if (index != nullptr &&
            static_cast<size_t>(after - opened[depth]) >= ContainerIndex::kMinBytes) {
          index->containers.push_back(
              {static_cast<size_t>(opened[depth] - begin_), static_cast<size_t>(after - begin_)});
        }
        --depth;
      ended:
        if (depth == 0) {
          state = kDone;
          continue;
        }
        if (element_begin != nullptr && depth == holder + 1) {
          if (static_cast<size_t>(after - element_begin) >= lists_->min_element) {
            spans_->push_back(
                {static_cast<size_t>(element_begin - begin_), static_cast<size_t>(after - begin_)});
          }
          element_begin = nullptr;
        }
        state = is_object[depth] ? kNextInObject : kNextInArray;
      }
    }
    if (in_string || state != kDone) return false;
    if (index != nullptr) {
      // Containers close inner first; look-ups want them by where they begin.
      std::sort(index->containers.begin(), index->containers.end(),
                [](const Span& a, const Span& b) { return a.begin < b.begin; });
    }
    return true;
  }

 private:
  const char* begin_;
  const char* end_;
  const ListElements* lists_;
  std::vector<Span>* spans_;
};

#if defined(__x86_64__)
__attribute__((target("avx2"))) bool RunAvx2(Checker& checker) {
  return checker.Run<Avx2Classifier>();
}
#endif

}  // namespace

bool Vouch(std::string_view text, const ListElements* lists, std::vector<Span>* spans) {
  std::vector<Span> ignored;
  Checker checker(text, lists, spans != nullptr ? spans : &ignored);
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return RunAvx2(checker);
#endif
  return checker.Run<BaselineClassifier>();
}

namespace internal {
bool VouchWithoutAvx2(std::string_view text) {
  std::vector<Span> ignored;
  return Checker(text, nullptr, &ignored).Run<BaselineClassifier>();
}
}  // namespace internal

const char* SkipSpace(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  return p;
}

const char* SkipString(const char* p, const char* end, bool& escaped) {
  ++p;
  escaped = false;
  while (true) {
    p = NextQuoteOrBackslash(p, end);
    if (p >= end) return end;
    if (*p == '"') return p + 1;
    escaped = true;
    p += 2;
  }
}

const char* ContainerIndex::EndOf(const char* p) const {
  const size_t offset = static_cast<size_t>(p - base);
  auto it = std::lower_bound(containers.begin(), containers.end(), offset,
                             [](const Span& s, size_t at) { return s.begin < at; });
  if (it == containers.end() || it->begin != offset) return nullptr;
  return base + it->end;
}

namespace {

// Where skipping whole blocks stopped without finding the end.
struct BlockSkip {
  size_t depth = 0;
  bool in_string = false;
  bool escape_next = false;
};

struct BaselineBrackets {
  static BracketBlock Classify(const char* p) { return ClassifyBrackets(p); }
};

// Skips the blocks of 64 bytes from `p` (which advances) while they do not
// close the container opened at the start; the end, or nullptr when the
// blocks ran out first (`state` then says where things stand).
template <class Classifier>
__attribute__((always_inline)) inline const char* SkipBlocks(const char*& p, const char* end,
                                                             BlockSkip& state) {
  size_t depth = 0;
  bool in_string = false;
  bool escape_next = false;
  while (end - p >= 64) {
    const BracketBlock b = Classifier::Classify(p);
    uint64_t escaped = escape_next ? 1 : 0;
    escape_next = false;
    if (b.backslash != 0) escaped = Escaped(b.backslash, escaped, escape_next);
    const uint64_t inside = PrefixXor(b.quote & ~escaped) ^ (in_string ? ~uint64_t{0} : 0);
    in_string = (inside >> 63) != 0;
    const uint64_t opens = b.open & ~inside;
    const uint64_t closes = b.close & ~inside;
    if (static_cast<size_t>(__builtin_popcountll(closes)) < depth) {
      depth += static_cast<size_t>(__builtin_popcountll(opens)) -
               static_cast<size_t>(__builtin_popcountll(closes));
    } else {
      uint64_t brackets = opens | closes;
      while (brackets != 0) {
        const int i = __builtin_ctzll(brackets);
        brackets &= brackets - 1;
        if ((opens >> i) & 1) {
          ++depth;
        } else if (--depth == 0) {
          return p + i + 1;
        }
      }
    }
    p += 64;
  }
  state = {depth, in_string, escape_next};
  return nullptr;
}

#if defined(__x86_64__)
struct Avx2Brackets {
  __attribute__((target("avx2"))) static BracketBlock Classify(const char* p) {
    BracketBlock b;
    const __m256i quote = _mm256_set1_epi8('"');
    const __m256i backslash = _mm256_set1_epi8('\\');
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i open = _mm256_set1_epi8('{');
    const __m256i close = _mm256_set1_epi8('}');
    for (int i = 0; i < 2; ++i) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      const __m256i lower = _mm256_or_si256(v, blank);
      const int at = 32 * i;
      b.quote |= Avx2Classifier::Bits(_mm256_cmpeq_epi8(v, quote)) << at;
      b.backslash |= Avx2Classifier::Bits(_mm256_cmpeq_epi8(v, backslash)) << at;
      b.open |= Avx2Classifier::Bits(_mm256_cmpeq_epi8(lower, open)) << at;
      b.close |= Avx2Classifier::Bits(_mm256_cmpeq_epi8(lower, close)) << at;
    }
    return b;
  }
};

__attribute__((target("avx2,popcnt"))) const char* SkipBlocksAvx2(const char*& p, const char* end,
                                                                  BlockSkip& state) {
  return SkipBlocks<Avx2Brackets>(p, end, state);
}
#endif

}  // namespace

namespace {
const char* SkipValueWith(const char* p, const char* end, const ContainerIndex* index, bool avx2);
}  // namespace

const char* SkipValue(const char* p, const char* end, const ContainerIndex* index) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  constexpr bool avx2 = false;
#endif
  return SkipValueWith(p, end, index, avx2);
}

namespace internal {
const char* SkipValueWithoutAvx2(const char* p, const char* end) {
  return SkipValueWith(p, end, nullptr, false);
}
}  // namespace internal

namespace {
const char* SkipValueWith(const char* p, const char* end, const ContainerIndex* index, bool avx2) {
  if (p >= end) return end;
  const char c = *p;
  bool escaped = false;
  if (c == '"') return SkipString(p, end, escaped);
  if (c != '{' && c != '[') {
    while (p < end && *p != ',' && *p != '}' && *p != ']' && !IsSpace(*p)) ++p;
    return p;
  }
  if (index != nullptr && static_cast<size_t>(end - p) >= ContainerIndex::kMinBytes) {
    if (const char* after = index->EndOf(p)) return after;
  }
  // Whole blocks first: the brackets outside strings, in order, until the
  // depth returns to 0.
  BlockSkip skip;
#if defined(__x86_64__)
  const char* found =
      avx2 ? SkipBlocksAvx2(p, end, skip) : SkipBlocks<BaselineBrackets>(p, end, skip);
#else
  (void)avx2;
  const char* found = SkipBlocks<BaselineBrackets>(p, end, skip);
#endif
  if (found != nullptr) return found;
  size_t depth = skip.depth;
  const bool in_string = skip.in_string;
  const bool escape_next = skip.escape_next;
  // The rest byte by byte, from where the blocks left off.
  if (in_string) {
    // Inside a string that began in the blocks: finish it first.
    p = NextQuoteAfterEscape(p, end, escape_next);
    if (p >= end) return end;
    ++p;
  } else if (escape_next) {
    ++p;
  }
  while (true) {
    p = NextQuoteOrBracket(p, end);
    if (p >= end) return end;
    switch (*p) {
      case '"':
        p = SkipString(p, end, escaped);
        continue;
      case '{':
      case '[':
        ++depth;
        break;
      default:
        if (--depth == 0) return p + 1;
        break;
    }
    ++p;
  }
}

}  // namespace

namespace {

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string_view StringContents(const char* begin, const char* end, bool escaped,
                                std::string& scratch) {
  if (end - begin < 2) return {};  // not a whole string token
  const char* p = begin + 1;
  const char* last = end - 1;  // the closing quote
  if (!escaped) return std::string_view(p, static_cast<size_t>(last - p));
  scratch.clear();
  while (p < last) {
    if (*p != '\\') {
      scratch.push_back(*p++);
      continue;
    }
    const char e = p[1];
    p += 2;
    switch (e) {
      case 'b':
        scratch.push_back('\b');
        break;
      case 'f':
        scratch.push_back('\f');
        break;
      case 'n':
        scratch.push_back('\n');
        break;
      case 'r':
        scratch.push_back('\r');
        break;
      case 't':
        scratch.push_back('\t');
        break;
      case 'u': {
        if (last - p < 4) return scratch;
        uint32_t cp = static_cast<uint32_t>(Hex4(p));
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF && last - p >= 6 && p[0] == '\\' && p[1] == 'u') {
          const uint32_t low = static_cast<uint32_t>(Hex4(p + 2));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          p += 6;
        }
        AppendUtf8(scratch, cp);
        break;
      }
      default:  // '"', '\\', '/'
        scratch.push_back(e);
        break;
    }
  }
  return scratch;
}

std::optional<int64_t> NumberAsInt64(std::string_view token) {
  if (token.find_first_of(".eE") != std::string_view::npos) return std::nullopt;
  int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
  return v;
}

std::optional<double> NumberAsDouble(std::string_view token) {
  // Integers convert as the parser converts its integers (-0 is 0).
  if (auto i = NumberAsInt64(token)) return static_cast<double>(*i);
  double v = 0;
  const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  if (ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
  return v;
}

}  // namespace json::scan
