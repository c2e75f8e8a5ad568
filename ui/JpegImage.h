// Decodes JPEG pictures with libjpeg straight into a QImage.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <stdexcept>

// A picture that cannot be read or decoded; the text says which and why.
class JpegError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes a whole JPEG file held in memory into an RGB image. Damaged data throws JpegError:
// libjpeg's corrupt-data warnings count as errors too, since it would otherwise fill the
// missing part with grey and report success.
QImage decodeJpeg(const QByteArray& data);

// Reads a file (a resource path such as ":/about.jpg" works too) and decodes it as above.
QImage loadJpeg(const QString& path);
