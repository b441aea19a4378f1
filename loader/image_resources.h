// Named blobs carried inside the program, found again by type and name as the program asks for
// them, with letter case ignored: the firmware image "HEX" and its check text "CHK", type "BIN".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qrt {

struct Resource {
    std::string_view type;
    std::string_view name;
    std::span<const std::uint8_t> data;
};

using ResourceTable = std::span<const Resource>;

// The first entry whose type and name equal `type` and `name` with ASCII letter case ignored,
// or nullptr. The blobs a program carries are its release's (loader/release.h).
const Resource* LookUpResource(ResourceTable table, std::string_view type, std::string_view name);

}  // namespace qrt
