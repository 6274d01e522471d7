/*
 * Exercises SocketDir on the real file system under /tmp: the directory's mode and group, its
 * removal at the end of a scope, the refusals, and lookups in a group file written for the
 * purpose. The tests that expect a directory first make a parent of their own, so they can remove
 * it afterwards.
 */
#include "tfplugin/server/socket_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "gtest/gtest.h"

namespace tfplugin::server {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(SocketDirTest, PrivateDirectoryRemovedWithItsSocket) {
  std::string parent = "/tmp/tvp-test-XXXXXX";
  ASSERT_NE(::mkdtemp(parent.data()), nullptr);
  std::string dir_path;
  {
    // The inner scope ends before the last check, so the destructor has to do the deleting; the
    // test never calls Remove.
    auto dir = SocketDir::Create(parent, "");
    ASSERT_TRUE(dir.has_value()) << dir.error();
    const std::string& sock = dir->socket_path();
    EXPECT_EQ(sock.rfind(parent + "/", 0), 0u) << sock;
    dir_path = sock.substr(0, sock.rfind('/'));
    struct stat st;
    ASSERT_EQ(::stat(dir_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Stand-in for the listening socket.
    FILE* f = std::fopen(sock.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  EXPECT_FALSE(Exists(dir_path));
  ::rmdir(parent.c_str());
}

TEST(SocketDirTest, RefusesAParentTooLongForASocketAddress) {
  // The parent is 125 characters long, more than sun_path holds even before the suffix is added,
  // so the length check answers before mkdtemp could complain about the absent parent.
  auto dir = SocketDir::Create("/tmp/" + std::string(120, 'x'), "");
  ASSERT_FALSE(dir.has_value());
  EXPECT_NE(dir.error().find("too long"), std::string::npos);
}

TEST(SocketDirTest, UnknownGroupIsAnError) {
  EXPECT_FALSE(SocketDir::Create("/tmp", "no-such-group-tvp").has_value());
}

TEST(SocketDirTest, GroupNamesAreReadFromTheGroupFile) {
  std::string path = "/tmp/tvp-group-XXXXXX";
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path) << "root:x:0:\n"
                         "docker:x:998:alice,bob\n"
                         "broken line\n"
                         "nogid:x::\n"
                         "negative:x:-5:\n"
                         "terraform:x:1001:\n";
  struct Case {
    const char* name;
    int gid;
  };
  // Neither a prefix ("dock") nor a member ("alice") may match. "broken line" equals its first
  // field but has no id field, and the empty name equals no first field.
  const Case cases[] = {
      {"root", 0},   {"docker", 998},  {"terraform", 1001}, {"dock", -1}, {"alice", -1},
      {"nogid", -1}, {"negative", -1}, {"broken line", -1}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(SocketDir::GroupId(c.name, path), c.gid) << c.name;
  EXPECT_EQ(SocketDir::GroupId("root", "/nonexistent/group"), -1);
  ::unlink(path.c_str());
}

TEST(SocketDirTest, GroupGivenByNameOwnsTheDirectory) {
  // root is group 0 wherever the tests run.
  std::string parent = "/tmp/tvp-test-XXXXXX";
  ASSERT_NE(::mkdtemp(parent.data()), nullptr);
  {
    // The name is looked up in the machine's own /etc/group, and the chown needs a process that is
    // privileged or belongs to group 0.
    auto dir = SocketDir::Create(parent, "root");
    ASSERT_TRUE(dir.has_value()) << dir.error();
    const std::string& sock = dir->socket_path();
    struct stat st;
    ASSERT_EQ(::stat(sock.substr(0, sock.rfind('/')).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 0777, 0710u);
  }
  ::rmdir(parent.c_str());
}

}  // namespace
}  // namespace tfplugin::server
