// A private directory holding the plug-in's unix socket, removed with it.
#ifndef TRELVANE_TFPLUGIN_SERVER_SOCKET_DIR_H_
#define TRELVANE_TFPLUGIN_SERVER_SOCKET_DIR_H_

#include <expected>
#include <string>

namespace tfplugin::server {

class SocketDir {
 public:
  // Creates a fresh directory, mode 0700, under `parent` (PLUGIN_UNIX_SOCKET_DIR,
  // else TMPDIR, else /tmp when empty). With a non-empty `group` (a name or a
  // number) the directory is handed to that group (mode 0710) so that
  // FixSocketMode can open the socket to it. Fails when the socket path would
  // not fit a unix socket address.
  // A group name is looked up in /etc/group itself (GroupId): the plug-in is
  // a static binary, which cannot load the system's name service modules.
  static std::expected<SocketDir, std::string> Create(std::string parent, std::string group);

  // The id of the group `name` in `group_file` (lines of
  // name:password:id:members), or -1 when no line names it.
  static int GroupId(const std::string& name, const std::string& group_file);

  SocketDir(SocketDir&& other) noexcept;
  SocketDir& operator=(SocketDir&&) = delete;
  ~SocketDir();

  const std::string& socket_path() const { return socket_path_; }
  // After the server listens: mode 0660 and the group when one was given.
  void FixSocketMode() const;
  // Removes the socket and the directory (idempotent). Async-signal-safe
  // enough for an exit path: only unlink and rmdir.
  void Remove();

 private:
  SocketDir(std::string dir, std::string socket_path, int gid)
      : dir_(std::move(dir)), socket_path_(std::move(socket_path)), gid_(gid) {}
  std::string dir_;
  std::string socket_path_;
  int gid_ = -1;
};

}  // namespace tfplugin::server

#endif  // TRELVANE_TFPLUGIN_SERVER_SOCKET_DIR_H_
