/*
 * Adds warnings to the caller's list for settings that are accepted but will not do what their
 * writer probably expects. Each check first reads the attribute from the configuration and returns
 * silently if it is null or not yet known, since nothing can be said about it then. The checks
 * share no state and report only through diags, so they can run in any order.
 */
#include "trelvane/validate.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tfplugin/str.h"

namespace trelvane {

// The null, known and type checks come first, so AsString is called only on an actual string.
std::optional<std::string> KnownString(const tfplugin::Value& config, std::string_view attribute) {
  tfplugin::Value v = config.GetAttr(attribute);
  if (v.IsNull() || !v.IsKnown() || v.type().kind() != tfplugin::Type::Kind::kString)
    return std::nullopt;
  return v.AsString();
}

// The comparison is exact: with "kFoo" accepted, "kfoo" draws the warning. The text lists the
// accepted values but does not repeat the one given.
void WarnUnlessOneOf(const tfplugin::Value& config, std::string_view attribute,
                     std::initializer_list<std::string_view> accepted, std::string_view outcome,
                     tfplugin::Diagnostics& diags) {
  std::optional<std::string> text = KnownString(config, attribute);
  if (!text) return;
  for (std::string_view a : accepted) {
    if (*text == a) return;
  }
  std::string quoted = absl::StrJoin(accepted, ", ", [](std::string* out, std::string_view a) {
    absl::StrAppend(out, "\"", tfplugin::Sv(a), "\"");
  });
  diags.push_back(tfplugin::Warning(
      absl::StrCat("Unrecognised ", tfplugin::Sv(attribute)),
      absl::StrCat("The value given is none of ", quoted,
                   " (compared exactly, letter case included): ", tfplugin::Sv(outcome), "."),
      std::string(attribute)));
}

void WarnNegativeTimeout(const tfplugin::Value& config, std::string_view attribute,
                         std::string_view wait, tfplugin::Diagnostics& diags) {
  tfplugin::Value v = config.GetAttr(attribute);
  if (v.IsNull() || !v.IsKnown() || v.type().kind() != tfplugin::Type::Kind::kNumber) return;
  // Fractions and numbers beyond the 64-bit range are refused as errors.
  const tfplugin::Number n = v.AsNumber();
  // IsInt64 is tested first because int64() is meaningful only for a number that fits. Zero passes
  // without a warning, so -1 is the nearest value that draws one.
  if (!n.IsInt64() || n.int64() >= 0) return;
  diags.push_back(tfplugin::Warning(
      absl::StrCat("Negative ", tfplugin::Sv(attribute)),
      absl::StrCat(tfplugin::Sv(attribute),
                   " is the time to wait in minutes, and a negative one leaves none: the "
                   "resource does not wait ",
                   tfplugin::Sv(wait),
                   " at all. The apply ends as soon as the request is sent, and whatever the "
                   "cluster does then (the work may yet fail) goes unseen. Leave ",
                   tfplugin::Sv(attribute),
                   " out to wait up to 120 minutes, or give the minutes "
                   "to wait (0 does not wait either)."),
      std::string(attribute)));
}

void WarnIgnoredWhileOff(const tfplugin::Value& config, const SwitchedSetting& s,
                         tfplugin::Diagnostics& diags) {
  const tfplugin::Value value = config.GetAttr(s.setting);
  const tfplugin::Value toggle = config.GetAttr(s.toggle);
  // Stays silent while any part of the value, or the toggle, is still unknown, because the outcome
  // could change once it is resolved. A toggle that is on means the setting is in use.
  if (value.IsNull() || !value.IsWhollyKnown() || !toggle.IsKnown() || toggle.AsBool()) return;
  // A value equal to the one written back converges: nothing to say.
  if (value == s.written) return;
  const std::string_view setting = s.setting, on = s.toggle;
  // For a sensitive setting the warning is attached to the toggle's attribute instead of the
  // setting's own, and the text names the setting without showing its configured value.
  diags.push_back(tfplugin::Warning(
      absl::StrCat(tfplugin::Sv(setting), " has no effect"),
      absl::StrCat(tfplugin::Sv(on), " is false (or left out), so the resource does not send ",
                   tfplugin::Sv(setting), " to the cluster, and every update writes ",
                   tfplugin::Sv(s.written_text),
                   " into it: after the first update every plan "
                   "proposes to change it back. To converge, leave ",
                   tfplugin::Sv(setting), " out, or set ", tfplugin::Sv(on), " = true."),
      std::string(s.sensitive ? on : setting)));
}

}  // namespace trelvane
