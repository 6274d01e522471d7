/*
 * Ties the roles interface to its implementation, which the factory creates around the shared
 * configuration.
 */
#include "roles/roles.h"

#include <utility>

namespace roles {

struct ROLES_IMPL final : ROLES {
  explicit ROLES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Expands inside the struct, so the definitions are members.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "roles/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ROLES> NewROLES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<ROLES_IMPL>(std::move(config));
}

}  // namespace roles
