/*
 * Builds the vaults controller behind its abstract interface.
 */
#include "vaults/vaults.h"

#include <utility>

namespace vaults {

struct VAULTS_IMPL final : VAULTS {
  explicit VAULTS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// The list that declares the operations in VAULTS is expanded again here to define them, so both
// stay in step.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "vaults/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<VAULTS> NewVAULTS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<VAULTS_IMPL>(std::move(config));
}

}  // namespace vaults
