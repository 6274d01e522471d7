/*
 * Runs a table of version texts through Parse and feeds each result to ShowsPlanWarnings, so that
 * unreadable versions are checked along the same path as readable ones.
 */
#include "tfplugin/host.h"

#include <optional>

#include "gtest/gtest.h"

namespace tfplugin {
namespace {

TEST(HostVersionTest, ReadsTheReleaseLineAndWhatItShows) {
  struct Case {
    const char* text;
    std::optional<HostVersion> version;
    bool shows_plan_warnings;
  };
  const Case cases[] = {
      {"0.13.7", HostVersion{0, 13}, false},
      {"0.14.11", HostVersion{0, 14}, false},
      {"0.15.0", HostVersion{0, 15}, true},
      {"1.11.4", HostVersion{1, 11}, true},
      {"1.12.0-alpha20250312", HostVersion{1, 12}, true},
      {"1.9", HostVersion{1, 9}, true},
      // Nothing that reads as a version: taken to show them.
      {"", std::nullopt, true},
      {"v1.5.0", std::nullopt, true},
      {"1", std::nullopt, true},
      {"1.x", std::nullopt, true},
      {"1.5a", std::nullopt, true},
      {"-1.5.0", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // Names the text in a failure message, since the cases share the same expectations.
    SCOPED_TRACE(c.text);
    const std::optional<HostVersion> v = HostVersion::Parse(c.text);
    EXPECT_EQ(v, c.version);
    EXPECT_EQ(ShowsPlanWarnings(v), c.shows_plan_warnings);
  }
  // Minor versions compare as numbers: 10 is below 11, and the patch number plays no part.
  EXPECT_LT(*HostVersion::Parse("1.10.5"), kWriteOnlyHost);
  EXPECT_GE(*HostVersion::Parse("1.11.0"), kWriteOnlyHost);
}

}  // namespace
}  // namespace tfplugin
