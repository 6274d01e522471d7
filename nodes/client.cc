/*
 * Implements the cluster node controller; each operation in its list becomes a method calling
 * CallRaw with the held configuration.
 */
#include "nodes/nodes.h"

#include <utility>

namespace nodes {

struct NODES_IMPL final : NODES {
  explicit NODES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "nodes/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<NODES> NewNODES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<NODES_IMPL>(std::move(config));
}

}  // namespace nodes
