/*
 * Implements the TENANT interface over a shared configuration and hands it out through a factory.
 */
#include "tenant/tenant.h"

#include <utility>

namespace tenant {

struct TENANT_IMPL final : TENANT {
  explicit TENANT_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Defined just around the include, because the header gives this macro another meaning.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "tenant/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<TENANT> NewTENANT(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<TENANT_IMPL>(std::move(config));
}

}  // namespace tenant
