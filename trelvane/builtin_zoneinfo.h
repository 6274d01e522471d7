// The time zone database built into the plug-in, behind the system's.
//
// backup_timestamp names an IANA zone ("Europe/Berlin"). The plug-in reads
// zone files from the root it runs in, as before: TZDIR, else
// /usr/share/zoneinfo, so a system's newer rules win. A root without them (a
// scratch or distroless container, a minimal Alpine image) still knows every
// zone: a name that the root does not have is taken from the copy of
// Debian's tzdata that the binary was built with (trelvane/builtin_zoneinfo_gen.py).
#ifndef TRELVANE_TRELVANE_BUILTIN_ZONEINFO_H_
#define TRELVANE_TRELVANE_BUILTIN_ZONEINFO_H_

#include <cstddef>
#include <string_view>

#include "absl/time/time.h"

namespace trelvane {

// absl::LoadTimeZone, with the built-in database behind the root's.
bool LoadTimeZoneOrBuiltin(std::string_view name, absl::TimeZone* zone);

// The zone file of `name` in the built-in database, or empty.
std::string_view BuiltinZoneFile(std::string_view name);

// The tzdata version the built-in database was made from ("2025b").
std::string_view BuiltinZoneVersion();

namespace builtin_zoneinfo {
// Defined in the generated source.
struct Zone {
  const char* name;
  std::size_t offset;
  std::size_t size;
};
extern const char kVersion[];
extern const unsigned char kBytes[];
extern const Zone kZones[];  // sorted by name
extern const std::size_t kZoneCount;
}  // namespace builtin_zoneinfo

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_BUILTIN_ZONEINFO_H_
