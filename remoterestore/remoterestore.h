// Controller of restores from remote vaults.
#ifndef TRELVANE_REMOTERESTORE_REMOTERESTORE_H_
#define TRELVANE_REMOTERESTORE_REMOTERESTORE_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace remoterestore {

class REMOTERESTORE {
 public:
  virtual ~REMOTERESTORE() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "remoterestore/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<REMOTERESTORE> NewREMOTERESTORE(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace remoterestore

#endif  // TRELVANE_REMOTERESTORE_REMOTERESTORE_H_
