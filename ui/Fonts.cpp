// Maps the Windows faces named in the forms onto installed fonts that carry Cyrillic.
#include "Fonts.h"

#include <QFont>
#include <QString>
#include <QWidget>
#include <cmath>

namespace {

struct FaceMapping {
    const char* windowsFace;
    const char* installedFace;
};

// Liberation Sans is close to MS Sans Serif in width; the wider, heavier DejaVu Sans stands in for
// the System face. Both come with Cyrillic.
constexpr FaceMapping Mappings[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"System", "DejaVu Sans"},
};

const char* installedFaceFor(const QString& family) {
    for (const FaceMapping& mapping : Mappings) {
        if (family.compare(QLatin1String(mapping.windowsFace), Qt::CaseInsensitive) == 0)
            return mapping.installedFace;
    }
    return nullptr;
}

void mapFont(QWidget* widget) {
    if (!widget->testAttribute(Qt::WA_SetFont))
        return;
    QFont font = widget->font();
    const char* face = installedFaceFor(font.family());
    if (!face)
        return;
    // Forms keep the point size of the original design; at 96 dpi 8 pt was 11 pixels and 10 pt
    // was 13. Pixel sizes keep the layout independent of the screen's dpi setting.
    const double points = font.pointSizeF();
    if (points <= 0)
        return;
    font.setFamilies({QString::fromLatin1(face)});
    font.setPixelSize(static_cast<int>(std::lround(points * 96.0 / 72.0)));
    widget->setFont(font);
}

} // namespace

void mapFormFonts(QWidget* form) {
    mapFont(form);
    // Parents come before their children, so an inherited face is already mapped when a child
    // that sets its own weight is reached.
    for (QWidget* child : form->findChildren<QWidget*>())
        mapFont(child);
}
