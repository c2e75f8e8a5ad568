// The pictures and icons compiled into the program, each at the density of the screen.
#include "Pictures.h"

#include "JpegImage.h"

#include <QBitmap>
#include <cmath>
#include <stdexcept>
#include <string>

// The resources live in a static library, so they must be registered explicitly; doing it here
// also makes the linker keep them wherever a picture is used.
static void registerPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(pictures);
        return true;
    }();
    (void)registered;
}

namespace {

QString companionPath(int companion, const char* suffix) {
    if (companion < 1 || companion > 3)
        throw std::out_of_range("No companion " + std::to_string(companion));
    return QStringLiteral(":/companion%1%2.jpg").arg(companion).arg(QLatin1String(suffix));
}

// The picture for the ratio: the double-size one above 1, brought to the exact number of device
// pixels the built size covers, so that nothing is stretched when it is painted.
QPixmap pixmapForRatio(const QString& single, const QString& twice, qreal ratio) {
    registerPictures();
    if (ratio <= 1.0) {
        QPixmap pixmap = QPixmap::fromImage(loadJpeg(single));
        pixmap.setDevicePixelRatio(1.0);
        return pixmap;
    }
    const QImage large = loadJpeg(twice);
    const QSize built = large.size() / 2;
    const QSize device(static_cast<int>(std::lround(built.width() * ratio)),
                       static_cast<int>(std::lround(built.height() * ratio)));
    QPixmap pixmap =
        QPixmap::fromImage(device == large.size() ? large
                                                  : large.scaled(device, Qt::IgnoreAspectRatio,
                                                                 Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// One half of the tick strip, with the colour of the strip's bottom-left pixel see-through.
QPixmap tickHalf(const QImage& strip, int half) {
    const QRgb background = strip.pixel(0, strip.height() - 1);
    const int side = strip.height();
    QPixmap pixmap = QPixmap::fromImage(strip.copy(half * side, 0, side, side));
    pixmap.setMask(pixmap.createMaskFromColor(QColor::fromRgb(background), Qt::MaskInColor));
    return pixmap;
}

// A picture for a QIcon, which then picks by pixel size whatever suits the size asked for times
// the screen's ratio, scaling the larger one down for ratios between 1 and 2. Qt would mark an
// "@2x" file as meant for a ratio of 2 only, and then stretch the small one at 1.5.
QImage iconImage(const char* path) {
    registerPictures();
    QImage image{QLatin1String(path)};
    if (image.isNull())
        throw std::runtime_error(std::string("The picture cannot be read: ") + path);
    image.setDevicePixelRatio(1.0);
    return image;
}

} // namespace

QStringList jpegPicturePaths() {
    QStringList paths;
    for (const char* suffix : {"", "@2x"}) {
        for (int companion = 1; companion <= 3; ++companion)
            paths << companionPath(companion, suffix);
        paths << QStringLiteral(":/about%1.jpg").arg(QLatin1String(suffix));
    }
    return paths;
}

QPixmap companionPixmap(int companion, qreal ratio) {
    return pixmapForRatio(companionPath(companion, ""), companionPath(companion, "@2x"), ratio);
}

QPixmap aboutPixmap(qreal ratio) {
    return pixmapForRatio(QStringLiteral(":/about.jpg"), QStringLiteral(":/about@2x.jpg"), ratio);
}

QIcon programIcon() {
    QIcon icon;
    for (const char* path : {":/icon.png", ":/icon@2x.png"})
        icon.addPixmap(QPixmap::fromImage(iconImage(path)));
    return icon;
}

QIcon tickIcon() {
    QIcon icon;
    for (const char* path : {":/tick.bmp", ":/tick@2x.bmp"}) {
        const QImage strip = iconImage(path);
        icon.addPixmap(tickHalf(strip, 0), QIcon::Normal);
        icon.addPixmap(tickHalf(strip, 1), QIcon::Disabled);
    }
    return icon;
}
