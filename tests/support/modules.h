// Loading a library by hand in a test, on Linux (dlopen) and Windows (LoadLibrary) alike, and
// setting the environment a library reads at its first call.
#pragma once

#include <string>

namespace qrt::test {

// Loads the library at `path`; null, with why in `error` when given, when it cannot be loaded.
void* OpenModule(const std::string& path, std::string* error = nullptr);
// The library at `path` when this very file is already loaded (a new reference to it), else null.
void* LoadedModule(const std::string& path);
void* ModuleSymbol(void* module, const char* name);
void CloseModule(void* module);

// This process's id, for names that must not meet another process's.
long ProcessId();

// Sets the variable `name` to `value` for this process; null unsets it.
void SetEnvironment(const char* name, const char* value);

}  // namespace qrt::test
