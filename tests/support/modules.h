// The process environment a library reads at its first call, and this process's id, for the
// tests. (Libraries are loaded by hand through base/dynamic_library.h, as the programs load them.)
#pragma once

#include <string>

namespace qrt::test {

// This process's id, for names that must not meet another process's.
long ProcessId();

// Sets the variable `name` to `value` for this process; null unsets it.
void SetEnvironment(const char* name, const char* value);

}  // namespace qrt::test
