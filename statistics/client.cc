/*
 * Implements the STATISTICS interface over a shared configuration and hands it out through a
 * factory.
 */
#include "statistics/statistics.h"

#include <utility>

namespace statistics {

struct STATISTICS_IMPL final : STATISTICS {
  explicit STATISTICS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "statistics/operations.def"
#undef TRELVANE_OPERATION

  // Shared ownership keeps the configuration alive for as long as this controller exists.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<STATISTICS> NewSTATISTICS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<STATISTICS_IMPL>(std::move(config));
}

}  // namespace statistics
