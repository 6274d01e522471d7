/*
 * Checks configured values and appends a warning to the caller's diagnostics for each setting that
 * the cluster would refuse or that would have no effect. Each check follows the same path: read
 * the attribute from the configuration, return quietly when it is null, unknown or of another
 * kind, test it, then build the text and push one warning tied to an attribute name. The checks
 * keep no state between calls, so they can run in any order and again as values become known.
 * Address and mask checks share one strict dotted-quad parser.
 */
#include "trelvane/validate.h"

#include <array>
#include <cstdint>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tfplugin/str.h"

namespace trelvane {

// Null, unknown and non-string values all give nullopt, so a caller cannot tell them apart and
// simply stays silent. The tests come before AsString so that it is reached only with a real
// string. An empty string is a known text and is returned as such.
std::optional<std::string> KnownString(const tfplugin::Value& config, std::string_view attribute) {
  tfplugin::Value v = config.GetAttr(attribute);
  if (v.IsNull() || !v.IsKnown() || v.type().kind() != tfplugin::Type::Kind::kString)
    return std::nullopt;
  return v.AsString();
}

void WarnUnlessOneOf(const tfplugin::Value& config, std::string_view attribute,
                     std::initializer_list<std::string_view> accepted, std::string_view outcome,
                     tfplugin::Diagnostics& diags) {
  std::optional<std::string> text = KnownString(config, attribute);
  if (!text) return;
  // The first exact match ends the check without a warning. An empty configured text gets no
  // special treatment: it is warned about unless the list holds "".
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

namespace {

// Whether the configured value of the number attribute `attribute` is known
// and a negative whole number. Fractions and numbers beyond the 64-bit range
// are refused as errors.
bool KnownNegative(const tfplugin::Value& config, std::string_view attribute) {
  const tfplugin::Value v = config.GetAttr(attribute);
  if (v.IsNull() || !v.IsKnown() || v.type().kind() != tfplugin::Type::Kind::kNumber) return false;
  const tfplugin::Number n = v.AsNumber();
  // IsInt64 has to come first, since int64() is read only for a number that fits. So -5 gives
  // true, while 0 and -1.5 give false.
  return n.IsInt64() && n.int64() < 0;
}

}  // namespace

void WarnNegativeTimeout(const tfplugin::Value& config, std::string_view attribute,
                         std::string_view wait, tfplugin::Diagnostics& diags) {
  // A timeout of 0 passes without a warning although it does not wait either; the text below
  // mentions that case.
  if (!KnownNegative(config, attribute)) return;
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

void WarnNegativeMinutes(const tfplugin::Value& config, std::string_view attribute,
                         std::string_view meaning, std::string_view request,
                         int64_t default_minutes, tfplugin::Diagnostics& diags) {
  if (!KnownNegative(config, attribute)) return;
  const std::string_view a = attribute;
  diags.push_back(tfplugin::Warning(
      absl::StrCat("Negative ", tfplugin::Sv(a)),
      absl::StrCat(tfplugin::Sv(a), " is the number of minutes ", tfplugin::Sv(meaning),
                   ", and the cluster refuses a negative one: ", tfplugin::Sv(request),
                   " fails there. Give 0 or more minutes, or leave ", tfplugin::Sv(a), " out (",
                   default_minutes, ")."),
      std::string(attribute)));
}

namespace {

// The four parts of a dotted IPv4 address, or nullopt.
std::optional<std::array<int, 4>> DottedQuad(std::string_view text) {
  // Reads the text from left to right, with i as the position shared by all four parts. Parts are
  // decimal, leading zeros included, so "010" reads as 10.
  std::array<int, 4> parts{};
  size_t i = 0;
  for (int& part : parts) {
    const size_t start = i;
    int n = 0;
    // At most three digits are taken, so n stays at or below 999 and cannot overflow. A fourth
    // digit is left unread and fails the test for a dot or for the end of the text.
    while (i < text.size() && i - start < 3 && text[i] >= '0' && text[i] <= '9')
      n = n * 10 + (text[i++] - '0');
    // No digit at all, as in the second part of "1..2.3", or a value such as 256 refuses the whole
    // text.
    if (i == start || n > 255) return std::nullopt;
    part = n;
    // A dot must follow each part but the last, which is recognised by its address in the array;
    // this is why the loop variable has to be a reference.
    if (&part != &parts.back()) {
      if (i >= text.size() || text[i] != '.') return std::nullopt;
      ++i;
    }
  }
  // Anything left after the fourth part, such as a port, a space or a fifth part, refuses the
  // text.
  if (i != text.size()) return std::nullopt;
  return parts;
}

// Why `text` is not an IPv4 address, or "" when it is one.
std::string NotIpv4(std::string_view text) {
  if (DottedQuad(text)) return "";
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos && text.find(':') == colon &&
      DottedQuad(text.substr(0, colon)))
    return "names a port";
  if (text.find(':') != std::string_view::npos) return "is an IPv6 address or none at all";
  if (text.empty()) return "is empty";
  return "is not an IPv4 address";
}

void AddString(const tfplugin::Value& v, std::vector<std::string>& out) {
  if (!v.IsNull() && v.IsKnown() && v.type().kind() == tfplugin::Type::Kind::kString)
    out.push_back(v.AsString());
}

}  // namespace

void WarnUnlessSubnetMask(const tfplugin::Value& config, std::string_view attribute,
                          tfplugin::Diagnostics& diags) {
  std::optional<std::string> text = KnownString(config, attribute);
  if (!text) return;
  if (std::optional<std::array<int, 4>> quad = DottedQuad(*text)) {
    // The casts to unsigned come before the shifts, because a part of 128 or more shifted by 24
    // would not fit a signed int.
    const uint32_t bits =
        (static_cast<uint32_t>((*quad)[0]) << 24) | (static_cast<uint32_t>((*quad)[1]) << 16) |
        (static_cast<uint32_t>((*quad)[2]) << 8) | static_cast<uint32_t>((*quad)[3]);
    // Ones, then zeros: inverted, the zeros are a run of low ones.
    const uint32_t inverted = ~bits;
    if ((inverted & (inverted + 1)) == 0) return;
  }
  const std::string_view a = attribute;
  diags.push_back(tfplugin::Warning(
      absl::StrCat(tfplugin::Sv(a), " is not a subnet mask"),
      absl::StrCat("\"", *text,
                   "\" is not a dotted IPv4 subnet mask (ones, then zeros, such as "
                   "255.255.255.0). The create request carries it as written, and the cluster "
                   "cannot set up its network with it, so creating the cluster fails there."),
      std::string(attribute)));
}

void WarnUnlessIpv4(const tfplugin::Value& config, std::string_view attribute,
                    std::string_view what, tfplugin::Diagnostics& diags,
                    std::initializer_list<std::string_view> members) {
  const tfplugin::Value v = config.GetAttr(attribute);
  // A known collection may still hold unknown elements, so each element is tested again below.
  if (v.IsNull() || !v.IsKnown()) return;
  std::vector<std::string> texts;
  if (v.type().kind() == tfplugin::Type::Kind::kString) {
    AddString(v, texts);
  } else if (v.type().IsCollection()) {
    for (const tfplugin::Value& e : v.AsList()) {
      // Without member names the elements themselves are the texts. With them, only the named
      // members of object elements are read, and a plain string element is skipped.
      if (members.size() == 0) AddString(e, texts);
      if (e.IsNull() || !e.IsKnown() || e.type().kind() != tfplugin::Type::Kind::kObject) continue;
      for (std::string_view m : members) AddString(e.GetAttr(m), texts);
    }
  }
  // All faulty texts are gathered first, so one attribute gives one warning that lists each with
  // its reason.
  std::vector<std::string> wrong;
  for (const std::string& t : texts) {
    std::string why = NotIpv4(t);
    if (!why.empty()) wrong.push_back(absl::StrCat("\"", t, "\" ", why));
  }
  if (wrong.empty()) return;
  const std::string_view a = attribute;
  diags.push_back(tfplugin::Warning(
      absl::StrCat(tfplugin::Sv(a), " needs IPv4 addresses"),
      absl::StrCat(absl::StrJoin(wrong, "; "), ". ", tfplugin::Sv(what),
                   " must be IPv4 addresses alone, such as 10.0.0.1: the cluster's network is "
                   "IPv4, and the create request carries them as written, so creating the "
                   "cluster fails there."),
      std::string(attribute)));
}

void WarnVersionWithoutWriteOnly(const tfplugin::Value& config, std::string_view version,
                                 std::string_view write_only, tfplugin::Diagnostics& diags) {
  const tfplugin::Value v = config.GetAttr(version), wo = config.GetAttr(write_only);
  // A write-only value that is still unknown may yet turn out to be given, so the warning waits
  // until it is known to be null.
  if (v.IsNull() || !v.IsKnown() || !wo.IsKnown() || !wo.IsNull()) return;
  const std::string_view n = version, w = write_only;
  diags.push_back(
      tfplugin::Warning(absl::StrCat(tfplugin::Sv(n), " has no effect"),
                        absl::StrCat(tfplugin::Sv(n), " tells when to send ", tfplugin::Sv(w),
                                     " again, and ", tfplugin::Sv(w), " is left out. Give ",
                                     tfplugin::Sv(w), ", or leave ", tfplugin::Sv(n), " out."),
                        std::string(version)));
}

void WarnIgnoredWhileOff(const tfplugin::Value& config, const SwitchedSetting& s,
                         tfplugin::Diagnostics& diags) {
  const tfplugin::Value value = config.GetAttr(s.setting);
  const tfplugin::Value toggle = config.GetAttr(s.toggle);
  // IsWhollyKnown also covers unknown parts nested in the value, without which the comparison with
  // the written value would mean little. A null toggle is not filtered out here: the left-out case
  // relies on AsBool reading it as false. With the switch off and 1 as the written value, a
  // setting of 4 is warned about and a setting of 1 is not.
  if (value.IsNull() || !value.IsWhollyKnown() || !toggle.IsKnown() || toggle.AsBool()) return;
  // A value equal to the one written back converges: nothing to say.
  if (value == s.written) return;
  const std::string_view setting = s.setting, on = s.toggle;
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
