/*
 * Builds the controller: a struct that holds the shared configuration, handed out by the factory
 * as a pointer to the interface.
 */
#include "clusterpartitions/clusterpartitions.h"

#include <utility>

namespace clusterpartitions {

struct CLUSTERPARTITIONS_IMPL final : CLUSTERPARTITIONS {
  explicit CLUSTERPARTITIONS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// The header includes the same list to declare these operations, so both follow one list.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "clusterpartitions/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<CLUSTERPARTITIONS> NewCLUSTERPARTITIONS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<CLUSTERPARTITIONS_IMPL>(std::move(config));
}

}  // namespace clusterpartitions
