// Diagnostics as the framework's core produces them; the protocol edge turns
// them into wire diagnostics.
#ifndef TRELVANE_TFPLUGIN_DIAGNOSTICS_H_
#define TRELVANE_TFPLUGIN_DIAGNOSTICS_H_

#include <string>
#include <vector>

namespace tfplugin {

struct Diagnostic {
  enum class Severity { kError, kWarning };
  Severity severity = Severity::kError;
  std::string summary;
  std::string detail;
  // Top-level attribute the diagnostic points at; empty for none.
  std::string attribute;
};
using Diagnostics = std::vector<Diagnostic>;

inline Diagnostic Error(std::string summary, std::string detail = "") {
  return Diagnostic{Diagnostic::Severity::kError, std::move(summary), std::move(detail), ""};
}

inline Diagnostic Warning(std::string summary, std::string detail = "", std::string attribute = "") {
  return Diagnostic{Diagnostic::Severity::kWarning, std::move(summary), std::move(detail), std::move(attribute)};
}

inline bool HasError(const Diagnostics& diags) {
  for (const auto& d : diags) {
    if (d.severity == Diagnostic::Severity::kError) return true;
  }
  return false;
}

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_DIAGNOSTICS_H_
