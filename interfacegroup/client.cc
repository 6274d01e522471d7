/*
 * Implements the network interface group controller, with one CallRaw-backed override for each
 * line of its operation list.
 */
#include "interfacegroup/interfacegroup.h"

#include <utility>

namespace interfacegroup {

struct INTERFACEGROUP_IMPL final : INTERFACEGROUP {
  explicit INTERFACEGROUP_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Expands the same list as the interface, so each pure virtual method gets its override.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "interfacegroup/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<INTERFACEGROUP> NewINTERFACEGROUP(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<INTERFACEGROUP_IMPL>(std::move(config));
}

}  // namespace interfacegroup
