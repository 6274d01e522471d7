// The stand-ins the static plug-in binary links in place of glibc's look-ups
// (trelvane/release_shim.c): each answers as glibc does when nothing is
// found, none loads a shared object, and numeric addresses still resolve.
// This binary is linked with the stand-ins as the plug-in is.
#include <dlfcn.h>
#include <iconv.h>
#include <link.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

#include "gtest/gtest.h"

namespace {

int LoadedObjects() {
  int count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info*, size_t, void* n) {
        ++*static_cast<int*>(n);
        return 0;
      },
      &count);
  return count;
}

TEST(ReleaseShimTest, NamesAreNotLookedUpAndNothingIsLoaded) {
  const int before = LoadedObjects();
  addrinfo* res = nullptr;
  // Names glibc would look up through its name service modules: /etc/hosts
  // has this one, and services has https.
  EXPECT_EQ(getaddrinfo("localhost", "443", nullptr, &res), EAI_NONAME);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  EXPECT_EQ(getaddrinfo("127.46.0.2", "https", &hints, &res), EAI_NONAME);
  h_errno = 0;
  EXPECT_EQ(gethostbyname("localhost"), nullptr);
  EXPECT_EQ(h_errno, HOST_NOT_FOUND);
  EXPECT_EQ(getservbyname("https", "tcp"), nullptr);
  servent entry{};
  servent* found = &entry;
  char buf[1024];
  EXPECT_EQ(getservbyport_r(htons(443), "tcp", &entry, buf, sizeof buf, &found), ENOENT);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(dlopen("libnss_files.so.2", RTLD_NOW), nullptr);
  errno = 0;
  EXPECT_EQ(iconv_open("UTF-16", "UTF-8"), reinterpret_cast<iconv_t>(-1));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(LoadedObjects(), before) << "a shared object was loaded";
}

TEST(ReleaseShimTest, NumericAddressesResolve) {
  const struct {
    const char* host;
    int family;
  } kCases[] = {{"127.46.0.1", AF_INET}, {"2001:db8::1", AF_INET6}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    ASSERT_EQ(getaddrinfo(c.host, "443", &hints, &res), 0);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->ai_family, c.family);
    freeaddrinfo(res);
  }
}

}  // namespace
