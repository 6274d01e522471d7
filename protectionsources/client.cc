/*
 * Returns a protection sources controller as its interface type, backed by a struct whose one
 * member is the shared configuration.
 */
#include "protectionsources/protectionsources.h"

#include <utility>

namespace protectionsources {

struct PROTECTIONSOURCES_IMPL final : PROTECTIONSOURCES {
  explicit PROTECTIONSOURCES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  // Changes made through another owner's pointer are seen here too.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<PROTECTIONSOURCES> NewPROTECTIONSOURCES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<PROTECTIONSOURCES_IMPL>(std::move(config));
}

}  // namespace protectionsources
