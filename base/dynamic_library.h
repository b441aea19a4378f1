// Libraries loaded at run time, on Linux (dlopen) and Windows (LoadLibraryEx) alike: the vendor's
// D2XX library for the link, and the stand-ins the tests load by hand. One set of calls, so the
// programs and their tests load a library by the same rules.
#pragma once

#include <string>

namespace qrt {

// Loads the library `name` (a plain name, searched for, or a path) and resolves every symbol at
// once. On Windows the search covers the program's own folder, System32 and the folders added to
// the process's search, never the current folder or PATH; a path with forward slashes is taken
// with backslashes. Null, with the system's reason in `error` when given, when it cannot be
// loaded.
void* OpenLibrary(const std::string& name, std::string* error = nullptr);
// The library at `path` when that very file is loaded already (a reference of its own, released
// by CloseLibrary), else null. Nothing is loaded.
void* LoadedLibrary(const std::string& path);
// The address of `symbol` in `library`, or null when it does not export it.
void* LibrarySymbol(void* library, const char* symbol);
// Gives back a reference that OpenLibrary or LoadedLibrary handed out.
void CloseLibrary(void* library);

}  // namespace qrt
