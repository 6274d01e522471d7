// Fuzzes the URL helpers with arbitrary URLs and parameter maps, and checks
// the properties every caller relies on.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "apihelper/url.h"

namespace {

// Aborts rather than using assert, so a broken property stops the fuzzer even where NDEBUG is set.
void Require(bool ok) {
  if (!ok) std::abort();
}

// Covers whole query strings, separators included; a check on one escaped value must rule out '='
// and '&' itself.
bool IsQueryText(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~%+=&?").find(c) != std::string_view::npos;
}

// Draws one value of a random kind. Calls recurse no deeper than depth 3, and once the input runs
// out the range draw returns 0, which yields a default Value.
apihelper::Value MakeValue(FuzzedDataProvider& in, int depth) {
  using apihelper::Value;
  switch (in.ConsumeIntegralInRange<int>(0, 10)) {
    case 0:
      return Value();
    case 1:
      return Value(in.ConsumeRandomLengthString(32));
    case 2:
      return Value(in.ConsumeIntegral<int64_t>());
    case 3:
      return Value(in.ConsumeBool());
    case 4:
      return Value(in.ConsumeFloatingPoint<double>());
    case 5:
      return Value::NilRef();
    case 6:
      return Value::RefTo(depth < 3 ? MakeValue(in, depth + 1) : Value("leaf"));
    case 7: {
      apihelper::StringList list;
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n)
        list.items.push_back(in.ConsumeRandomLengthString(8));
      return Value(list);
    }
    case 8: {
      apihelper::Int64List list;
      for (int n = in.ConsumeIntegralInRange<int>(0, 4); n > 0; --n)
        list.items.push_back(in.ConsumeIntegral<int64_t>());
      return Value(list);
    }
    case 9: {
      // Two forms are drawn: a default List, and one built from a vector that may itself be empty.
      if (depth >= 3 || in.ConsumeBool()) return Value(apihelper::List{});
      std::vector<Value> items;
      for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n)
        items.push_back(MakeValue(in, depth + 1));
      return Value(apihelper::List{std::move(items)});
    }
    default: {
      if (depth >= 3 || in.ConsumeBool()) return Value(apihelper::Map{});
      std::map<std::string, Value> entries;
      for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
        // The right side runs first, so the value is drawn before its key; a repeated key replaces
        // the earlier entry.
        entries[in.ConsumeRandomLengthString(6)] = MakeValue(in, depth + 1);
      }
      return Value(apihelper::Map{std::move(entries)});
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string url = in.ConsumeRandomLengthString(128);
  apihelper::Params params;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    params[in.ConsumeRandomLengthString(12)] = MakeValue(in, 0);
  }

  if (auto clean = apihelper::CleanUrl(url)) {
    Require(clean->starts_with("http://") || clean->starts_with("https://"));
    const std::string_view path = std::string_view(*clean).substr(
        7, clean->find('?') - std::min(clean->find('?'), size_t{7}));
    Require(path.find("//") == std::string_view::npos);
    auto again = apihelper::CleanUrl(*clean);
    Require(again.has_value() && *again == *clean);
  } else {
    Require(!url.starts_with("https://") || url.size() == 8 || url[8] == '/');
  }

  if (auto with_query = apihelper::AppendUrlWithQueryParameters(url, params)) {
    Require(with_query->starts_with(url));
    for (char c : std::string_view(*with_query).substr(url.size())) Require(IsQueryText(c));
  } else {
    Require(url.empty());
  }

  auto filled = apihelper::AppendUrlWithTemplateParameters(url, params);
  // Filling must fail for an empty url and for no other.
  Require(filled.has_value() != url.empty());

  for (const auto& [name, value] : params) {
    for (char c : apihelper::QueryEscape(apihelper::ToString(value, "")))
      Require(IsQueryText(c) && c != '=' && c != '&');
  }
  return 0;
}
