// Controller of registered protection sources.
#ifndef TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_
#define TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_

#include <memory>

#include "configuration/configuration.h"

namespace protectionsources {

class PROTECTIONSOURCES {
 public:
  virtual ~PROTECTIONSOURCES() = default;
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PROTECTIONSOURCES> NewPROTECTIONSOURCES(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace protectionsources

#endif  // TRELVANE_PROTECTIONSOURCES_PROTECTIONSOURCES_H_
