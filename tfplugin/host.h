// What the provider knows of the host that drives it: the version the host
// names when it configures the provider, and what a host of that version
// shows of the diagnostics a provider returns.
#ifndef TRELVANE_TFPLUGIN_HOST_H_
#define TRELVANE_TFPLUGIN_HOST_H_

#include <compare>
#include <optional>
#include <string_view>

namespace tfplugin {

// The release line of a host: "0.13.7" is 0.13, "1.11.4" and
// "1.12.0-alpha20250312" are 1.11 and 1.12.
struct HostVersion {
  int major = 0;
  int minor = 0;

  // "MAJOR.MINOR" followed by the end, a '.' or a '-'; nullopt for any other
  // text (an empty one included).
  static std::optional<HostVersion> Parse(std::string_view text);

  auto operator<=>(const HostVersion&) const = default;
};

// Whether a host shows the warnings a provider returns when it plans a
// change and when it refreshes an object. Terraform before 0.15 drops them:
// it shows the warnings of its first validation, before the plan, and those
// of the apply, and nothing of what the provider says in between. A host
// whose version is not known is taken to show them.
bool ShowsPlanWarnings(std::optional<HostVersion> host);

// The first host line that keeps write-only values out of plans and states.
inline constexpr HostVersion kWriteOnlyHost{1, 11};

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_HOST_H_
