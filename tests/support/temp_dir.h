// A fresh directory under /tmp, removed with everything in it when the
// object goes.
//
//   tests::support::TempDir root("trelvane-root");
//   root.Write("etc/ssl/cert.pem", pem);   // makes etc/ssl on the way
//   FindSystemRoots(root.path());
#ifndef TRELVANE_TESTS_SUPPORT_TEMP_DIR_H_
#define TRELVANE_TESTS_SUPPORT_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"

namespace tests::support {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix) {
    std::string path = "/tmp/" + std::string(prefix) + "-XXXXXX";
    EXPECT_NE(mkdtemp(path.data()), nullptr) << path;
    path_ = path;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Writes `data` as the file `relative` below the directory, making the
  // directories on its way; returns the file's path.
  std::string Write(const std::string& relative, std::string_view data) const {
    const std::filesystem::path file = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    return file.string();
  }

 private:
  std::string path_;
};

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_TEMP_DIR_H_
