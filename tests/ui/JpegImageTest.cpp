// Checks the JPEG decoder on every picture the program carries and on damaged copies of them.
#include "JpegImage.h"

#include "Pictures.h"

#include <QFile>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using Damage = std::function<QByteArray(QByteArray)>;
// Declaring the function type as a metatype is what lets a damage function be a column of the data
// table.
Q_DECLARE_METATYPE(Damage)

namespace {

// An unreadable path gives an empty array, which the callers treat as a failure.
QByteArray resourceBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Offset of the first marker 0xFF <code>, or -1.
qsizetype markerAt(const QByteArray& jpeg, unsigned char code) {
    // The loop stops one byte short of the end so jpeg[i + 1] stays in range; the first matching
    // pair anywhere in the bytes is returned, inside a segment or not.
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i) {
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF &&
            static_cast<unsigned char>(jpeg[i + 1]) == code)
            return i;
    }
    return -1;
}

// Where the entropy-coded picture data begins: after the start-of-scan header.
qsizetype scanDataAt(const QByteArray& jpeg) {
    const qsizetype sos = markerAt(jpeg, 0xDA);
    if (sos < 0)
        return -1;
    // The two bytes after the marker are a big-endian length that counts themselves but not the
    // marker, so the scan data starts at sos + 2 + length; a three-component scan header of length
    // 12 puts it at sos + 14.
    const int length = (static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                       static_cast<unsigned char>(jpeg[sos + 3]);
    return sos + 2 + length;
}

} // namespace

class JpegImageTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other test function, so the pictures are registered before any row
    // loads a path.
    void initTestCase() {
        // Going through the program's own accessor registers the compiled-in pictures.
        QCOMPARE(aboutPixmap(1).size(), QSize(230, 144));
    }

    void decodesEveryPictureAtItsSize_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("companion 1") << ":/companion1.jpg" << QSize(97, 300);
        QTest::newRow("companion 2") << ":/companion2.jpg" << QSize(100, 300);
        QTest::newRow("companion 3") << ":/companion3.jpg" << QSize(100, 300);
        QTest::newRow("about box") << ":/about.jpg" << QSize(230, 144);
        QTest::newRow("companion 1, double size") << ":/companion1@2x.jpg" << QSize(194, 600);
        QTest::newRow("companion 2, double size") << ":/companion2@2x.jpg" << QSize(200, 600);
        QTest::newRow("companion 3, double size") << ":/companion3@2x.jpg" << QSize(200, 600);
        QTest::newRow("about box, double size") << ":/about@2x.jpg" << QSize(460, 288);
    }
    void decodesEveryPictureAtItsSize() {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        // Each row must name a path the program lists itself, so the table covers only pictures it
        // carries.
        QVERIFY(jpegPicturePaths().contains(path));
        const QImage picture = loadJpeg(path);
        QCOMPARE(picture.size(), size);

        // Baseline (SOF0, no progressive or arithmetic frame), three components at 4:2:0.
        const QByteArray bytes = resourceBytes(path);
        // In the frame header the precision byte sits at +4, height at +5 and +6, width at +7 and
        // +8, the component count at +9, then three bytes per component with the sampling byte
        // second, hence +11 + 3 × component.
        const qsizetype frame = markerAt(bytes, 0xC0);
        QVERIFY2(frame >= 0, "no baseline frame header");
        // C1, C2 and C3 are the extended, progressive and lossless frames, C9 to CB the arithmetic
        // ones; none of them may appear anywhere in the file.
        for (unsigned char other : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA, 0xCB})
            QCOMPARE(markerAt(bytes, other), qsizetype(-1));
        QCOMPARE(int(static_cast<unsigned char>(bytes[frame + 4])), 8);
        QCOMPARE(int(static_cast<unsigned char>(bytes[frame + 9])), 3);
        // 0x22 is two horizontal and two vertical samples for the first component against one by
        // one for the other two, the 4:2:0 layout.
        const int sampling[] = {0x22, 0x11, 0x11};
        for (int component = 0; component < 3; ++component)
            QCOMPARE(int(static_cast<unsigned char>(bytes[frame + 11 + 3 * component])),
                     sampling[component]);

        // Sampling every third pixel in both directions is enough to see whether the decode
        // produced more than a few flat colours.
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 8, "the picture decodes to a flat area");

        // Qt's own JPEG reader, where installed, is an independent judge of the pixels.
        QImageReader reader(path, "jpeg");
        const QImage reference = reader.read();
        if (reference.isNull())
            QSKIP("Qt's JPEG reader is not installed; the pixels were not compared.");
        QCOMPARE(reference.size(), size);
        // Holds the largest difference of any channel at any pixel; up to 4 is allowed for
        // rounding differences between two decoders.
        int worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = picture.pixel(x, y), b = reference.pixel(x, y);
                worst = qMax(worst, qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)),
                                                                       qAbs(qBlue(a) - qBlue(b)))));
            }
        QVERIFY2(worst <= 4, qPrintable(QStringLiteral("pixels differ by up to %1").arg(worst)));
    }

    void companionsOutsideOneToThreeAreRefused_data() {
        QTest::addColumn<int>("companion");
        QTest::newRow("zero") << 0;
        QTest::newRow("four") << 4;
        QTest::newRow("negative") << -1;
    }
    // Every value outside one to three must throw std::out_of_range at both ratios.
    void companionsOutsideOneToThreeAreRefused() {
        QFETCH(int, companion);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, companionPixmap(companion, 1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, companionPixmap(companion, 2));
    }

    void damagedPicturesGiveAnError_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<Damage>("damage");
        // Adds the same set of damages for one source; source + 2 skips the ":/" so rows read like
        // "companion1.jpg: empty".
        const auto rows = [](const char* source) {
            const auto row = [source](const char* what, const Damage& damage) {
                QTest::addRow("%s: %s", source + 2, what) << QString::fromLatin1(source) << damage;
            };
            row("empty", Damage([](QByteArray) { return QByteArray(); }));
            row("only the start marker", Damage([](QByteArray jpeg) { return jpeg.left(2); }));
            row("cut before the picture data",
                Damage([](QByteArray jpeg) { return jpeg.left(scanDataAt(jpeg)); }));
            row("cut in the middle",
                Damage([](QByteArray jpeg) { return jpeg.left(jpeg.size() / 2); }));
            row("cut just before the end",
                Damage([](QByteArray jpeg) { return jpeg.left(jpeg.size() - 40); }));
            row("end marker missing",
                Damage([](QByteArray jpeg) { return jpeg.left(jpeg.size() - 2); }));
            row("start marker overwritten", Damage([](QByteArray jpeg) {
                    jpeg[0] = 'X';
                    return jpeg;
                }));
            row("end marker inside the picture data", Damage([](QByteArray jpeg) {
                    // Writes an end-of-image marker halfway between the start of the scan data and
                    // the end of the file, well inside the coded data.
                    const qsizetype middle = (scanDataAt(jpeg) + jpeg.size()) / 2;
                    jpeg[middle] = char(0xFF);
                    jpeg[middle + 1] = char(0xD9);
                    return jpeg;
                }));
            row("zero width in the frame header", Damage([](QByteArray jpeg) {
                    const qsizetype sof = markerAt(jpeg, 0xC0);
                    // Bytes +7 and +8 of the frame header are the width, so the picture claims
                    // zero columns.
                    jpeg[sof + 7] = 0;
                    jpeg[sof + 8] = 0;
                    return jpeg;
                }));
            row("quantisation tables wiped", Damage([](QByteArray jpeg) {
                    const qsizetype dqt = markerAt(jpeg, 0xDB);
                    // Overwrites 40 bytes starting at the marker itself, so the marker, its length
                    // and the start of the tables are all lost.
                    for (qsizetype i = dqt; i < dqt + 40; ++i)
                        jpeg[i] = char(0xA5);
                    return jpeg;
                }));
        };
        rows(":/companion1.jpg");
        rows(":/about.jpg");
        // The damage here returns the bytes unchanged: the intact file is a PNG, which the decoder
        // must refuse as it is.
        QTest::newRow("PNG instead of JPEG")
            << ":/icon.png" << Damage([](QByteArray png) { return png; });
    }
    void damagedPicturesGiveAnError() {
        QFETCH(QString, source);
        QFETCH(Damage, damage);
        const QByteArray intact = resourceBytes(source);
        QVERIFY(!intact.isEmpty());
        const QByteArray damaged = damage(intact);
        // Every JPEG row must really change the bytes; only the PNG row, whose damage leaves them
        // as they are, is exempt.
        QVERIFY(damaged != intact || !source.endsWith(QStringLiteral(".jpg")));

        QString error;
        // Only JpegError is caught, so any other exception type escapes this block and fails the
        // test.
        try {
            (void)decodeJpeg(damaged);
        } catch (const JpegError& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QVERIFY2(!error.isEmpty(), "damaged data decoded without an error");

        // The same through a file, whose name the error then carries.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString path = folder.filePath(QStringLiteral("damaged.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        // The file is closed before loadJpeg opens it, so all the damaged bytes have been written.
        file.close();
        error.clear();
        try {
            (void)loadJpeg(path);
        } catch (const JpegError& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        // A non-empty message is not enough here; it must also name the file the bytes came from.
        QVERIFY2(error.contains(path), qPrintable(error));
    }

    void missingFileGivesAnError() {
        // The folder exists but the file is never created, so the load must fail on opening, with
        // the path in the message.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("absent.jpg"));
        QString error;
        try {
            (void)loadJpeg(path);
        } catch (const JpegError& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        QVERIFY2(error.contains(path), qPrintable(error));
    }

    void decodesAfterAnError() {
        // A failed decode must leave nothing behind that spoils the next one.
        const QByteArray intact = resourceBytes(QStringLiteral(":/companion2.jpg"));
        // A third of the file is cut off to fail partway through decoding, before the full file is
        // decoded.
        QVERIFY_THROWS_EXCEPTION(JpegError, decodeJpeg(intact.left(intact.size() / 3)));
        QCOMPARE(decodeJpeg(intact).size(), QSize(100, 300));
    }
};

// QTEST_MAIN builds the application object that pixmaps and images need before running the test
// functions.
QTEST_MAIN(JpegImageTest)
#include "JpegImageTest.moc"
