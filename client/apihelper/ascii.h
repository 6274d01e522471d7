// ASCII helpers for protocol text: header names, schemes, record keys. They
// ignore locales on purpose: these names are ASCII on the wire.
#ifndef TRELVANE_APIHELPER_ASCII_H_
#define TRELVANE_APIHELPER_ASCII_H_

#include <string_view>

#include "absl/strings/match.h"

namespace apihelper {

// Whether `a` and `b` are equal when ASCII letters are compared without case:
// absl::EqualsIgnoreCase, for std::string_view (abseil's string_view is a type
// of its own in the build of it that the tree uses).
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return absl::EqualsIgnoreCase(absl::string_view(a.data(), a.size()),
                                absl::string_view(b.data(), b.size()));
}

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_ASCII_H_
