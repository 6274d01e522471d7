// Controller of the nodes of the cluster.
#ifndef TRELVANE_NODES_NODES_H_
#define TRELVANE_NODES_NODES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace nodes {

class NODES {
 public:
  virtual ~NODES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "nodes/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<NODES> NewNODES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace nodes

#endif  // TRELVANE_NODES_NODES_H_
