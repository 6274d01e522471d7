// Checks of a resource configuration at validation time, before any plan:
// they look only at values the configuration already knows and never talk to
// the cluster.
#ifndef TRELVANE_TRELVANE_VALIDATE_H_
#define TRELVANE_TRELVANE_VALIDATE_H_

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

}  // namespace trelvane

#endif  // TRELVANE_TRELVANE_VALIDATE_H_
