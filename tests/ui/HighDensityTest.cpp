// Checks the pictures on screens of any density: each is shown with as many pixels as its place
// covers on the screen, drawn from the double-size picture wherever the screen is denser.
#include "About.h"
#include "Application.h"
#include "JpegImage.h"
#include "Zelv.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

// Multiplies each side by the ratio and rounds to the nearest integer, halves away from zero; a 97
// by 300 label at ratio 1.5 gives 145.5 by 450, so 146 by 450.
QSize devicePixels(QSize logical, qreal ratio) {
    return {static_cast<int>(std::lround(logical.width() * ratio)),
            static_cast<int>(std::lround(logical.height() * ratio))};
}

// The picture's pixels alone, as the decoder gives them, whatever density it is shown at.
QImage pixelsOf(const QPixmap& pixmap) {
    // Both sides of a comparison go through one fixed pixel format and ratio 1, so only the pixel
    // values can make them differ.
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB888);
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace

// Each test function gets a freshly built and shown main form from init, destroyed again in
// cleanup, and the ratio that form reports is what every expected size is derived from.
class HighDensityTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TFormZelv> form;
    qreal ratio = 1;

private slots:
    // The ratio is read only after the window is exposed, so it is the ratio of the screen the
    // form is actually shown on.
    void init() {
        form = std::make_unique<TFormZelv>();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        ratio = form->devicePixelRatioF();
        // The scale the test was started with (QT_SCALE_FACTOR) is the screen's ratio.
        const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
        // With QT_SCALE_FACTOR=2 the form must report 2.0; with the variable unset it must report
        // 1.0.
        QCOMPARE(ratio, scale.isEmpty() ? 1.0 : scale.toDouble());
    }
    // Dropping the form after each test function lets the next init build and show a new one.
    void cleanup() { form.reset(); }

    // Two labels show each companion, and both rows for a companion name the same double-size file
    // they must match at ratio 2.
    void portraitsHaveAPixelForEveryScreenPixel_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("doubleSize");
        for (const char* name : {"Image11", "Image1"})
            QTest::newRow(name) << name << ":/companion1@2x.jpg";
        for (const char* name : {"Image12", "Image2"})
            QTest::newRow(name) << name << ":/companion2@2x.jpg";
        for (const char* name : {"Image13", "Image3"})
            QTest::newRow(name) << name << ":/companion3@2x.jpg";
    }
    void portraitsHaveAPixelForEveryScreenPixel() {
        QFETCH(QString, name);
        QFETCH(QString, doubleSize);
        auto* portrait = form->findChild<QLabel*>(name);
        QVERIFY(portrait);
        const QPixmap shown = portrait->pixmap();
        // A 100 by 300 label at ratio 1.5 must hold a 150 by 450 pixmap, one pixmap pixel per
        // screen pixel.
        QCOMPARE(shown.size(), devicePixels(portrait->size(), ratio));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        // Rounding in devicePixels lets the logical size differ slightly: 146 pixels at 1.5 is
        // 97.33 logical for a 97 wide label, so anything under one logical pixel is accepted.
        QVERIFY(qAbs(shown.deviceIndependentSize().width() - portrait->width()) < 1);
        QVERIFY(qAbs(shown.deviceIndependentSize().height() - portrait->height()) < 1);
        // At twice the density the double-size picture is shown as it is, pixel for pixel.
        if (ratio == 2)
            QCOMPARE(pixelsOf(shown), loadJpeg(doubleSize));
    }

    // The box lives only for this function, beside the main form that init has already shown.
    void aboutPictureHasAPixelForEveryScreenPixel() {
        TAboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        auto* picture = box.findChild<QLabel*>(QStringLiteral("ProgramIcon"));
        const QPixmap shown = picture->pixmap();
        QCOMPARE(shown.size(), devicePixels(picture->size(), ratio));
        QCOMPARE(shown.devicePixelRatio(), ratio);
        if (ratio == 2)
            QCOMPARE(pixelsOf(shown), loadJpeg(QStringLiteral(":/about@2x.jpg")));
    }

    void tickAndIconAreDrawnForTheScreen() {
        auto* say = form->findChild<QPushButton*>(QStringLiteral("BitBtnEnter"));
        const QSize tickSize = devicePixels(say->iconSize(), ratio);
        for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            // Both the normal and the greyed tick must come out at the device size; a mode missing
            // at that density would show up here as a wrong size.
            const QPixmap tick = say->icon().pixmap(say->iconSize(), ratio, mode);
            QCOMPARE(tick.size(), tickSize);
        }
        // The window icon is asked for at 32 by 32 logical, so 64 by 64 pixels are expected at
        // ratio 2.
        const QPixmap icon = form->windowIcon().pixmap(QSize(32, 32), ratio);
        QCOMPARE(icon.size(), devicePixels(QSize(32, 32), ratio));
        if (ratio == 2) {
            // The double-size drawings themselves, not the small ones stretched.
            const QImage strip(QStringLiteral(":/tick@2x.bmp"));
            // The bottom-left pixel of the strip gives its background colour; wherever the strip
            // has that colour the icon must be transparent, and opaque everywhere else.
            const QRgb background = strip.pixel(0, strip.height() - 1);
            const QImage tick = say->icon()
                                    .pixmap(say->iconSize(), ratio)
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
            // Counts the opaque pixels checked, so a tick that matches only because it is almost
            // all background still fails.
            int drawn = 0;
            // The icon's own size bounds the loop, so only the top-left part of the strip of that
            // size is compared, position for position.
            for (int y = 0; y < tick.height(); ++y)
                for (int x = 0; x < tick.width(); ++x) {
                    const QRgb expected = strip.pixel(x, y);
                    const bool see = qAlpha(tick.pixel(x, y)) == 255;
                    QCOMPARE(see, expected != background);
                    if (see) {
                        // Alpha is masked off with 0xFFFFFF, so only the red, green and blue of
                        // each opaque pixel must equal the strip.
                        QCOMPARE(tick.pixel(x, y) & 0xFFFFFF, expected & 0xFFFFFF);
                        ++drawn;
                    }
                }
            QVERIFY(drawn > 32);
            // Both images are converted to ARGB32 first, so the comparison is of pixels, not of
            // how each image is stored.
            QCOMPARE(
                icon.toImage().convertToFormat(QImage::Format_ARGB32),
                QImage(QStringLiteral(":/icon@2x.png")).convertToFormat(QImage::Format_ARGB32));
        }
    }
};

int main(int argc, char* argv[]) {
    // The application object is built before the test object, so widgets can be created in init.
    ZelvApplication application(argc, argv);
    HighDensityTest test;
    // Passing argc and argv on lets the usual QtTest command-line options select functions and
    // rows.
    return QTest::qExec(&test, argc, argv);
}

#include "HighDensityTest.moc"
