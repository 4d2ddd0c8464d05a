#pragma once
// Sets one environment variable for the life of the object and puts the old value (or its
// absence) back, for tests of code that reads the environment (the port roots of app/ports.h,
// the virtual ports folder, the language). A null value unsets the variable. Not thread-safe:
// use it where no other thread reads the environment.
#include <cstdlib>
#include <optional>
#include <string>

namespace testdoubles {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Put(value);
  }
  ~ScopedEnv() { Put(saved_ ? saved_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void Put(const char* value) {
    if (value) {
      setenv(name_.c_str(), value, 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace testdoubles
