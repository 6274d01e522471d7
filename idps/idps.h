// Controller of identity providers.
#ifndef TRELVANE_IDPS_IDPS_H_
#define TRELVANE_IDPS_IDPS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace idps {

class IDPS {
 public:
  virtual ~IDPS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "idps/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<IDPS> NewIDPS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace idps

#endif  // TRELVANE_IDPS_IDPS_H_
