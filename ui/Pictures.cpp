// The pictures and icons compiled into the program.
#include "Pictures.h"

#include "JpegImage.h"

#include <QBitmap>
#include <QPixmap>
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

QStringList jpegPicturePaths() {
    return {QStringLiteral(":/companion1.jpg"), QStringLiteral(":/companion2.jpg"),
            QStringLiteral(":/companion3.jpg"), QStringLiteral(":/about.jpg")};
}

QImage companionPicture(int companion) {
    if (companion < 1 || companion > 3)
        throw std::out_of_range("No companion " + std::to_string(companion));
    registerPictures();
    return loadJpeg(QStringLiteral(":/companion%1.jpg").arg(companion));
}

QImage aboutPicture() {
    registerPictures();
    return loadJpeg(QStringLiteral(":/about.jpg"));
}

QIcon programIcon() {
    registerPictures();
    return QIcon(QStringLiteral(":/icon.png"));
}

QIcon tickIcon() {
    registerPictures();
    QImage strip(QStringLiteral(":/tick.bmp"));
    if (strip.isNull())
        throw std::runtime_error("The tick picture cannot be read");
    // Whatever colour the bottom-left pixel has is the background of both halves.
    const QRgb background = strip.pixel(0, strip.height() - 1);
    const int side = strip.height();
    const auto half = [&](int left) {
        QPixmap pixmap = QPixmap::fromImage(strip.copy(left, 0, side, side));
        pixmap.setMask(pixmap.createMaskFromColor(QColor::fromRgb(background), Qt::MaskInColor));
        return pixmap;
    };
    QIcon icon;
    icon.addPixmap(half(0), QIcon::Normal);
    icon.addPixmap(half(side), QIcon::Disabled);
    return icon;
}
