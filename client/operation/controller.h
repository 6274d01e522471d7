// What every controller is made of, typed or catalogue: an _IMPL record
// that holds the configuration it shares with its client, and a New<IFACE>
// constructor that makes one. A typed controller also lists its operations
// once, in the kTypedOperations of its header, where its client.cc takes
// each by name (Named) and managementsdk::TypedOperations() finds them all.
#ifndef TRELVANE_OPERATION_CONTROLLER_H_
#define TRELVANE_OPERATION_CONTROLLER_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>

#include "configuration/configuration.h"
#include "operation/operation.h"

namespace operation {

// The base of a controller's _IMPL record: `struct X_IMPL final :
// Controller<X> { using Controller::Controller; ... }`.
template <typename Interface>
struct Controller : Interface {
  explicit Controller(std::shared_ptr<configuration::CONFIGURATION> c) : config(std::move(c)) {}

  std::shared_ptr<configuration::CONFIGURATION> config;
};

// The operation called `name` in a controller's `table`. It is looked up
// while compiling: a name the table does not hold does not compile.
template <size_t N>
consteval const Operation& Named(const NamedOperation (&table)[N], std::string_view name) {
  for (const NamedOperation& op : table) {
    if (op.name == name) return op.operation;
  }
  throw "the table holds no operation of that name";
}

}  // namespace operation

// The constructor of controller IFACE, declared in its namespace: a
// controller working on `config`, which it shares with its client.
#define TRELVANE_DECLARE_NEW_CONTROLLER(IFACE) \
  std::shared_ptr<IFACE> New##IFACE(std::shared_ptr<::configuration::CONFIGURATION> config);

// Its definition, after the IFACE##_IMPL record.
#define TRELVANE_DEFINE_NEW_CONTROLLER(IFACE)                                                 \
  std::shared_ptr<IFACE> New##IFACE(std::shared_ptr<::configuration::CONFIGURATION> config) { \
    return std::make_shared<IFACE##_IMPL>(std::move(config));                                 \
  }

#endif  // TRELVANE_OPERATION_CONTROLLER_H_
