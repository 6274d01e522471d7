/*
 * Implements the STATICROUTE interface over a shared configuration and hands it out through a
 * factory.
 */
#include "staticroute/staticroute.h"

#include <utility>

namespace staticroute {

struct STATICROUTE_IMPL final : STATICROUTE {
  explicit STATICROUTE_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Expands the list the header declares from, which keeps declarations and definitions in step.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "staticroute/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<STATICROUTE> NewSTATICROUTE(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<STATICROUTE_IMPL>(std::move(config));
}

}  // namespace staticroute
