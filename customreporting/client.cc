/*
 * Provides the factory for the reporting controller, whose implementing struct stays in this
 * source and co-owns the configuration it is given.
 */
#include "customreporting/customreporting.h"

#include <utility>

namespace customreporting {

struct CUSTOMREPORTING_IMPL final : CUSTOMREPORTING {
  explicit CUSTOMREPORTING_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// An entry in the list is expanded twice, here and in the interface.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "customreporting/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<CUSTOMREPORTING> NewCUSTOMREPORTING(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<CUSTOMREPORTING_IMPL>(std::move(config));
}

}  // namespace customreporting
