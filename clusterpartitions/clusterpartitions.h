// Controller of cluster partitions.
#ifndef TRELVANE_CLUSTERPARTITIONS_CLUSTERPARTITIONS_H_
#define TRELVANE_CLUSTERPARTITIONS_CLUSTERPARTITIONS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace clusterpartitions {

class CLUSTERPARTITIONS {
 public:
  virtual ~CLUSTERPARTITIONS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "clusterpartitions/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<CLUSTERPARTITIONS> NewCLUSTERPARTITIONS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace clusterpartitions

#endif  // TRELVANE_CLUSTERPARTITIONS_CLUSTERPARTITIONS_H_
