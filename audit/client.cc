/*
 * Builds the audit controller over the caller's configuration and fills in its operations from the
 * same list as the interface.
 */
#include "audit/audit.h"

#include <utility>

namespace audit {

struct AUDIT_IMPL final : AUDIT {
  explicit AUDIT_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "audit/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<AUDIT> NewAUDIT(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<AUDIT_IMPL>(std::move(config));
}

}  // namespace audit
