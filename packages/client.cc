/*
 * Implements the software package controller, generating from its operation list the overrides
 * that the interface declares pure virtual.
 */
#include "packages/packages.h"

#include <utility>

namespace packages {

struct PACKAGES_IMPL final : PACKAGES {
  explicit PACKAGES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "packages/operations.def"
#undef TRELVANE_OPERATION

  // Must be non-null before an operation runs, since each one dereferences it.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PACKAGES> NewPACKAGES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PACKAGES_IMPL>(std::move(config));
}

}  // namespace packages
