/*
 * Opens a listening TCP socket on a given address and runs an accept loop that another thread can
 * end through a second descriptor.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tests::support {

int ListenOnLoopback(const std::string& ip, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = strerror(errno);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(kLoopbackPort);
  if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(fd, 64) != 0) {
    *error = strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// Blocks its thread until wake_fd has an event or poll() fails. The callback runs on this thread
// and takes over each descriptor.
void AcceptUntilWoken(int listen_fd, int wake_fd, const std::function<void(int fd)>& accepted) {
  pollfd fds[2] = {{listen_fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Tested first, so a wake-up wins over connections still queued.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept, such as a client already gone, is passed over.
    if (fd >= 0) accepted(fd);
  }
}

}  // namespace tests::support
