// ASCII helpers for protocol text: header names, schemes, record keys. They
// ignore locales on purpose: these names are ASCII on the wire.
#ifndef TRELVANE_APIHELPER_ASCII_H_
#define TRELVANE_APIHELPER_ASCII_H_

#include <cstddef>
#include <string_view>

namespace apihelper {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `a` and `b` are equal when ASCII letters are compared without case.
constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace apihelper

#endif  // TRELVANE_APIHELPER_ASCII_H_
