/*
 * Turns arbitrary bytes into valid UTF-8. ValidUtf8 asks IsValidUtf8 first, which accepts pure
 * ASCII without building anything and otherwise compares the text with its repaired copy.
 */
#include "tfplugin/str.h"

#include <cstdint>

namespace tfplugin {
namespace {

// Appends `s`, replacing each byte that does not start a valid UTF-8
// sequence with U+FFFD.
void AppendValidUtf8(std::string* out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = static_cast<uint8_t>(s[i]);
    size_t len = c < 0x80           ? 1
                 : (c >> 5) == 0x6  ? 2
                 : (c >> 4) == 0xe  ? 3
                 : (c >> 3) == 0x1e ? 4
                                    : 0;
    // A sequence cut off by the end of the string is invalid, and this bound keeps the loop below
    // inside s.
    bool ok = len > 0 && i + len <= s.size();
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      uint8_t cc = static_cast<uint8_t>(s[i + k]);
      ok = (cc & 0xc0) == 0x80;
      cp = (cp << 6) | (cc & 0x3f);
    }
    if (ok) {
      // Overlong forms, surrogates and values beyond U+10FFFF are invalid.
      static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      // C0 80 decodes to 0, below the two-byte minimum of 0x80, so it is refused as overlong.
      ok = cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000);
    }
    if (ok) {
      out->append(s.substr(i, len));
      i += len;
    } else {
      out->append("\xEF\xBF\xBD");
      // Only one byte is skipped, so E2 82 41 gives two U+FFFD and then "A".
      ++i;
    }
  }
}

bool IsValidUtf8(std::string_view s) {
  std::string probe;
  for (unsigned char c : s) {
    if (c >= 0x80) {
      AppendValidUtf8(&probe, s);
      return probe == s;
    }
  }
  return true;
}

}  // namespace

std::string ValidUtf8(std::string s) {
  if (IsValidUtf8(s)) return s;
  std::string out;
  out.reserve(s.size() + 8);
  AppendValidUtf8(&out, s);
  return out;
}

}  // namespace tfplugin
