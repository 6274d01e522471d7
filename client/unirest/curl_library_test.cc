/*
 * Checks that loading the library by name fails with an error value, and that its text starts with
 * the name asked for and carries the loader's reason.
 */
#include "unirest/curl_library.h"

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace unirest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(LoadCurlLibraryTest, LibraryThatCannotBeUsedIsAnErrorNamingIt) {
  struct Case {
    const char* library;
    std::string reason;  // part of the loader's own text
  };
  // The two cases fail at different stages: the first name has no file to open, the second opens
  // but lacks a function.
  const std::vector<Case> cases = {
      {"libtrelvane-absent.so.4", "cannot open shared object file"},
      // Present, but without libcurl's functions.
      {"libc.so.6", "curl_global_init"},
  };
  for (const Case& c : cases) {
    apihelper::Result<CurlLibrary> lib = LoadCurlLibrary(c.library);
    ASSERT_FALSE(lib.has_value()) << c.library;
    EXPECT_THAT(lib.error().text(), StartsWith(std::string("cannot load ") + c.library + ": "))
        << c.library;
    EXPECT_THAT(lib.error().text(), HasSubstr(c.reason)) << c.library;
  }
}

}  // namespace
}  // namespace unirest
