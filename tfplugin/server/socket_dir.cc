/*
 * Makes a uniquely named directory for one unix socket and deletes both when the owning object
 * dies. Create settles the group and checks the path length before it touches the file system, so
 * those refusals leave nothing behind. The stored gid, -1 for no group, decides whether
 * FixSocketMode changes the socket, which must exist by then.
 */
#include "tfplugin/server/socket_dir.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"

namespace tfplugin::server {
namespace {

constexpr char kSocketName[] = "p.sock";

// Gives -1 when no group is asked for and -2 when a name is not found, so Create can tell the two
// apart. A number such as "998" is taken as the id without reading the file.
int ResolveGroup(const std::string& group) {
  if (group.empty()) return -1;
  int gid = 0;
  if (absl::SimpleAtoi(group, &gid)) return gid;
  const int found = SocketDir::GroupId(group, "/etc/group");
  return found >= 0 ? found : -2;
}

}  // namespace

int SocketDir::GroupId(const std::string& name, const std::string& group_file) {
  std::ifstream in(group_file);
  std::string line;
  while (std::getline(in, line)) {
    // name:password:gid:members
    const std::vector<absl::string_view> fields = absl::StrSplit(line, ':');
    int gid = 0;
    if (fields.size() >= 3 && fields[0] == name && absl::SimpleAtoi(fields[2], &gid) && gid >= 0)
      return gid;
  }
  return -1;
}

std::expected<SocketDir, std::string> SocketDir::Create(std::string parent, std::string group) {
  if (parent.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    parent = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  }
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const int gid = ResolveGroup(group);
  if (gid == -2) return std::unexpected(absl::StrCat("unknown socket group ", group));

  std::string tmpl = absl::StrCat(parent, "/tvp-XXXXXX");
  // On Linux sun_path holds 108 bytes; the 11-character suffix, the slash and 7 bytes for "p.sock"
  // with its terminator leave 89 for the parent.
  if (tmpl.size() + 1 + sizeof(kSocketName) > sizeof(sockaddr_un::sun_path)) {
    return std::unexpected(absl::StrCat("socket directory path too long: ", parent));
  }
  if (::mkdtemp(tmpl.data()) == nullptr) {
    return std::unexpected(
        absl::StrCat("cannot create socket directory under ", parent, ": ", std::strerror(errno)));
  }
  if (gid >= 0) {
    if (::chown(tmpl.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid)) != 0 ||
        ::chmod(tmpl.c_str(), 0710) != 0) {
      // Saved first, because rmdir may overwrite errno.
      std::string err = std::strerror(errno);
      ::rmdir(tmpl.c_str());
      return std::unexpected(
          absl::StrCat("cannot hand socket directory to group ", group, ": ", err));
    }
  }
  std::string sock = absl::StrCat(tmpl, "/", kSocketName);
  return SocketDir(std::move(tmpl), std::move(sock), gid);
}

SocketDir::SocketDir(SocketDir&& other) noexcept
    : dir_(std::move(other.dir_)), socket_path_(std::move(other.socket_path_)), gid_(other.gid_) {
  // A moved-from string may keep its text; without clearing, the source's destructor could delete
  // the directory the new object owns.
  other.dir_.clear();
  other.socket_path_.clear();
}

SocketDir::~SocketDir() { Remove(); }

void SocketDir::FixSocketMode() const {
  if (gid_ < 0) return;
  (void)::chown(socket_path_.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid_));
  (void)::chmod(socket_path_.c_str(), 0660);
}

void SocketDir::Remove() {
  // The socket goes first, since rmdir only removes an empty directory.
  if (!socket_path_.empty()) ::unlink(socket_path_.c_str());
  if (!dir_.empty()) ::rmdir(dir_.c_str());
  socket_path_.clear();
  dir_.clear();
}

}  // namespace tfplugin::server
