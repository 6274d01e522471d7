// Linked into the release build of the plug-in only (see trelvane/CMakeLists.txt).
//
// The static libstdc++ refers to arc4random, which glibc offers from 2.36
// on, for std::random_device. Every other symbol the binary needs is in glibc
// 2.34, so the link redirects that one reference (-Wl,--wrap=arc4random) to
// this stand-in, which draws from getrandom (glibc 2.25) as arc4random does.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/random.h>

uint32_t __wrap_arc4random(void);

uint32_t __wrap_arc4random(void) {
  uint32_t value;
  for (;;) {
    ssize_t n = getrandom(&value, sizeof value, 0);
    if (n == (ssize_t)sizeof value) return value;
    // Like arc4random, never hand out a value that is not random.
    if (n < 0 && errno != EINTR) abort();
  }
}
