#include "apihelper/mask.h"

#include <algorithm>

#include "apihelper/json_writer.h"

namespace apihelper {
namespace {

void ReplaceAll(std::string* text, std::string_view from) {
  for (size_t at = text->find(from); at != std::string::npos;
       at = text->find(from, at + sizeof(kMask) - 1)) {
    text->replace(at, from.size(), kMask);
  }
}

// Masks `secret` as written and as it reads inside a JSON string under
// either rule: the client's request bodies escape by the standard one, the
// cluster's answers by the HTML-safe one.
void MaskOne(std::string* text, std::string_view secret) {
  if (secret.empty()) return;
  ReplaceAll(text, secret);
  for (JsonEscaping rule : {JsonEscaping::kHtmlSafe, JsonEscaping::kStandard}) {
    std::string quoted;
    AppendJsonString(&quoted, secret, rule);
    std::string_view escaped = std::string_view(quoted).substr(1, quoted.size() - 2);
    if (escaped != secret) ReplaceAll(text, escaped);
  }
}

}  // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets) {
  std::string out(text);
  std::vector<std::string_view> ordered(secrets.begin(), secrets.end());
  std::sort(ordered.begin(), ordered.end(),
            [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  for (std::string_view secret : ordered) {
    MaskOne(&out, secret);
    // A server that quotes a request may trim it: a certificate then comes
    // back without its closing line break.
    const size_t first = secret.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) continue;
    const std::string_view trimmed =
        secret.substr(first, secret.find_last_not_of(" \t\r\n") + 1 - first);
    if (trimmed.size() != secret.size()) MaskOne(&out, trimmed);
  }
  return out;
}

}  // namespace apihelper
