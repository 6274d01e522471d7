// Controller of static routes.
#ifndef TRELVANE_STATICROUTE_STATICROUTE_H_
#define TRELVANE_STATICROUTE_STATICROUTE_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace staticroute {

class STATICROUTE {
 public:
  virtual ~STATICROUTE() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "staticroute/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<STATICROUTE> NewSTATICROUTE(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace staticroute

#endif  // TRELVANE_STATICROUTE_STATICROUTE_H_
