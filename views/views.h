// Controller of views, aliases, quotas and locks.
#ifndef TRELVANE_VIEWS_VIEWS_H_
#define TRELVANE_VIEWS_VIEWS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace views {

class VIEWS {
 public:
  virtual ~VIEWS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "views/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<VIEWS> NewVIEWS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace views

#endif  // TRELVANE_VIEWS_VIEWS_H_
