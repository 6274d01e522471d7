/*
 * Supplies the factory for the protection jobs controller, whose implementation adds no operations
 * and just holds its share of the configuration.
 */
#include "protectionjobs/protectionjobs.h"

#include <utility>

namespace protectionjobs {

struct PROTECTIONJOBS_IMPL final : PROTECTIONJOBS {
  explicit PROTECTIONJOBS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONJOBS> NewPROTECTIONJOBS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONJOBS_IMPL>(std::move(config));
}

}  // namespace protectionjobs
