/*
 * Turns the text of a backup_timestamp into a minute key and a zone, and writes start times as
 * keys of the same shape, so that matching is a comparison of strings. ParseBackupTimestamp is
 * lenient: it needs three fields and a known zone, and takes date and time unchecked.
 * BackupTimestampProblem cuts the text in the same way but goes on to check date and time, and so
 * finds the texts that parse and still equal no key. Both look zones up through LoadZone and
 * explain a failed lookup with FormProblem. No state is kept here between calls.
 */
#include "trelvane/restore_timestamp.h"

#include <vector>

#include "absl/strings/ascii.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "tfplugin/str.h"
#include "trelvane/builtin_zoneinfo.h"

namespace trelvane {
namespace {

using tfplugin::Sv;

constexpr char kExample[] = "2020-03-05 07:30 Europe/Berlin";

// `text` cut at every `sep`; two in a row give an empty piece.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  // The pieces are views into `text` and live only as long as it does. There is at least one
  // piece, since an empty text gives a single empty one.
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string_view::npos; start = at + 1) {
    out.push_back(text.substr(start, at - start));
  }
  // After a trailing separator `start` equals the size, which substr accepts. "a " thus gives "a"
  // and "", and the empty piece is how a space at the end is noticed later.
  out.push_back(text.substr(start));
  return out;
}

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A zone name as the database spells them ("Europe/Berlin", "Etc/GMT+5",
// "America/Port-au-Prince", "UTC"). The zone loader would also open absolute
// paths, "file:" names and "../" climbs: outside input must not name files.
bool IsZoneName(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  for (std::string_view part : Split(name, '/')) {
    // An empty part means a leading, trailing or doubled slash, so absolute paths stop here. The
    // letter rule stops "..", and the character check below stops the colon of "file:" and of
    // "Fixed/UTC+01:00".
    if (part.empty() || !IsAsciiLetter(part[0])) return false;
    for (char c : part) {
      if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_' && c != '-' && c != '+') return false;
    }
  }
  return true;
}

std::string ExpectedForm() {
  return absl::StrCat("expected the form \"", kBackupTimestampForm, "\", for example \"", kExample,
                      "\"");
}

bool IsMeridiem(std::string_view text) {
  std::string lower = absl::AsciiStrToLower(Sv(text));
  return lower == "am" || lower == "pm" || lower == "a.m." || lower == "p.m.";
}

bool EndsWithMeridiem(std::string_view text) {
  std::string lower = absl::AsciiStrToLower(Sv(text));
  for (std::string_view m : {"am", "pm", "a.m.", "p.m."}) {
    // Strictly longer, so a field that is nothing but "pm" does not count. This is for a time with
    // the marker attached, as in "07:30pm"; IsMeridiem handles the marker as a field of its own.
    if (lower.size() > m.size() && std::string_view(lower).substr(lower.size() - m.size()) == m)
      return true;
  }
  return false;
}

// Digits at the positions of 'D' in `pattern`, the other characters as they
// stand there.
bool Shaped(std::string_view text, std::string_view pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (pattern[i] == 'D' ? !IsDigit(text[i]) : text[i] != pattern[i]) return false;
  }
  return true;
}

// Expects digits only and few of them, as it checks neither the characters nor overflow. Its
// callers pass pieces of two or four characters that Shaped has already accepted.
int Number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// Why the third field of a timestamp names no zone when the form of the
// text is what went wrong, as a clause after the quoted text: two spaces in
// a row (or one at either end), a 12-hour clock, or a date and time that are
// not where the form has them. "" when the form is right and the zone is
// simply unknown.
std::string FormProblem(const std::vector<std::string_view>& fields) {
  // Empty fields are looked for first, because an extra space shifts the later fields and would
  // make the other checks blame the wrong thing. "2020-03-05 07:30 " has an empty third and last
  // field, so it ends with a space; "2020-03-05  07:30 UTC" has an empty second one.
  for (size_t i = 0; i < 3 && i < fields.size(); ++i) {
    if (fields[i].empty()) {
      return i == 0                   ? "begins with a space"
             : i + 1 == fields.size() ? "ends with a space"
                                      : "has two spaces in a row";
    }
  }
  if (fields.size() > 2 && IsMeridiem(fields[2])) {
    return "uses a 12-hour clock: the time of day runs from 00:00 to 23:59, and the field after "
           "it must name the time zone";
  }
  // Only the first five characters of the time count, so "07:30:00" before an unknown zone passes
  // and the zone is reported.
  if (fields.size() > 2 && (!Shaped(fields[0], "DDDD-DD-DD") || fields[1].size() < 5 ||
                            !Shaped(fields[1].substr(0, 5), "DD:DD"))) {
    return "does not begin with the date and the time of day";
  }
  return "";
}

TimestampProblem Unreadable(std::string detail) {
  return {
      "backup_timestamp cannot be read",
      absl::StrCat(detail, " Choosing the backup to restore then fails; ", ExpectedForm(), ".")};
}

TimestampProblem NeverMatches(std::string detail) {
  return {
      "backup_timestamp never matches a backup",
      absl::StrCat(detail, " No backup can match it, so the restore fails; ", ExpectedForm(), ".")};
}

}  // namespace

std::optional<absl::TimeZone> LoadZone(std::string_view name) {
  absl::TimeZone zone;
  // The order matters: the name is checked first, and a rejected one never reaches the loader.
  if (!IsZoneName(name) || !LoadTimeZoneOrBuiltin(name, &zone)) return std::nullopt;
  return zone;
}

std::expected<WantedMinute, std::string> ParseBackupTimestamp(std::string_view text) {
  std::vector<std::string_view> fields = Split(text, ' ');
  if (fields.size() < 3) {
    return std::unexpected(
        absl::StrCat("Invalid backup_timestamp \"", Sv(text), "\": ", ExpectedForm()));
  }
  std::optional<absl::TimeZone> zone = LoadZone(fields[2]);
  if (!zone) {
    if (std::string problem = FormProblem(fields); !problem.empty()) {
      return std::unexpected(absl::StrCat("Invalid backup_timestamp \"", Sv(text), "\": it ",
                                          problem, "; ", ExpectedForm()));
    }
    return std::unexpected(
        absl::StrCat("Unknown time zone \"", Sv(fields[2]), "\" in backup_timestamp \"", Sv(text),
                     "\": ", ExpectedForm(), " and a zone of the IANA time-zone database"));
  }
  // The key is not checked. "2020-3-5 7:30 UTC" parses well, but its key "2020-3-5 7:30" equals no
  // text that MinuteKey writes.
  return WantedMinute{absl::StrCat(Sv(fields[0]), " ", Sv(fields[1])), *zone};
}

std::string MinuteKey(int64_t usecs, const absl::TimeZone& zone) {
  // So -1 becomes second 0 and reads 1970-01-01 00:00, while -1000000 becomes -1 and reads
  // 1969-12-31 23:59.
  const int64_t seconds = usecs / 1000000;  // C++ division truncates toward zero
  const absl::CivilMinute m = absl::ToCivilMinute(absl::FromUnixSeconds(seconds), zone);
  return absl::StrFormat("%04d-%02d-%02d %02d:%02d", m.year(), m.month(), m.day(), m.hour(),
                         m.minute());
}

std::string BackupTimestampOf(int64_t usecs, const absl::TimeZone& zone,
                              std::string_view zone_name) {
  return absl::StrCat(MinuteKey(usecs, zone), " ", Sv(zone_name));
}

std::optional<TimestampProblem> BackupTimestampProblem(std::string_view text) {
  std::vector<std::string_view> fields = Split(text, ' ');
  const std::string quoted = absl::StrCat("\"", Sv(text), "\"");
  if (fields.size() < 3) return Unreadable(absl::StrCat(quoted, " names no time zone."));
  std::optional<absl::TimeZone> zone = LoadZone(fields[2]);
  if (!zone) {
    if (std::string problem = FormProblem(fields); !problem.empty())
      return Unreadable(absl::StrCat(quoted, " ", problem, "."));
    return Unreadable(absl::StrCat(
        "\"", Sv(fields[2]),
        "\" is not a zone of the IANA time-zone database (such as Europe/Berlin or UTC)."));
  }
  const std::string_view date = fields[0], time = fields[1];
  // Asked before the shape check, which would also refuse "07:30pm" but explain it as missing
  // leading zeros. The check for seconds stands here for the same reason.
  if (EndsWithMeridiem(time)) {
    return NeverMatches(
        absl::StrCat(quoted, " uses a 12-hour clock: the time of day runs from 00:00 to 23:59."));
  }
  if (time.size() > 5 && Shaped(time.substr(0, 6), "DD:DD:")) {
    return NeverMatches(absl::StrCat(quoted, " gives seconds: backups are matched to the minute."));
  }
  if (!Shaped(date, "DDDD-DD-DD") || !Shaped(time, "DD:DD")) {
    return NeverMatches(
        absl::StrCat(quoted, " does not give the date and time with leading zeros."));
  }
  // The fixed offsets rely on the shapes checked above: the month starts at 5 and the day at 8,
  // behind the dashes.
  const int year = Number(date.substr(0, 4)), month = Number(date.substr(5, 2)),
            day = Number(date.substr(8, 2));
  const int hour = Number(time.substr(0, 2)), minute = Number(time.substr(3, 2));
  // CivilMinute normalizes what is out of range: 2020-02-30 becomes 2020-03-01, and 24:00 becomes
  // 00:00 of the next day. A field that comes back changed therefore shows a date or time that
  // does not exist. The year needs no comparison, since a carry into it changes the month as well.
  const absl::CivilMinute civil(year, month, day, hour, minute);
  if (civil.month() != month || civil.day() != day || civil.hour() != hour ||
      civil.minute() != minute) {
    return NeverMatches(absl::StrCat(quoted, " is not a date and 24-hour time that exists."));
  }
  // Only skipped times are refused. A repeated one, such as 02:30 in Berlin on 2020-10-25, matches
  // backups from both passes of the clock.
  if (zone->At(absl::CivilSecond(civil)).kind == absl::TimeZone::TimeInfo::SKIPPED) {
    return NeverMatches(absl::StrCat(Sv(date), " ", Sv(time), " does not exist in ", Sv(fields[2]),
                                     ": the clocks skip it."));
  }
  // Comes last, so that it is reported only for a text whose first three fields would work by
  // themselves.
  if (fields.size() > 3) {
    // Read as the first three fields: it works, but not as written.
    return TimestampProblem{
        "backup_timestamp goes on after its time zone",
        absl::StrCat(quoted,
                     " has more than the three fields date, time and zone (one space "
                     "each): the restore reads \"",
                     Sv(date), " ", Sv(time), " ", Sv(fields[2]),
                     "\" and ignores the rest. Remove it; ", ExpectedForm(), ".")};
  }
  return std::nullopt;
}

}  // namespace trelvane
