/*
 * Checks that `--version` prints its line with status 0 when the cookie is unset, and that the
 * provider factory stays uncalled.
 */
#include "tfplugin/server/serve.h"

#include <cstdlib>

#include "gtest/gtest.h"

namespace tfplugin {
namespace {

TEST(ServeTest, VersionFlagAnswersWithoutCookieAndWithoutBuildingTheProvider) {
  ::unsetenv("TF_PLUGIN_MAGIC_COOKIE");
  bool built = false;
  // Writable arrays, since Serve takes char** and a string literal cannot convert to char*.
  char arg0[] = "terraform-provider-x_v1.2.3";
  char arg1[] = "--version";
  char* argv[] = {arg0, arg1, nullptr};
  ::testing::internal::CaptureStdout();
  const int status = Serve(
      [&built] {
        built = true;
        return ProviderDef{};
      },
      2, argv, {.name = "terraform-provider-x", .version = "1.2.3"});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "terraform-provider-x 1.2.3\n");
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(built);
}

}  // namespace
}  // namespace tfplugin
