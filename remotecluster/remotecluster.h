// Controller of remote clusters and replication.
#ifndef TRELVANE_REMOTECLUSTER_REMOTECLUSTER_H_
#define TRELVANE_REMOTECLUSTER_REMOTECLUSTER_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace remotecluster {

class REMOTECLUSTER {
 public:
  virtual ~REMOTECLUSTER() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "remotecluster/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<REMOTECLUSTER> NewREMOTECLUSTER(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace remotecluster

#endif  // TRELVANE_REMOTECLUSTER_REMOTECLUSTER_H_
