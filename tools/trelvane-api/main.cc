// trelvane-api: lists the management API client's operations and sends one
// of them to a cluster (see api_tool.h and `trelvane-api help`).
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tools/trelvane-api/api_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  auto getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  };
  return trelvane_api::Run(args, getenv, {std::cin, std::cout, std::cerr});
}
