/*
 * Defines the remote cluster controller and its factory, with the operations generated from a list
 * instead of written out.
 */
#include "remotecluster/remotecluster.h"

#include <utility>

namespace remotecluster {

struct REMOTECLUSTER_IMPL final : REMOTECLUSTER {
  explicit REMOTECLUSTER_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// An operation added to operations.def reaches the header and this struct together.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "remotecluster/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<REMOTECLUSTER> NewREMOTECLUSTER(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<REMOTECLUSTER_IMPL>(std::move(config));
}

}  // namespace remotecluster
