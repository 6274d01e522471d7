// The minute a restore asks for: a `backup_timestamp` of the form
// "YYYY-MM-DD HH:MM Area/Location" names a minute of a day in an IANA time
// zone, and a backup matches when it started within that minute there.
//
// Matching is a comparison of texts: the wanted key is the date and time as
// written, and a candidate's key is its start time written the same way in
// the named zone. A text that is not zero-padded, has seconds or a 12-hour
// clock therefore never matches; BackupTimestampProblem says so in advance.
// Zones come from the system's zone database (Debian's tzdata) through
// abseil, which caches them, so every function here is thread-safe.
#ifndef TRELVANE_TRELVANE_RESTORE_TIMESTAMP_H_
#define TRELVANE_TRELVANE_RESTORE_TIMESTAMP_H_

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "absl/time/time.h"

namespace trelvane {

// The form named in every error and warning about a timestamp.
inline constexpr char kBackupTimestampForm[] = "YYYY-MM-DD HH:MM Area/Location";

struct WantedMinute {
  std::string key;      // field 1, one space, field 2, exactly as written
  absl::TimeZone zone;  // the zone field 3 names
};

// The zone of the IANA time-zone database named `name`, or none. Only plain
// zone names are looked up (letters, digits, '_', '-', '+' in '/'-separated
// parts, each beginning with a letter): never a file path.
std::optional<absl::TimeZone> LoadZone(std::string_view name);

// Splits `text` at every single space (two spaces in a row give an empty
// field; fields after the third are ignored). Fails, with a text that names
// the expected form, when there are fewer than three fields or the third
// names no zone of the database. Only plain zone names are looked up
// (letters, digits, '_', '-', '+' in '/'-separated parts, each beginning with a
// letter): never a file path.
std::expected<WantedMinute, std::string> ParseBackupTimestamp(std::string_view text);

// "YYYY-MM-DD HH:MM" of `usecs` (microseconds since the Unix epoch; the
// sub-second part is dropped, truncating toward zero) in `zone`.
std::string MinuteKey(int64_t usecs, const absl::TimeZone& zone);

// The backup_timestamp that selects a backup started at `usecs`: its
// MinuteKey in `zone`, one space, and `zone_name`, the name `zone` was
// loaded by.
std::string BackupTimestampOf(int64_t usecs, const absl::TimeZone& zone,
                              std::string_view zone_name);

// Whether a backup that started at `usecs` lies in the wanted minute.
inline bool StartedIn(const WantedMinute& wanted, int64_t usecs) {
  return MinuteKey(usecs, wanted.zone) == wanted.key;
}

// Why a timestamp can never select a backup: it cannot be read (no zone, an
// unknown zone: the restore fails) or it can never equal a minute key
// (seconds, a 12-hour clock, no leading zeros, a date or minute that does
// not exist in the zone). Short of that, a text with more than three fields
// (trailing words or spaces) is a problem too: it selects the backup of its
// first three, but not as written.
struct TimestampProblem {
  std::string summary;
  std::string detail;
};
std::optional<TimestampProblem> BackupTimestampProblem(std::string_view text);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_RESTORE_TIMESTAMP_H_
