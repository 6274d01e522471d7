/*
 * Creates restore tasks controllers, each a plain holder of the shared configuration that callers
 * reach through the interface's virtual destructor.
 */
#include "restoretasks/restoretasks.h"

#include <utility>

namespace restoretasks {

struct RESTORETASKS_IMPL final : RESTORETASKS {
  explicit RESTORETASKS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<RESTORETASKS> NewRESTORETASKS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<RESTORETASKS_IMPL>(std::move(config));
}

}  // namespace restoretasks
