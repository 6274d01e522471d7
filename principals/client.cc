/*
 * Builds the principals controller: the factory passes the shared configuration to a concrete
 * struct and returns it as the interface.
 */
#include "principals/principals.h"

#include <utility>

namespace principals {

struct PRINCIPALS_IMPL final : PRINCIPALS {
  explicit PRINCIPALS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Reads the same operations.def as the header, so declarations and definitions come from one list.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "principals/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PRINCIPALS> NewPRINCIPALS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PRINCIPALS_IMPL>(std::move(config));
}

}  // namespace principals
