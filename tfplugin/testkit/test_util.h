// Helpers shared by the framework's unit tests.
#ifndef TRELVANE_TFPLUGIN_TESTKIT_TEST_UTIL_H_
#define TRELVANE_TFPLUGIN_TESTKIT_TEST_UTIL_H_

#include <string>
#include <string_view>

namespace tfplugin::testkit {

// Bytes from hex digits; spaces are ignored ("d4 00 00").
inline std::string Bytes(std::string_view hex) {
  std::string out;
  int nibble = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (v < 0) continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<char>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

// Lower-case hex of `bytes`, for readable failure messages.
inline std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    out.push_back(kDigits[static_cast<unsigned char>(c) & 15]);
  }
  return out;
}

}  // namespace tfplugin::testkit

#endif  // TRELVANE_TFPLUGIN_TESTKIT_TEST_UTIL_H_
