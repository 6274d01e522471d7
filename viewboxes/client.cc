/*
 * Builds the view box controller, which so far holds a configuration and adds no operations.
 */
#include "viewboxes/viewboxes.h"

#include <utility>

namespace viewboxes {

struct VIEWBOXES_IMPL final : VIEWBOXES {
  explicit VIEWBOXES_IMPL(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  // Shared ownership keeps the configuration alive after the caller drops its pointer.
  std::shared_ptr<configuration::CONFIGURATION> config;
};

std::shared_ptr<VIEWBOXES> NewVIEWBOXES(std::shared_ptr<configuration::CONFIGURATION> config) {
  return std::make_shared<VIEWBOXES_IMPL>(std::move(config));
}

}  // namespace viewboxes
