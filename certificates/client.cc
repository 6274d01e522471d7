/*
 * Expands the list in operations.def once more, this time as definitions, into a concrete
 * controller that callers get only through a pointer to its interface and that co-owns the
 * configuration.
 */
#include "certificates/certificates.h"

#include <utility>

namespace certificates {

struct CERTIFICATES_IMPL final : CERTIFICATES {
  explicit CERTIFICATES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

#define TRELVANE_OPERATION TRELVANE_DEFINE_OPERATION
#include "certificates/operations.def"
#undef TRELVANE_OPERATION

  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<CERTIFICATES> NewCERTIFICATES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<CERTIFICATES_IMPL>(std::move(config));
}

}  // namespace certificates
