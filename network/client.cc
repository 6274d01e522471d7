/*
 * Implements the controller of bonds, host entries and interfaces from its operation list.
 */
#include "network/network.h"

#include <utility>

namespace network {

struct NETWORK_IMPL final : NETWORK {
  explicit NETWORK_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Bound only around the include, because each expansion of a list gives the macro another meaning.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "network/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<NETWORK> NewNETWORK(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<NETWORK_IMPL>(std::move(config));
}

}  // namespace network
