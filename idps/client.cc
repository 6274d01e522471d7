/*
 * Builds the identity provider controller, whose methods come from expanding the operation list
 * over a held configuration.
 */
#include "idps/idps.h"

#include <utility>

namespace idps {

struct IDPS_IMPL final : IDPS {
  explicit IDPS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "idps/operations.def"
#undef TRELVANE_OPERATION

  // Dereferenced by every expanded method, so it must not be null.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<IDPS> NewIDPS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<IDPS_IMPL>(std::move(config));
}

}  // namespace idps
