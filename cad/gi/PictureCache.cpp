#include "cad/gi/PictureCache.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <list>
#include <mutex>
#include <vector>

namespace cad::gi {

namespace picturecache_impl {

bool isFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

QImage decode(const QString& file, int maxSide)
{
    QImageReader reader(file);
    reader.setAllocationLimit(PictureCache::kDecodeLimitMB);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && std::max(size.width(), size.height()) > maxSide)
        reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
    QImage img = reader.read();
    if (img.isNull())
        return img;
    if (std::max(img.width(), img.height()) > maxSide)
        img = img.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

// Brightness moves every channel by up to 255 either way, contrast scales it about the
// middle by up to twice, fade makes the picture that much transparent.
QImage adjusted(const QImage& base, const PictureLook& look)
{
    QImage img = base.convertToFormat(look.transparency ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (look.brightness != 50 || look.contrast != 50) {
        uint8_t lut[256];
        const double k = std::clamp(look.contrast, 0, 100) / 50.0;
        const double shift = (std::clamp(look.brightness, 0, 100) - 50) * 255.0 / 50.0;
        for (int i = 0; i < 256; ++i)
            lut[i] = uint8_t(std::clamp(std::lround((i - 127.5) * k + 127.5 + shift), 0L, 255L));
        for (int y = 0; y < img.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgba(lut[qRed(row[x])], lut[qGreen(row[x])], lut[qBlue(row[x])], qAlpha(row[x]));
        }
    }
    if (look.fade > 0) {
        img = img.convertToFormat(QImage::Format_ARGB32);
        const int keep = 100 - std::clamp(look.fade, 0, 100);
        for (int y = 0; y < img.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * keep / 100);
        }
    }
    return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace picturecache_impl

using namespace picturecache_impl;

QString findPictureFile(const QString& named, const QString& drawingFile)
{
    const QString name = named.trimmed();
    if (name.isEmpty())
        return QString();
    const QString folder = drawingFile.isEmpty() ? QString() : QFileInfo(drawingFile).absolutePath();
    QStringList tries{name};
    if (name.contains(QLatin1Char('\\')))
        tries.append(QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')));
    for (const QString& t : tries) {
        const QString path =
            QFileInfo(t).isAbsolute() ? t : (folder.isEmpty() ? QString() : folder + QLatin1Char('/') + t);
        if (isFile(path))
            return QFileInfo(path).absoluteFilePath();
    }
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    const QString leaf = name.mid(cut + 1);
    if (!folder.isEmpty() && !leaf.isEmpty() && isFile(folder + QLatin1Char('/') + leaf))
        return QFileInfo(folder + QLatin1Char('/') + leaf).absoluteFilePath();
    return QString();
}

struct PictureCache::Impl {
    struct Shown {
        PictureLook look;
        std::weak_ptr<const QImage> picture;
    };
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        bool failed = false;
        std::weak_ptr<const QImage> base;
        std::vector<Shown> shown;
    };
    mutable std::mutex mutex;
    QHash<QString, Entry> files;
    std::list<std::shared_ptr<const QImage>> recent; // most recently used first
    qint64 recentBytes = 0;
    int decodes = 0;
    // Bytes of the pictures alive; shared with their deleters, which may outlive the cache.
    std::shared_ptr<std::atomic<qint64>> live = std::make_shared<std::atomic<qint64>>(0);
    qint64 budget = kLiveBudget;

    std::shared_ptr<const QImage> own(QImage img)
    {
        const qint64 bytes = img.sizeInBytes();
        *live += bytes;
        return std::shared_ptr<const QImage>(new QImage(std::move(img)), [counter = live, bytes](const QImage* p) {
            *counter -= bytes;
            delete p;
        });
    }
    // The longest side of the next picture decoded: beyond the budget the pictures kept
    // only in case they are asked again go first, then new ones are smaller.
    int nextSide()
    {
        if (*live >= budget) {
            recent.clear();
            recentBytes = 0;
        }
        return *live >= budget ? kReducedSide : kMaxSide;
    }

    void keep(const std::shared_ptr<const QImage>& p)
    {
        auto it = std::find(recent.begin(), recent.end(), p);
        if (it != recent.end()) {
            recent.splice(recent.begin(), recent, it);
            return;
        }
        recent.push_front(p);
        recentBytes += p->sizeInBytes();
        while (recentBytes > kKeptBytes && recent.size() > 1) {
            recentBytes -= recent.back()->sizeInBytes();
            recent.pop_back();
        }
    }
};

PictureCache::PictureCache() : d(std::make_unique<Impl>()) {}
PictureCache::~PictureCache() = default;

PictureCache& PictureCache::instance()
{
    static PictureCache cache;
    return cache;
}

int PictureCache::decodes() const
{
    std::lock_guard lock(d->mutex);
    return d->decodes;
}

qint64 PictureCache::liveBytes() const { return *d->live; }

void PictureCache::setLiveBudget(qint64 bytes)
{
    std::lock_guard lock(d->mutex);
    d->budget = bytes;
}

std::shared_ptr<const QImage> PictureCache::picture(const QString& file, const PictureLook& look)
{
    if (file.isEmpty())
        return nullptr;
    const QFileInfo info(file);
    if (!info.isFile())
        return nullptr;
    const QString key = info.absoluteFilePath();
    std::lock_guard lock(d->mutex);
    Impl::Entry& e = d->files[key];
    if (e.size != info.size() || e.modified != info.lastModified()) {
        e = Impl::Entry();
        e.size = info.size();
        e.modified = info.lastModified();
    }
    if (e.failed)
        return nullptr;
    std::shared_ptr<const QImage> base = e.base.lock();
    if (!base) {
        QImage img = decode(key, d->nextSide());
        ++d->decodes;
        if (img.isNull()) {
            e.failed = true;
            return nullptr;
        }
        base = d->own(std::move(img));
        e.base = base;
        e.shown.clear();
    }
    d->keep(base);
    if (look == PictureLook()
        || (look.brightness == 50 && look.contrast == 50 && look.fade == 0 && !base->hasAlphaChannel()))
        return base;
    std::erase_if(e.shown, [](const Impl::Shown& s) { return s.picture.expired(); });
    for (const Impl::Shown& s : e.shown)
        if (s.look == look)
            if (std::shared_ptr<const QImage> p = s.picture.lock()) {
                d->keep(p);
                return p;
            }
    auto p = d->own(adjusted(*base, look));
    e.shown.push_back({look, p});
    d->keep(p);
    return p;
}

} // namespace cad::gi
