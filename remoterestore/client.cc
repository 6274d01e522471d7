/*
 * Defines the remote restore controller, whose listed operations become members of one struct
 * created by the factory.
 */
#include "remoterestore/remoterestore.h"

#include <utility>

namespace remoterestore {

struct REMOTERESTORE_IMPL final : REMOTERESTORE {
  explicit REMOTERESTORE_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "remoterestore/operations.def"
#undef TRELVANE_OPERATION

  // Declared after the operations, yet usable in their bodies, which are compiled against the
  // complete struct.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<REMOTERESTORE> NewREMOTERESTORE(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<REMOTERESTORE_IMPL>(std::move(config));
}

}  // namespace remoterestore
