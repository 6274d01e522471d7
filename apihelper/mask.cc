/*
 * Replaces each non-empty secret in a text with kMask, both as written and as escaped inside a
 * JSON string.
 */
#include "apihelper/mask.h"

#include <algorithm>

#include "apihelper/json_text.h"

namespace apihelper {
namespace {

void ReplaceAll(std::string* text, std::string_view from) {
  // Searching resumes after the inserted mask, so a secret that occurs within the mask cannot loop
  // forever.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + sizeof(kMask) - 1)) {
    text->replace(at, from.size(), kMask);
  }
}

}  // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  std::vector<std::string_view> ordered(secrets.begin(), secrets.end());
  // Longest first: masking abc before abcdef would leave def readable.
  std::sort(ordered.begin(), ordered.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (std::string_view secret : ordered) {
    if (secret.empty()) continue;
    ReplaceAll(&out, secret);
    std::string quoted;
    AppendJsonString(&quoted, secret);
    // Drops the surrounding quotes, so a"b is also sought as a\"b.
    std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    if (escaped != secret) ReplaceAll(&out, escaped);
  }
  return out;
}

}  // namespace apihelper
