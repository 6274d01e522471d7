// Parses fuzzed text as a backup_timestamp and checks that the validation
// warning and the parser agree: a text without a problem (or with words
// after its zone only) parses, and the minute it names is the key of an
// instant in its zone; a text the parser refuses is reported as unreadable.
// The first eight bytes also serve as an instant of any size for the minute
// key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "trelvane/restore_timestamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto wanted = trelvane::ParseBackupTimestamp(text);
  auto problem = trelvane::BackupTimestampProblem(text);
  const bool unreadable = problem && problem->summary == "backup_timestamp cannot be read";
  if (wanted.has_value() == unreadable) std::abort();
  if (!wanted) return 0;

  int64_t usecs = 0;
  std::memcpy(&usecs, data, size < sizeof(usecs) ? size : sizeof(usecs));
  if (trelvane::MinuteKey(usecs, wanted->zone).empty()) std::abort();

  // Words after the zone are ignored: the first three fields still select.
  if (!problem || problem->summary == "backup_timestamp goes on after its time zone") {
    // The key is a minute that exists in the zone: its first instant matches.
    const std::string& key = wanted->key;
    const absl::CivilMinute civil(
        std::atoi(key.substr(0, 4).c_str()), std::atoi(key.substr(5, 2).c_str()),
        std::atoi(key.substr(8, 2).c_str()), std::atoi(key.substr(11, 2).c_str()),
        std::atoi(key.substr(14, 2).c_str()));
    const absl::Time start = wanted->zone.At(absl::CivilSecond(civil)).pre;
    if (!trelvane::StartedIn(*wanted, absl::ToUnixMicros(start))) std::abort();
  }
  return 0;
}
