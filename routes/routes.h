// Controller of routes.
#ifndef TRELVANE_ROUTES_ROUTES_H_
#define TRELVANE_ROUTES_ROUTES_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace routes {

class ROUTES {
 public:
  virtual ~ROUTES() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "routes/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<ROUTES> NewROUTES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace routes

#endif  // TRELVANE_ROUTES_ROUTES_H_
