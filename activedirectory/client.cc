/*
 * Implements the controller by expanding the interface's operation list again, with the defining
 * macro, in a struct that holds the configuration.
 */
#include "activedirectory/activedirectory.h"

#include <utility>

namespace activedirectory {

struct ACTIVEDIRECTORY_IMPL final : ACTIVEDIRECTORY {
  explicit ACTIVEDIRECTORY_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "activedirectory/operations.def"
#undef TRELVANE_OPERATION

  // Shared ownership keeps the configuration alive as long as the controller.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ACTIVEDIRECTORY> NewACTIVEDIRECTORY(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<ACTIVEDIRECTORY_IMPL>(std::move(config));
}

}  // namespace activedirectory
