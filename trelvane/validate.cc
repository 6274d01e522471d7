#include "trelvane/validate.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "tfplugin/str.h"

namespace trelvane {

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

}  // namespace trelvane
