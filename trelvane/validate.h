// Checks of a resource configuration: they look only at values the
// configuration already knows and never talk to the cluster. They run each
// time the host validates the configuration, which it does again as the
// values become known, and once more at apply for a host that does not show
// those later validations (tfplugin::Validator), so a value that arrives
// late through a variable or another resource is checked once it is known.
#ifndef TRELVANE_TRELVANE_VALIDATE_H_
#define TRELVANE_TRELVANE_VALIDATE_H_

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tfplugin/diagnostics.h"
#include "tfplugin/value.h"

namespace trelvane {

// The configured text of a string attribute, when it is known and not null.
std::optional<std::string> KnownString(const tfplugin::Value& config, std::string_view attribute);

// Adds a warning on `attribute` when its configured text is known and is
// none of `accepted` (compared exactly, letter case included). `outcome`
// completes the detail, saying what the resource does with such a text
// ("the request carries no vmwareType member, so the cluster decides").
void WarnUnlessOneOf(const tfplugin::Value& config, std::string_view attribute,
                     std::initializer_list<std::string_view> accepted, std::string_view outcome,
                     tfplugin::Diagnostics& diags);

// Adds a warning on `attribute`, a time to wait in minutes, when its
// configured value is known and below 0: the resource then does not wait
// `wait` ("for the run to finish or to stop") at all.
void WarnNegativeTimeout(const tfplugin::Value& config, std::string_view attribute,
                         std::string_view wait, tfplugin::Diagnostics& diags);

// Adds a warning on `attribute`, a number of minutes, when its configured
// value is known and below 0, which the cluster refuses: the request that
// carries it (`request`: "the job's create or update") fails there.
// `meaning` says what the minutes are ("a run of a full backup is expected
// to take"), `default_minutes` what leaving it out gives.
void WarnNegativeMinutes(const tfplugin::Value& config, std::string_view attribute,
                         std::string_view meaning, std::string_view request,
                         int64_t default_minutes, tfplugin::Diagnostics& diags);

// Adds a warning on `attribute`, a string, when its configured text is known
// and is not a dotted IPv4 subnet mask (255.255.255.0: ones, then zeros).
void WarnUnlessSubnetMask(const tfplugin::Value& config, std::string_view attribute,
                          tfplugin::Diagnostics& diags);

// Adds a warning on `attribute` (a string, a set of strings, or a set of
// blocks whose string members `members` are read) when a known text in it is
// not an IPv4 address: the warning names each such text and why (a port, an
// IPv6 address, a name), since the cluster's network is IPv4 and the create
// request carries the texts as written. `what` names the addresses ("the
// nodes' addresses").
void WarnUnlessIpv4(const tfplugin::Value& config, std::string_view attribute,
                    std::string_view what, tfplugin::Diagnostics& diags,
                    std::initializer_list<std::string_view> members = {});

// Adds a warning on `version` when it is given (known) while the write-only
// attribute `write_only` whose changes it announces is left out: the number
// then sends nothing.
void WarnVersionWithoutWriteOnly(const tfplugin::Value& config, std::string_view version,
                                 std::string_view write_only, tfplugin::Diagnostics& diags);

// A setting that a resource reads only while a boolean switch is on, and
// into which its update writes a fixed value while the switch is off.
struct SwitchedSetting {
  std::string_view setting;  // "number_of_streams"
  std::string_view toggle;   // "cap_streams_per_datastore", false by default
  tfplugin::Value written;   // what the update writes: 1
  std::string_view written_text;
  // The setting's value is a secret: the warning points at the switch, so
  // that the host's excerpt of the configuration does not show the setting.
  bool sensitive = false;
};

// Adds a warning when `s.setting` is given while `s.toggle` is known to be
// off (false, or left out) and differs from what the update writes: the
// setting has no effect, and every update writes the fixed value back, so
// that each plan afterwards proposes to change it again. The warning names
// the setting and the two ways to converge, never its value.
void WarnIgnoredWhileOff(const tfplugin::Value& config, const SwitchedSetting& s,
                         tfplugin::Diagnostics& diags);

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_VALIDATE_H_
