#include "services/thumbnails/thumbnail_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

namespace ql {
namespace {

// A picture may take at most 160 MB decoded, and four decode at once.
constexpr int64_t kMostPixels = 40'000'000;
// Qt's own limit for one decoded image, in MB, for those that do not state their size.
constexpr int kAllocationLimitMb = 256;

QSize Fitted(QSize size, int edge) {
    if (size.width() <= edge && size.height() <= edge)
        return size;
    return size.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

} // namespace

QImage FitWithin(const QImage& image, int edge) {
    const QSize fitted = Fitted(image.size(), edge);
    if (fitted == image.size())
        return image;
    return image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Result<QImage> DecodeScaled(std::string_view bytes, int edge) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMb);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!reader.canRead())
        return Error{"The file is not a picture this program can show."};
    if (size.isValid() && int64_t(size.width()) * size.height() > kMostPixels)
        return Error{"The picture is too large to show (" + std::to_string(size.width()) + " × " +
                     std::to_string(size.height()) + " pixels)."};
    // A reader that can scale while it decodes (JPEG) spends its time on the small size only.
    if (size.isValid())
        reader.setScaledSize(Fitted(size, edge));
    QImage image = reader.read();
    if (image.isNull())
        return Error{"The picture could not be read: the file is damaged or cut short."};
    image = FitWithin(image, edge);
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

std::string EncodeForCache(const QImage& image) {
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    const bool alpha = image.hasAlphaChannel();
    QImageWriter writer(&buffer, alpha ? "png" : "jpeg");
    if (!alpha)
        writer.setQuality(88);
    if (!writer.write(image))
        return {};
    return encoded.toStdString();
}

} // namespace ql
