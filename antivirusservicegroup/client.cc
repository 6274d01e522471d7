/*
 * Supplies the concrete controller behind the factory, built around a shared configuration.
 */
#include "antivirusservicegroup/antivirusservicegroup.h"

#include <utility>

namespace antivirusservicegroup {

struct ANTIVIRUSSERVICEGROUP_IMPL final : ANTIVIRUSSERVICEGROUP {
  explicit ANTIVIRUSSERVICEGROUP_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// The list is included again under another macro, so an operation added to it reaches both the
// interface and this struct.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "antivirusservicegroup/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<ANTIVIRUSSERVICEGROUP> NewANTIVIRUSSERVICEGROUP(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<ANTIVIRUSSERVICEGROUP_IMPL>(std::move(config));
}

}  // namespace antivirusservicegroup
