#pragma once

// Pictures of the files raster images name: found beside their drawing when not where the
// drawing says, decoded once per file and shared by every image that shows them.

#include <QImage>
#include <QString>
#include <memory>

namespace cad::gi {

// How a picture is shown: brightness, contrast and fade from 0 to 100 (50, 50 and 0 leave
// it as it is), and whether its transparent pixels let through what lies under them.
struct PictureLook {
    int brightness = 50, contrast = 50, fade = 0;
    bool transparency = true;
    bool operator==(const PictureLook&) const = default;
};

// The file a raster image names, as found: at the path named (a relative one from the
// drawing's folder, backslashes read as separators), else the file of that name in the
// drawing's folder; empty when neither is a file.
QString findPictureFile(const QString& named, const QString& drawingFile);

class PictureCache {
public:
    // Longest side of a decoded picture: larger files are shrunk to it.
    static constexpr int kMaxSide = 4096;
    // Most a decoding may allocate (MB); larger pictures do not load.
    static constexpr int kDecodeLimitMB = 512;
    // Pictures kept while nothing else holds them, up to this many bytes.
    static constexpr qint64 kKeptBytes = qint64(256) << 20;
    // Once the pictures in use take the budget, new ones are decoded to this longest side.
    static constexpr qint64 kLiveBudget = qint64(1) << 30;
    static constexpr int kReducedSide = 1024;

    static PictureCache& instance();

    // The picture of a file (premultiplied ARGB), shown with a look; null when the file does
    // not load as a picture. A file is decoded again only when its size or time changes.
    std::shared_ptr<const QImage> picture(const QString& file, const PictureLook& look = PictureLook());

    // Files decoded so far.
    int decodes() const;
    // Bytes of the pictures in use, and the budget for them.
    qint64 liveBytes() const;
    void setLiveBudget(qint64 bytes);

private:
    PictureCache();
    ~PictureCache();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace cad::gi
