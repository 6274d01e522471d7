/*
 * Puts a concrete struct behind the protected objects interface and hands it out through the
 * factory.
 */
#include "protectionobjects/protectionobjects.h"

#include <utility>

namespace protectionobjects {

struct PROTECTIONOBJECTS_IMPL final : PROTECTIONOBJECTS {
  explicit PROTECTIONOBJECTS_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

// Set just before the include and dropped after it, because the header gives this macro name
// another expansion.
#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "protectionobjects/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONOBJECTS> NewPROTECTIONOBJECTS(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONOBJECTS_IMPL>(std::move(config));
}

}  // namespace protectionobjects
