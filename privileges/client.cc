/*
 * Implements the privileges controller behind its factory, so callers need only the interface in
 * the header.
 */
#include "privileges/privileges.h"

#include <utility>

namespace privileges {

struct PRIVILEGES_IMPL final : PRIVILEGES {
  explicit PRIVILEGES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "privileges/operations.def"
#undef TRELVANE_OPERATION

  // Shared ownership keeps the configuration alive for as long as this controller exists.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PRIVILEGES> NewPRIVILEGES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PRIVILEGES_IMPL>(std::move(config));
}

}  // namespace privileges
