#pragma once

#include "services/support/result.h"

#include <QImage>

#include <string>
#include <string_view>

namespace ql {

// The longer side of the pictures the cache keeps: enough for the thumbnails and the rendered
// post, small enough that thousands fit in the cache.
inline constexpr int kStoredEdge = 512;

// The picture in bytes (PNG, JPEG, GIF, ... as Qt's image readers take them), scaled down so
// that its longer side is at most edge pixels (never scaled up). Refused, in our words: bytes
// that are no picture, and a picture of more than 40 million pixels (a small file can claim
// a huge size, and decoding it would take the memory). Any thread.
Result<QImage> DecodeScaled(std::string_view bytes, int edge);

// image as the cache keeps it: PNG when it has transparency, JPEG otherwise.
std::string EncodeForCache(const QImage& image);

// image scaled down to fit edge, smoothly; unchanged when it fits already.
QImage FitWithin(const QImage& image, int edge);

} // namespace ql
