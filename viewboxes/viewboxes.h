// Controller of storage domains (view boxes).
#ifndef TRELVANE_VIEWBOXES_VIEWBOXES_H_
#define TRELVANE_VIEWBOXES_VIEWBOXES_H_

#include <memory>

#include "configuration/configuration.h"

namespace viewboxes {

class VIEWBOXES {
 public:
  virtual ~VIEWBOXES() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<VIEWBOXES> NewVIEWBOXES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace viewboxes

#endif  // TRELVANE_VIEWBOXES_VIEWBOXES_H_
