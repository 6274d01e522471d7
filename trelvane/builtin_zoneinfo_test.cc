// Time zones with and without the root's zoneinfo. The zone loader keeps
// every zone it has loaded for the life of the process, so each case names
// zones that no other case loads.
#include "trelvane/builtin_zoneinfo.h"

#include <string>
#include <vector>

#include "absl/time/civil_time.h"
#include "gtest/gtest.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace trelvane {
namespace {

using tests::support::ScopedEnv;
using tests::support::TempDir;

// The offset from UTC, in hours, of `zone` at noon UTC of the given day.
double OffsetHours(const absl::TimeZone& zone, int year, int month, int day) {
  const absl::Time t = absl::FromCivil(absl::CivilHour(year, month, day, 12), absl::UTCTimeZone());
  return zone.At(t).offset / 3600.0;
}

TEST(BuiltinZoneinfoTest, EveryZoneIsKnownInARootWithoutZoneinfo) {
  TempDir empty("trelvane-zoneinfo");
  ScopedEnv tzdir("TZDIR", empty.path().c_str());
  struct Case {
    const char* name;
    int year, month, day;
    double hours;
  };
  const std::vector<Case> cases = {
      {"Europe/Berlin", 2020, 3, 5, 1},
      {"Europe/Berlin", 2020, 7, 1, 2},
      {"America/Port-au-Prince", 2021, 1, 10, -5},
      {"Asia/Kolkata", 2022, 6, 1, 5.5},
      {"Australia/Adelaide", 2023, 1, 1, 10.5},
      {"Etc/GMT+5", 2020, 1, 1, -5},
      // Names that are links to another zone's file.
      {"US/Eastern", 2020, 7, 1, -4},
      {"Asia/Calcutta", 2022, 6, 1, 5.5},
  };
  for (const Case& c : cases) {
    absl::TimeZone zone;
    ASSERT_TRUE(LoadTimeZoneOrBuiltin(c.name, &zone)) << c.name;
    EXPECT_EQ(OffsetHours(zone, c.year, c.month, c.day), c.hours) << c.name;
  }
  absl::TimeZone zone;
  EXPECT_FALSE(LoadTimeZoneOrBuiltin("Mars/Olympus_Mons", &zone));
  EXPECT_FALSE(BuiltinZoneVersion().empty());
}

TEST(BuiltinZoneinfoTest, TheRootsZoneinfoComesFirst) {
  // The root says Asia/Tokyo keeps Berlin's rules: its word counts.
  TempDir root("trelvane-zoneinfo");
  root.Write("Asia/Tokyo", BuiltinZoneFile("Europe/Paris"));
  ScopedEnv tzdir("TZDIR", root.path().c_str());
  absl::TimeZone zone;
  ASSERT_TRUE(LoadTimeZoneOrBuiltin("Asia/Tokyo", &zone));
  EXPECT_EQ(OffsetHours(zone, 2020, 1, 1), 1);
  // A zone the root lacks still comes from the built-in database.
  ASSERT_TRUE(LoadTimeZoneOrBuiltin("Asia/Seoul", &zone));
  EXPECT_EQ(OffsetHours(zone, 2020, 1, 1), 9);
}

TEST(BuiltinZoneinfoTest, BuiltinFilesAreZoneFilesOnly) {
  EXPECT_EQ(BuiltinZoneFile("Europe/Berlin").substr(0, 4), "TZif");
  EXPECT_EQ(BuiltinZoneFile("Europe/Berlin"), BuiltinZoneFile("Europe/Berlin"));
  for (const char* name : {"", "Europe", "localtime", "posix/Europe/Berlin", "right/UTC",
                           "zone.tab", "tzdata.zi", "/etc/passwd", "Europe/Berlin/x"}) {
    EXPECT_TRUE(BuiltinZoneFile(name).empty()) << name;
  }
}

}  // namespace
}  // namespace trelvane
