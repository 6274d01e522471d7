/*
 * Implements the LDAP provider controller by expanding its operation list into methods that send
 * their calls through CallRaw.
 */
#include "ldapprovider/ldapprovider.h"

#include <utility>

namespace ldapprovider {

struct LDAPPROVIDER_IMPL final : LDAPPROVIDER {
  explicit LDAPPROVIDER_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "ldapprovider/operations.def"
#undef TRELVANE_OPERATION

  // Shared, not copied: a change made through another holder is seen by later calls.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<LDAPPROVIDER> NewLDAPPROVIDER(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<LDAPPROVIDER_IMPL>(std::move(config));
}

}  // namespace ldapprovider
