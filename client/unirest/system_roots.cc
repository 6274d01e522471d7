/*
 * Finds the system's trusted roots by trying fixed paths in order. The bundle and the directory
 * are searched for independently, so a result may hold both, one or neither. A bundle only has to
 * exist as a non-directory, while a directory must hold at least one hashed name.
 */
#include "unirest/system_roots.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

namespace unirest {
namespace {

constexpr const char* kBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
    "/etc/pki/tls/cacert.pem",
};

constexpr const char* kDirectories[] = {
    "/etc/ssl/certs",
    "/etc/pki/ca-trust/extracted/pem/directory-hash",
    "/var/lib/ca-certificates/openssl",
    "/etc/pki/tls/certs",
};

// True when `path` names an existing entry that is not a directory; symbolic
// links are followed, as the distributions use them.
bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "<8 lower-case hex digits>.<digits>": a root under its subject hash.
bool IsHashedName(std::string_view name) {
  // Ten characters are the shortest form, eight digits, a dot and one digit; checking the size
  // first keeps name[8] in range. "0a1b2c3d.0" passes, "0A1B2C3D.0" does not.
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < 8; ++i) {
    if (!IsHex(name[i])) return false;
  }
  for (size_t i = 9; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool HoldsHashedNames(const std::string& directory) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    if (IsHashedName(entry->d_name)) {
      found = true;
      // Leaves the loop rather than the function, so that the directory is closed on this path
      // too.
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

SystemRoots FindSystemRoots(const std::string& root) {
  SystemRoots found;
  for (const char* file : kBundles) {
    if (IsFile(root + file)) {
      found.bundle = root + file;
      break;
    }
  }
  for (const char* dir : kDirectories) {
    if (HoldsHashedNames(root + dir)) {
      found.directory = root + dir;
      break;
    }
  }
  return found;
}

}  // namespace unirest
