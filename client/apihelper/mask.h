// Masking of secrets in texts that leave the program: an error text may carry
// an answer body in which the cluster echoes a request.
#ifndef TRELVANE_APIHELPER_MASK_H_
#define TRELVANE_APIHELPER_MASK_H_

#include <string>
#include <string_view>
#include <vector>

namespace apihelper {

inline constexpr char kMask[] = "********";

// `text` with every non-empty secret replaced by kMask in each form it may
// take there: as written; inside a JSON string, escaped once or twice (an
// answer that quotes a request body inside its own JSON message) by any
// writer's rule (short escapes, \u escapes in either case, "\/"); and
// URL-encoded ("%XX" in either case, a blank as "%20" or "+"), also inside a
// JSON string. So is the secret without its leading and trailing blanks and
// line breaks. Where two masked spans overlap (a secret inside a longer one)
// they become one mask, so nothing of either is left. A byte of a secret that
// is not valid UTF-8 is looked for, inside JSON, as the U+FFFD that JSON
// writers put in its place.
std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets);

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_MASK_H_
