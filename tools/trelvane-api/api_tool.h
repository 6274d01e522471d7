// trelvane-api: the management API client's operations from the command
// line, for people who debug against a cluster. `list` prints the operations
// controller by controller; `call` signs in with the provider's environment
// variables, sends one operation and prints the answer body.
//
// Nothing it prints, not even an error text whose answer body echoes a
// request, holds the password or the access token: both are masked.
#ifndef TRELVANE_TOOLS_TRELVANE_API_API_TOOL_H_
#define TRELVANE_TOOLS_TRELVANE_API_API_TOOL_H_

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "managementsdk/catalogue.h"
#include "operation/operation.h"
#include "unirest/unirest.h"

namespace trelvane_api {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the sign-in or the call failed
inline constexpr int kExitUsage = 2;   // the command line cannot be run

struct ToolOperation {
  const managementsdk::ControllerEntry* controller;
  std::string_view name;
  // Its method, path, token and answer limit: for a typed one, as its
  // controller's table has them (managementsdk::TypedOperations()).
  ::operation::Operation operation;
  // A typed operation of the client: the tool sends it in the catalogue's
  // raw shape, with `operation` as it is.
  bool typed;
  managementsdk::CatalogueInvoker invoke;  // catalogue operations only
};

// Every operation the tool knows, controller by controller in the order of
// the client's record; within a controller the typed ones first.
const std::vector<ToolOperation>& Operations();

// The list of docs/client.md: a section per controller with a table of its
// operations.
std::string MarkdownList();

// Reads an environment variable; nullopt when it is not set.
using Getenv = std::function<std::optional<std::string>(const std::string& name)>;

struct Streams {
  std::istream& in;   // the body of `--body -`
  std::ostream& out;  // answers and lists
  std::ostream& err;  // usage and error texts
};

// Runs the command line `args` (without the program name) and returns the
// exit status.
int Run(const std::vector<std::string>& args, const Getenv& getenv, Streams io);

}  // namespace trelvane_api

#endif  // TRELVANE_TOOLS_TRELVANE_API_API_TOOL_H_
