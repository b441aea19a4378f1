// Looks up a carried blob by type and name, ignoring letter case as the platform's resource
// lookup does.
#include "loader/image_resources.h"

#include <algorithm>

namespace qrt {

namespace {
constexpr char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return FoldCase(x) == FoldCase(y); });
}
}  // namespace

const Resource* LookUpResource(ResourceTable table, std::string_view type, std::string_view name) {
    for (const Resource& resource : table) {
        if (SameName(resource.type, type) && SameName(resource.name, name)) return &resource;
    }
    return nullptr;
}

}  // namespace qrt
