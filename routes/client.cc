/*
 * Implements the routes controller from its operation list and creates it through the factory.
 */
#include "routes/routes.h"

#include <utility>

namespace routes {

struct ROUTES_IMPL final : ROUTES {
  explicit ROUTES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "routes/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ROUTES> NewROUTES(std::shared_ptr<configuration::CONFIGURATION> config) {
  // The pointer to the struct converts to the interface, and both share one reference count.
  return std::make_shared<ROUTES_IMPL>(std::move(config));
}

}  // namespace routes
