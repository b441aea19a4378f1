// The carried image's size, blocks and SHA-256.
#include "app/carried_image.h"

#include <QByteArrayView>
#include <QCryptographicHash>

#include "loader/image_resources.h"
#include "loader/protocol.h"

namespace qrt {

std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

std::optional<ImageFacts> ReleaseImageFacts(const Release& release) {
    // The blob LoaderClient::LoadImage sends, found the same way.
    const Resource* image = LookUpResource(release.resources, "Bin", "Hex");
    if (!image) return std::nullopt;
    ImageFacts facts;
    facts.bytes = image->data.size();
    // As the upload counts them: whole blocks (a release's image is a whole number of them).
    facts.blocks = static_cast<int>(facts.bytes / protocol::kBlockSize);
    facts.sha256 = Sha256Hex(image->data);
    return facts;
}

}  // namespace qrt
