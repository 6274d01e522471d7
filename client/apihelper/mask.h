// Masking of secrets in texts that leave the program: an error text may carry
// an answer body in which the cluster echoes a request.
#ifndef TRELVANE_APIHELPER_MASK_H_
#define TRELVANE_APIHELPER_MASK_H_

#include <string>
#include <string_view>
#include <vector>

namespace apihelper {

inline constexpr char kMask[] = "********";

// `text` with every non-empty secret replaced by kMask, both as written and
// as it reads inside a JSON string ("\n" for a line break of a certificate,
// "\"" for a quote), and so is the secret without its leading and trailing
// blanks and line breaks. Longer secrets go first, so that a secret inside a
// longer one ("pass" in "old-pass") leaves nothing of the longer one behind.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_MASK_H_
