// Fuzzes the masker with arbitrary texts (answers of a hostile cluster) and
// secrets, and checks what every log line and error detail relies on: no
// secret is left as written, and masking twice changes nothing more.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apihelper/mask.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> secrets;
  for (int n = in.ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
    secrets.push_back(in.ConsumeRandomLengthString(24));
  }
  const std::string text = in.ConsumeRemainingBytesAsString();
  const std::string masked = apihelper::MaskSecrets(text, secrets);

  // A mask holds only '*', so where neither the text nor a secret does, a
  // secret found in the result would have been in the text, unmasked.
  if (text.find('*') != std::string::npos) return 0;
  for (const std::string& s : secrets) {
    if (s.find('*') != std::string::npos) return 0;
  }
  for (const std::string& s : secrets) {
    Require(s.empty() || masked.find(s) == std::string::npos);
  }
  Require(apihelper::MaskSecrets(masked, secrets) == masked);
  return 0;
}
