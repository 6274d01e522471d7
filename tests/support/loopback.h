// The listening side the raw test servers share: a socket on port 443 of a
// loopback address, and an accept loop that a second descriptor ends.
#ifndef TRELVANE_TESTS_SUPPORT_LOOPBACK_H_
#define TRELVANE_TESTS_SUPPORT_LOOPBACK_H_

#include <functional>
#include <string>

namespace tests::support {

// The port every test server listens on.
inline constexpr int kLoopbackPort = 443;

// A listening socket on kLoopbackPort of the IPv4 address `ip`, or -1 with
// the reason in `error`.
int ListenOnLoopback(const std::string& ip, std::string* error);

// Accepts connections on `listen_fd`, handing each to `accepted`, until
// `wake_fd` becomes readable (an eventfd written by the stopping side).
void AcceptUntilWoken(int listen_fd, int wake_fd, const std::function<void(int fd)>& accepted);

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_LOOPBACK_H_
