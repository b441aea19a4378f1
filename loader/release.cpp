// The names of a release's kinds.
#include "loader/release.h"

namespace qrt {

const char* ReleaseKindName(ReleaseKind kind) {
    return kind == ReleaseKind::Firmware ? "firmware" : "demo";
}

}  // namespace qrt
