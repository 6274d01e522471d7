// Diagnostics as the framework's core produces them; the protocol edge turns
// them into wire diagnostics.
#ifndef TRELVANE_TFPLUGIN_DIAGNOSTICS_H_
#define TRELVANE_TFPLUGIN_DIAGNOSTICS_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <variant>
#include <vector>

namespace tfplugin {

// Where in a configuration a diagnostic points, root first: attribute or
// block names, map keys and list indexes. An element of a set cannot be
// addressed (the host has no step for it); a path into a set ends at the set
// attribute. A plain name converts to the one-step path of that top-level
// attribute, so `Diagnostic{..., "name"}` keeps pointing at `name`.
class AttributePath {
 public:
  struct Key {
    std::string key;
    bool operator==(const Key&) const = default;
  };
  // An attribute or block name, a map key, or a list index.
  using Step = std::variant<std::string, Key, int64_t>;

  // No path: the diagnostic concerns the whole resource or provider block.
  AttributePath() = default;
  // The top-level attribute `name`; empty for no path.
  AttributePath(std::string name);  // NOLINT: implicit on purpose, see above
  AttributePath(const char* name) : AttributePath(std::string(name)) {}  // NOLINT

  // This path extended by one step.
  AttributePath Attr(std::string name) const;
  AttributePath MapKey(std::string key) const;
  AttributePath Index(int64_t index) const;

  bool empty() const { return steps_.empty(); }
  const std::vector<Step>& steps() const { return steps_; }

  // The path as a configuration would write it: `rule[0].port`,
  // `labels["env"]`; "" for no path.
  std::string ToString() const;

  bool operator==(const AttributePath&) const = default;

 private:
  std::vector<Step> steps_;
};

// For test failure messages.
void PrintTo(const AttributePath& path, std::ostream* os);

struct Diagnostic {
  enum class Severity { kError, kWarning };
  Severity severity = Severity::kError;
  std::string summary;
  std::string detail;
  // The attribute the diagnostic points at; empty for none.
  AttributePath attribute;

  bool operator==(const Diagnostic&) const = default;
};
using Diagnostics = std::vector<Diagnostic>;

inline Diagnostic Error(std::string summary, std::string detail = "",
                        AttributePath attribute = {}) {
  return Diagnostic{Diagnostic::Severity::kError, std::move(summary), std::move(detail),
                    std::move(attribute)};
}

inline Diagnostic Warning(std::string summary, std::string detail = "",
                          AttributePath attribute = {}) {
  return Diagnostic{Diagnostic::Severity::kWarning, std::move(summary), std::move(detail),
                    std::move(attribute)};
}

inline bool HasError(const Diagnostics& diags) {
  for (const auto& d : diags) {
    if (d.severity == Diagnostic::Severity::kError) return true;
  }
  return false;
}

}  // namespace tfplugin

#endif  // TRELVANE_TFPLUGIN_DIAGNOSTICS_H_
