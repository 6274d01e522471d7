// String helpers shared by the framework's sources.
#ifndef TRELVANE_TFPLUGIN_STR_H_
#define TRELVANE_TFPLUGIN_STR_H_

#include <string>
#include <string_view>

#include "absl/strings/string_view.h"

namespace tfplugin {

// The installed abseil keeps its own string_view type; this bridges a
// std::string_view into absl::StrCat and friends without a copy.
inline absl::string_view Sv(std::string_view s) { return absl::string_view(s.data(), s.size()); }

// `s` with every invalid UTF-8 sequence replaced by U+FFFD (the host only
// accepts valid UTF-8); `s` itself when it is valid.
std::string ValidUtf8(std::string s);

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_STR_H_
