// A firmware release as a program carries it: the image and its check text, the image's
// version, the bytes the device's resident loader fixes (the greeting and the version record's
// marker), and whether the image is the device's firmware or a demonstration. Everything that
// differs between one device loader and the next comes from here, as one build input.
//
// A program links exactly one release library, made by qrt_add_release (release_rules.cmake)
// from a release directory; that library defines CarriedRelease(). Tests may also make a
// Release of their own.
#pragma once

#include <cstdint>

#include "loader/image_resources.h"
#include "loader/protocol.h"

namespace qrt {

enum class ReleaseKind {
    // Not the device's firmware: the program writes it only to the simulated device in its own
    // process, never to a device reached through a driver.
    Demo,
    Firmware,
};

struct Release {
    ResourceTable resources;  // the blobs HEX (the image) and CHK (its check text), type BIN
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    protocol::LoaderBytes loader;
    // A release made by hand is a demonstration unless it says otherwise.
    ReleaseKind kind = ReleaseKind::Demo;

    bool IsDemo() const { return kind != ReleaseKind::Firmware; }
};

// "demo" or "firmware", as release.txt spells the kind.
const char* ReleaseKindName(ReleaseKind kind);

// The release this program carries, defined by the release library it links.
const Release& CarriedRelease();

}  // namespace qrt
