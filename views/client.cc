/*
 * Builds the views controller, whose operations come from a list shared with the interface.
 */
#include "views/views.h"

#include <utility>

namespace views {

struct VIEWS_IMPL final : VIEWS {
  explicit VIEWS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "views/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

// Callers get only the base type; the configuration is shared, not copied.
std::shared_ptr<VIEWS> NewVIEWS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<VIEWS_IMPL>(std::move(config));
}

}  // namespace views
