// Controller of protected objects.
#ifndef TRELVANE_PROTECTIONOBJECTS_PROTECTIONOBJECTS_H_
#define TRELVANE_PROTECTIONOBJECTS_PROTECTIONOBJECTS_H_

#include <memory>

#include "configuration/configuration.h"
#include "managementsdk/catalogue.h"

namespace protectionobjects {

class PROTECTIONOBJECTS {
 public:
  virtual ~PROTECTIONOBJECTS() = default;

#define TRELVANE_OPERATION TRELVANE_DECLARE_OPERATION
#include "protectionobjects/operations.def"
#undef TRELVANE_OPERATION
};

// A controller working on `config`, which it shares with its client.
std::shared_ptr<PROTECTIONOBJECTS> NewPROTECTIONOBJECTS(std::shared_ptr<configuration::CONFIGURATION> config);

}  // namespace protectionobjects

#endif  // TRELVANE_PROTECTIONOBJECTS_PROTECTIONOBJECTS_H_
