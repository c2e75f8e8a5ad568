// Decodes JPEG pictures with libjpeg straight into a QImage.
#include "JpegImage.h"

#include <QFile>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace {

// Larger pictures are refused before any memory is taken for them.
constexpr JDIMENSION MaxSide = 8192;

struct ErrorManager {
    jpeg_error_mgr standard;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg must not return into the decoder after an error, so control goes back to the setjmp
// point in decodeInto; nothing there owns a C++ object, which keeps the jump well-defined.
[[noreturn]] void failDecoding(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void reportMessage(j_common_ptr info, int level) {
    // Level -1 is a corrupt-data warning, for example a file that ends early; trace messages
    // (level 0 and up) are not wanted at all.
    if (level < 0)
        failDecoding(info);
}

// Returns false with the reason in manager.message; image holds the result on success.
bool decodeInto(const unsigned char* bytes, unsigned long size, QImage& image,
                ErrorManager& manager) {
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&manager.standard);
    manager.standard.error_exit = failDecoding;
    manager.standard.emit_message = reportMessage;
    manager.message[0] = '\0';

    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, size);
    jpeg_read_header(&info, TRUE);
    if (info.image_width > MaxSide || info.image_height > MaxSide) {
        std::snprintf(manager.message, sizeof manager.message, "Picture too large (%ux%u)",
                      info.image_width, info.image_height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);

    image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        std::snprintf(manager.message, sizeof manager.message, "Out of memory for the picture");
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& data) {
    if (data.isEmpty())
        throw JpegError("Not a JPEG picture: no data");
    QImage image;
    ErrorManager manager;
    if (!decodeInto(reinterpret_cast<const unsigned char*>(data.constData()),
                    static_cast<unsigned long>(data.size()), image, manager))
        throw JpegError(std::string("Damaged JPEG picture: ") + manager.message);
    return image;
}

QImage loadJpeg(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw JpegError("Cannot read picture " + path.toStdString() + ": " +
                        file.errorString().toStdString());
    try {
        return decodeJpeg(file.readAll());
    } catch (const JpegError& error) {
        throw JpegError(path.toStdString() + ": " + error.what());
    }
}
