/*
 * Creates the controller for protection runs, an object that so far carries only its share of the
 * configuration behind the interface.
 */
#include "protectionruns/protectionruns.h"

#include <utility>

namespace protectionruns {

struct PROTECTIONRUNS_IMPL final : PROTECTIONRUNS {
  explicit PROTECTIONRUNS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONRUNS> NewPROTECTIONRUNS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONRUNS_IMPL>(std::move(config));
}

}  // namespace protectionruns
