// Libraries loaded at run time.
#include "base/dynamic_library.h"

#include <algorithm>
#include <mutex>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace qrt {

namespace {

#if defined(_WIN32)
// The system's own text for an error code, in UTF-8 like every other text of the program, and
// the code itself: "error 126: The specified module could not be found."
std::string WindowsErrorText(DWORD code) {
    std::string text = "error " + std::to_string(code);
    wchar_t* wide = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    if (length > 0 && wide) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
        if (bytes > 0) {
            WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), utf8.data(), bytes,
                                nullptr, nullptr);
        }
        // The system's texts end in a full stop and a line break.
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' ' ||
                                 utf8.back() == '.')) {
            utf8.pop_back();
        }
        if (!utf8.empty()) text += ": " + utf8;
    }
    if (wide) LocalFree(wide);
    return text;
}
#else
// dlerror's text belongs to the calling thread until its next dl call; the loads take turns, so
// the text read is the one of the load that failed.
std::mutex& LoadMutex() {
    static std::mutex mutex;
    return mutex;
}
#endif

}  // namespace

void* OpenLibrary(const std::string& name, std::string* error) {
#if defined(_WIN32)
    // The program's own folder, System32 and the folders added to the process's search, but
    // never the current folder or PATH: a FTD2XX.DLL placed beside a document the user opened a
    // console in, or in a folder on PATH, must not be loaded into the program. FTDI's driver
    // installs the library into System32.
    // A path given with forward slashes is taken as the same path with backslashes, the only
    // separator the searching load accepts.
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', '\\');
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module && error) *error = WindowsErrorText(GetLastError());
    return reinterpret_cast<void*>(module);
#else
    const std::lock_guard lock(LoadMutex());
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* why = dlerror();  // NOLINT(concurrency-mt-unsafe): the loads take turns
        *error = why ? why : "unknown error";
    }
    return module;
#endif
}

void* LoadedLibrary(const std::string& path) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    // A reference of its own, released by CloseLibrary as on Linux.
    if (!GetModuleHandleExA(0, path.c_str(), &module)) return nullptr;
    return reinterpret_cast<void*>(module);
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
}

void* LibrarySymbol(void* library, const char* symbol) {
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol));
#else
    return dlsym(library, symbol);
#endif
}

void CloseLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

}  // namespace qrt
