// Sets an environment variable for one scope and restores it afterwards.
//
//   tests::support::ScopedEnv file("SSL_CERT_FILE", "/tmp/ca.pem");  // nullptr: unset
//
// Not thread-safe: use it only while no other thread of the test reads the
// environment.
#ifndef TRELVANE_TESTS_SUPPORT_SCOPED_ENV_H_
#define TRELVANE_TESTS_SUPPORT_SCOPED_ENV_H_

#include <stdlib.h>

#include <optional>
#include <string>

namespace tests::support {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tests::support

#endif  // TRELVANE_TESTS_SUPPORT_SCOPED_ENV_H_
