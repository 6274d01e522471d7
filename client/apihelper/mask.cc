#include "apihelper/mask.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "apihelper/json_writer.h"

namespace apihelper {
namespace {

// One way a text may carry a secret, read inward from the outermost layer: a
// JSON string (any escape: \", \\, \/, \n, \u00e9, surrogate pairs, in either
// letter case), a URL component where "+" stands for a blank, or one where
// "+" is itself.
enum class Layer : uint8_t { kJson, kUrlPlus, kUrlPercent };

// The layers of a form, from the outermost in; the places it does not use
// are empty.
constexpr size_t kMaxLayers = 2;
using Form = std::array<std::optional<Layer>, kMaxLayers>;

// The forms the masker knows: as written; JSON-escaped once and twice (an
// answer that quotes a request body inside its own JSON message); URL-encoded
// by either rule for blanks, also inside a JSON string.
constexpr std::array<Form, 7> kForms = {{
    {},
    {Layer::kJson},
    {Layer::kJson, Layer::kJson},
    {Layer::kUrlPlus},
    {Layer::kUrlPercent},
    {Layer::kJson, Layer::kUrlPlus},
    {Layer::kJson, Layer::kUrlPercent},
}};

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the bytes a text stands for through a stack of layers, from one
// position on. Every layer decodes exactly one way, so a match needs no
// backtracking: the cost of a try is bounded by the secret's length times the
// widest escape.
class LayeredReader {
 public:
  LayeredReader(std::string_view text, size_t pos, const Form& form) : text_(text), pos_(pos) {
    for (const auto& layer : form) {
      if (layer) layers_[depth_++] = *layer;
    }
  }

  // The next byte of the innermost layer, or nullopt at the end of the text or
  // at an escape that is not one.
  std::optional<uint8_t> Next() { return Read(depth_); }

  // Where the outermost layer stands in the text.
  size_t pos() const { return pos_; }

 private:
  // The next byte of layer `level` (0 is the text itself).
  std::optional<uint8_t> Read(size_t level) {
    if (level == 0) {
      if (pos_ >= text_.size()) return std::nullopt;
      return static_cast<uint8_t>(text_[pos_++]);
    }
    Pending& p = pending_[level - 1];
    if (p.next < p.size) return p.bytes[p.next++];
    const std::optional<uint8_t> c = Read(level - 1);
    if (!c) return std::nullopt;
    switch (layers_[level - 1]) {
      case Layer::kJson:
        return *c == '\\' ? JsonEscape(level) : c;
      case Layer::kUrlPlus:
        if (*c == '+') return uint8_t{' '};
        [[fallthrough]];
      case Layer::kUrlPercent:
        return *c == '%' ? PercentEscape(level) : c;
    }
    return std::nullopt;
  }

  // The escape after a backslash in layer `level`.
  std::optional<uint8_t> JsonEscape(size_t level) {
    const std::optional<uint8_t> e = Read(level - 1);
    if (!e) return std::nullopt;
    switch (*e) {
      case '"':
      case '\\':
      case '/':
        return e;
      case 'b':
        return uint8_t{'\b'};
      case 'f':
        return uint8_t{'\f'};
      case 'n':
        return uint8_t{'\n'};
      case 'r':
        return uint8_t{'\r'};
      case 't':
        return uint8_t{'\t'};
      case 'u':
        break;
      default:
        return std::nullopt;
    }
    std::optional<uint32_t> cp = Hex4(level);
    if (!cp) return std::nullopt;
    if (*cp >= 0xD800 && *cp < 0xDC00) {
      // A character beyond the first plane, as a surrogate pair.
      const std::optional<uint8_t> bs = Read(level - 1);
      const std::optional<uint8_t> u = Read(level - 1);
      if (bs != '\\' || u != 'u') return std::nullopt;
      const std::optional<uint32_t> low = Hex4(level);
      if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
      *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
    }
    return Utf8(level, *cp);
  }

  std::optional<uint32_t> Hex4(size_t level) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::optional<uint8_t> h = Read(level - 1);
      const int d = h ? HexValue(*h) : -1;
      if (d < 0) return std::nullopt;
      v = v << 4 | static_cast<uint32_t>(d);
    }
    return v;
  }

  // The first byte of `cp` in UTF-8; the others wait in the layer's pending
  // bytes.
  std::optional<uint8_t> Utf8(size_t level, uint32_t cp) {
    Pending& p = pending_[level - 1];
    p.next = 1;
    if (cp < 0x80) {
      p.size = 1;
      p.bytes[0] = static_cast<uint8_t>(cp);
    } else if (cp < 0x800) {
      p.size = 2;
      p.bytes[0] = static_cast<uint8_t>(0xC0 | cp >> 6);
      p.bytes[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      p.size = 3;
      p.bytes[0] = static_cast<uint8_t>(0xE0 | cp >> 12);
      p.bytes[1] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      p.bytes[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    } else {
      p.size = 4;
      p.bytes[0] = static_cast<uint8_t>(0xF0 | cp >> 18);
      p.bytes[1] = static_cast<uint8_t>(0x80 | (cp >> 12 & 0x3F));
      p.bytes[2] = static_cast<uint8_t>(0x80 | (cp >> 6 & 0x3F));
      p.bytes[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    }
    return p.bytes[0];
  }

  std::optional<uint8_t> PercentEscape(size_t level) {
    const std::optional<uint8_t> h1 = Read(level - 1);
    const std::optional<uint8_t> h2 = Read(level - 1);
    const int hi = h1 ? HexValue(*h1) : -1;
    const int lo = h2 ? HexValue(*h2) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    return static_cast<uint8_t>(hi << 4 | lo);
  }

  struct Pending {
    std::array<uint8_t, 4> bytes{};
    uint8_t size = 0;
    uint8_t next = 0;
  };

  std::string_view text_;
  size_t pos_;
  std::array<Layer, kMaxLayers> layers_{};
  size_t depth_ = 0;
  std::array<Pending, kMaxLayers> pending_{};
};

bool HasJson(const Form& form) {
  return std::find(form.begin(), form.end(), Layer::kJson) != form.end();
}

// The secret as a JSON text carries it: a byte outside any valid UTF-8
// sequence cannot travel in JSON, and writers put U+FFFD in its place.
std::string AsJsonCarriesIt(std::string_view secret) {
  std::string quoted;
  AppendJsonString(&quoted, secret, JsonEscaping::kStandard);
  const std::string_view inner = std::string_view(quoted).substr(1, quoted.size() - 2);
  std::string out;
  LayeredReader r(inner, 0, {Layer::kJson});
  while (r.pos() < inner.size()) {
    const std::optional<uint8_t> b = r.Next();
    if (!b) break;
    out.push_back(static_cast<char>(*b));
  }
  return out;
}

using Span = std::pair<size_t, size_t>;  // [first, last)

// Adds the spans of `text` that read as `target` through `form`; matches do
// not overlap one another.
void FindForm(std::string_view text, std::string_view target, const Form& form,
              std::vector<Span>* spans) {
  // The bytes a match can begin with: the target's first byte as it is, or
  // the start of an escape of one of the layers.
  std::array<bool, 256> starts{};
  starts[static_cast<uint8_t>(target[0])] = true;
  for (const auto& layer : form) {
    if (layer == Layer::kJson) starts['\\'] = true;
    if (layer == Layer::kUrlPlus || layer == Layer::kUrlPercent) starts['%'] = true;
    if (layer == Layer::kUrlPlus) starts['+'] = true;
  }
  size_t at = 0;
  while (at < text.size()) {
    if (!starts[static_cast<uint8_t>(text[at])]) {
      ++at;
      continue;
    }
    LayeredReader r(text, at, form);
    bool match = true;
    for (char want : target) {
      const std::optional<uint8_t> got = r.Next();
      if (!got || *got != static_cast<uint8_t>(want)) {
        match = false;
        break;
      }
    }
    if (match) {
      spans->emplace_back(at, r.pos());
      at = r.pos();
    } else {
      ++at;
    }
  }
}

void FindSecret(std::string_view text, std::string_view secret, std::vector<Span>* spans) {
  if (secret.empty()) return;
  const std::string in_json = AsJsonCarriesIt(secret);
  for (const auto& form : kForms) {
    const std::string_view target = HasJson(form) ? std::string_view(in_json) : secret;
    if (!target.empty()) FindForm(text, target, form, spans);
  }
}

}  // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::vector<Span> spans;
  for (std::string_view secret : secrets) {
    FindSecret(text, secret, &spans);
    // A server that quotes a request may trim it: a certificate then comes
    // back without its closing line break.
    const size_t first = secret.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    const std::string_view trimmed =
        secret.substr(first, secret.find_last_not_of(" \t\r\n") + 1 - first);
    if (trimmed.size() != secret.size()) FindSecret(text, trimmed, &spans);
  }
  if (spans.empty()) return std::string(text);
  // Overlapping spans (a secret inside a longer one, a secret that ends as
  // another begins) become one mask, so nothing of either is left.
  std::sort(spans.begin(), spans.end());
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t i = 0; i < spans.size();) {
    size_t first = spans[i].first;
    size_t last = spans[i].second;
    for (++i; i < spans.size() && spans[i].first < last; ++i)
      last = std::max(last, spans[i].second);
    out.append(text.substr(done, first - done));
    out.append(kMask);
    done = last;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace apihelper
