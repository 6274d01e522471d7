// Timestamp parsing and minute keys against known instants, around the
// summer-time changes of Europe/Berlin, and the texts that can never match.
#include "trelvane/restore_timestamp.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace trelvane {
namespace {

using ::testing::HasSubstr;

// Start times are in microseconds, so every offset in the tables below is a multiple of this or a
// bare count of microseconds.
constexpr int64_t kSecond = 1000000;
// 2020-03-05 06:30:00 UTC.
constexpr int64_t kMarch5 = 1583389800 * kSecond;
// 2020-03-29 01:00:00 UTC: Berlin moves from 02:00 CET to 03:00 CEST.
constexpr int64_t kSpringForward = 1585443600 * kSecond;
// 2020-10-25 01:00:00 UTC: Berlin moves from 03:00 CEST back to 02:00 CET.
constexpr int64_t kFallBack = 1603587600 * kSecond;

// Gets a zone by way of the parser, so the tests use zones exactly as a restore would. The date in
// the text has no influence on the result. An unknown name is recorded as a failure, and UTC is
// returned so that the remaining rows still run.
absl::TimeZone Zone(const std::string& name) {
  auto wanted = ParseBackupTimestamp("2020-01-01 00:00 " + name);
  EXPECT_TRUE(wanted.has_value()) << name;
  return wanted ? wanted->zone : absl::UTCTimeZone();
}

// Covers the half of the matching that writes keys: the same instant has to give the text that a
// user in the named zone would write.
TEST(MinuteKeyTest, WritesTheStartMinuteInTheNamedZone) {
  struct Case {
    const char* name;
    int64_t usecs;
    const char* zone;
    const char* key;
  };
  // kMarch5 + 60 * kSecond - 1000 is 06:30:59.999 UTC, still minute 30, and 1000 microseconds
  // later it is 31. In spring the key jumps from 01:59 straight to 03:00. In autumn two instants
  // an hour apart both give 02:30, so a key does not identify one instant. The last rows hold the
  // truncation toward zero just before the epoch, and the padding of the year to four digits,
  // without which year 1 would not read "0001".
  const std::vector<Case> cases = {
      {"one instant in UTC", kMarch5, "UTC", "2020-03-05 06:30"},
      {"the same instant in Berlin", kMarch5, "Europe/Berlin", "2020-03-05 07:30"},
      {"the same instant the day before in Los Angeles", kMarch5, "America/Los_Angeles",
       "2020-03-04 22:30"},
      {"the last microsecond of the minute", kMarch5 + 60 * kSecond - 1000, "Europe/Berlin",
       "2020-03-05 07:30"},
      {"the next minute", kMarch5 + 60 * kSecond, "Europe/Berlin", "2020-03-05 07:31"},
      {"a minute before the clocks go forward", kSpringForward - 60 * kSecond, "Europe/Berlin",
       "2020-03-29 01:59"},
      {"the first minute after", kSpringForward, "Europe/Berlin", "2020-03-29 03:00"},
      {"02:30 summer time, before the clocks go back", kFallBack - 30 * 60 * kSecond,
       "Europe/Berlin", "2020-10-25 02:30"},
      {"02:30 winter time, the repeated hour", kFallBack + 30 * 60 * kSecond, "Europe/Berlin",
       "2020-10-25 02:30"},
      {"03:00 winter time", kFallBack + 60 * 60 * kSecond, "Europe/Berlin", "2020-10-25 03:00"},
      {"a half-hour zone", kMarch5, "Asia/Kolkata", "2020-03-05 12:00"},
      {"the epoch", 0, "UTC", "1970-01-01 00:00"},
      {"before the epoch, truncated toward zero", -1, "UTC", "1970-01-01 00:00"},
      {"a whole second before the epoch", -kSecond, "UTC", "1969-12-31 23:59"},
      {"an early year keeps four digits", -62135596800 * kSecond, "UTC", "0001-01-01 00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MinuteKey(c.usecs, Zone(c.zone)), c.key);
  }
}

// Joins both halves, parsing and key writing, through StartedIn. The two texts differ in hour and
// zone but mean the same minute.
TEST(ParseBackupTimestampTest, OneInstantAskedForInTwoZonesMatchesTheSameStart) {
  auto utc = ParseBackupTimestamp("2020-03-05 06:30 UTC");
  auto berlin = ParseBackupTimestamp("2020-03-05 07:30 Europe/Berlin");
  ASSERT_TRUE(utc.has_value()) << utc.error();
  ASSERT_TRUE(berlin.has_value()) << berlin.error();
  // The first and the last microsecond of the minute: 06:30:00.000000 and 06:30:59.999999 UTC.
  // Both ends belong to it.
  for (int64_t usecs : {kMarch5, kMarch5 + 59 * kSecond + 999999}) {
    EXPECT_TRUE(StartedIn(*utc, usecs));
    EXPECT_TRUE(StartedIn(*berlin, usecs));
  }
  // The minute is closed at both sides: the start of the next minute no longer matches, and
  // neither does the second before it begins.
  EXPECT_FALSE(StartedIn(*utc, kMarch5 + 60 * kSecond));
  EXPECT_FALSE(StartedIn(*berlin, kMarch5 - 1 * kSecond));
}

// Parsing must not tidy up the date and time. If it padded "2020-3-5" or dropped the seconds, such
// texts would begin to match backups, against what BackupTimestampProblem reports about them.
TEST(ParseBackupTimestampTest, KeepsDateAndTimeAsWrittenAndIgnoresFurtherFields) {
  struct Case {
    const char* text;
    const char* key;
  };
  // The key is field 1, one space and field 2. "2020-03-05  UTC UTC" splits into the date, an
  // empty field, UTC and UTC, so the third field is a valid zone and the key is the date with a
  // space after it. "Etc/GMT+5" shows that a plus sign is allowed in a zone name.
  const std::vector<Case> cases = {
      {"2020-03-05 07:30 Europe/Berlin", "2020-03-05 07:30"},
      {"2020-03-05 07:30 Europe/Berlin and more", "2020-03-05 07:30"},
      {"2020-3-5 7:30 UTC", "2020-3-5 7:30"},
      {"2020-03-05 07:30:00 UTC", "2020-03-05 07:30:00"},
      {"2020-03-05  UTC UTC", "2020-03-05 "},  // two spaces: an empty second field
      {"2020-03-05 07:30 Etc/GMT+5", "2020-03-05 07:30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto wanted = ParseBackupTimestamp(c.text);
    // Fatal, because the key below is read through `wanted`, which holds no value after a failure.
    ASSERT_TRUE(wanted.has_value()) << wanted.error();
    EXPECT_EQ(wanted->key, c.key);
  }
}

TEST(ParseBackupTimestampTest, FailsNamingTheFormWithoutAKnownZone) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The rows follow the ways to fail. Too few fields are reported first. With three fields the
  // zone decides, and only after its lookup fails is the form examined, so "PM" as third field
  // leads to the hint about the 12-hour clock. The spelling "europe/berlin" has a valid form but
  // is expected to be unknown, as letter case counts. The path-like names have a correct date and
  // time, so it is the zone that gets reported.
  const std::vector<Case> cases = {
      {"2020-03-05 07:30",
       "Invalid backup_timestamp \"2020-03-05 07:30\": expected the form \"YYYY-MM-DD HH:MM "
       "Area/Location\", "
       "for example \"2020-03-05 07:30 Europe/Berlin\""},
      {"2020-03-05", "Invalid backup_timestamp \"2020-03-05\""},
      {"Europe/Berlin", "Invalid backup_timestamp \"Europe/Berlin\""},
      {"2020-03-05 07:30 Mars/Olympus",
       "Unknown time zone \"Mars/Olympus\" in backup_timestamp \"2020-03-05 07:30 Mars/Olympus\": "
       "expected the form "
       "\"YYYY-MM-DD HH:MM Area/Location\", for example \"2020-03-05 07:30 Europe/Berlin\" and a "
       "zone of the IANA "
       "time-zone database"},
      // The form went wrong, not the zone: the error says which way.
      {"2020-03-05  07:30 Europe/Berlin",
       "Invalid backup_timestamp \"2020-03-05  07:30 Europe/Berlin\": it has two spaces in a row"},
      {"2020-03-05 06:30 PM UTC", "it uses a 12-hour clock"},
      {"2020-03-05 07:30 ", "it ends with a space"},
      {" 2020-03-05 07:30 UTC", "it begins with a space"},
      {"Europe/Berlin 2020-03-05 07:30", "it does not begin with the date and the time of day"},
      {"2020-03-05 07:30 europe/berlin", "Unknown time zone \"europe/berlin\""},
      // Zone names never reach the file system as paths.
      {"2020-03-05 07:30 /usr/share/zoneinfo/UTC", "Unknown time zone \"/usr/share/zoneinfo/UTC\""},
      {"2020-03-05 07:30 file:/usr/share/zoneinfo/UTC",
       "Unknown time zone \"file:/usr/share/zoneinfo/UTC\""},
      {"2020-03-05 07:30 Europe/../UTC", "Unknown time zone \"Europe/../UTC\""},
      {"2020-03-05 07:30 ../zoneinfo/UTC", "Unknown time zone \"../zoneinfo/UTC\""},
      {"2020-03-05 07:30 Fixed/UTC+01:00", "Unknown time zone \"Fixed/UTC+01:00\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto wanted = ParseBackupTimestamp(c.text);
    ASSERT_FALSE(wanted.has_value());
    // `error` needs to be only a part of the text, which lets a row give just the clause that
    // matters to it. The next line requires the expected form in every failure.
    EXPECT_THAT(wanted.error(), HasSubstr(c.error));
    EXPECT_THAT(wanted.error(), HasSubstr("YYYY-MM-DD HH:MM Area/Location"));
  }
}

TEST(BackupTimestampProblemTest, NamesWhyATextCanNeverSelectABackup) {
  // A null `summary` marks a text that can select a backup. `detail` is a part of the explanation,
  // and its empty default would accept any.
  struct Case {
    const char* text;
    const char* summary;  // nullptr: no problem
    const char* detail = "";
  };
  constexpr char kUnreadable[] = "backup_timestamp cannot be read";
  constexpr char kNever[] = "backup_timestamp never matches a backup";
  constexpr char kTrailing[] = "backup_timestamp goes on after its time zone";
  // Some texts have two problems, and their rows fix which one is reported. "2020-03-05 7:30 UTC
  // extra" never matches, and that outranks the trailing word. "07:30 PM" cannot be read, since PM
  // stands where the zone belongs, while "07:30pm" is read and never matches. A space at the end
  // makes an empty fourth field and so counts as trailing text. As 2020 is a leap year, February
  // 29 passes and February 30 does not.
  const std::vector<Case> cases = {
      {"2020-03-05 07:30 Europe/Berlin", nullptr},
      {"2020-03-05 06:30 UTC extra", kTrailing,
       "the restore reads \"2020-03-05 06:30 UTC\" and ignores the rest"},
      {"2020-03-05 06:30 UTC ", kTrailing, "more than the three fields"},
      {"2020-03-05 7:30 UTC extra", kNever, "with leading zeros"},
      {"2020-10-25 02:30 Europe/Berlin", nullptr},  // the repeated hour: both starts match
      {"2020-02-29 23:59 UTC", nullptr},
      {"2020-03-05 07:30", kUnreadable, "\"2020-03-05 07:30\" names no time zone."},
      {"2020-03-05 07:30 PM Europe/Berlin", kUnreadable, "uses a 12-hour clock"},
      {"2020-03-05 07:30 Mars/Olympus", kUnreadable,
       "\"Mars/Olympus\" is not a zone of the IANA time-zone database"},
      {"2020-03-05  07:30 Europe/Berlin", kUnreadable, "has two spaces in a row."},
      {"2020-03-05 07:30pm Europe/Berlin", kNever, "uses a 12-hour clock"},
      {"2020-03-05 07:30:00 Europe/Berlin", kNever, "gives seconds"},
      {"2020-3-5 07:30 Europe/Berlin", kNever, "with leading zeros"},
      {"2020-03-05 7:30 Europe/Berlin", kNever, "with leading zeros"},
      {"2020-02-30 07:30 Europe/Berlin", kNever, "is not a date and 24-hour time that exists"},
      {"2020-03-05 24:00 Europe/Berlin", kNever, "is not a date and 24-hour time that exists"},
      {"2020-03-29 02:30 Europe/Berlin", kNever,
       "2020-03-29 02:30 does not exist in Europe/Berlin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<TimestampProblem> problem = BackupTimestampProblem(c.text);
    if (c.summary == nullptr) {
      // The detail is streamed only when the expectation fails, which is just when `problem` holds
      // a value, so the access is valid.
      EXPECT_FALSE(problem.has_value()) << problem->detail;
      continue;
    }
    // Stops the test before the lines below would read an empty optional.
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->summary, c.summary);
    EXPECT_THAT(problem->detail, HasSubstr(c.detail));
    // Whatever the problem, the detail ends by showing the form that would have worked.
    EXPECT_THAT(problem->detail, HasSubstr("\"YYYY-MM-DD HH:MM Area/Location\""));
  }
}

}  // namespace
}  // namespace trelvane
