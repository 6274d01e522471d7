/*
 * Implements the TENANTS interface over a shared configuration and hands it out through a factory.
 */
#include "tenants/tenants.h"

#include <utility>

namespace tenants {

struct TENANTS_IMPL final : TENANTS {
  explicit TENANTS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "tenants/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<TENANTS> NewTENANTS(std::shared_ptr<configuration::CONFIGURATION> config) {
  // Moving the pointer hands over the caller's reference without another count update.
  return std::make_shared<TENANTS_IMPL>(std::move(config));
}

}  // namespace tenants
