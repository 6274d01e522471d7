// Controller of restore tasks.
#ifndef TRELVANE_RESTORETASKS_RESTORETASKS_H_
#define TRELVANE_RESTORETASKS_RESTORETASKS_H_

#include <memory>

#include "configuration/configuration.h"

namespace restoretasks {

class RESTORETASKS {
 public:
  virtual ~RESTORETASKS() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<RESTORETASKS> NewRESTORETASKS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace restoretasks

#endif  // TRELVANE_RESTORETASKS_RESTORETASKS_H_
