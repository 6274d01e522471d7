/*
 * Builds the VLAN controller and hands it out as its abstract base.
 */
#include "vlan/vlan.h"

#include <utility>

namespace vlan {

struct VLAN_IMPL final : VLAN {
  explicit VLAN_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// The macro must be set before the include, which expands it once per listed operation.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "vlan/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<VLAN> NewVLAN(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<VLAN_IMPL>(std::move(config));
}

}  // namespace vlan
