// Maps the Windows faces named in the forms onto installed fonts that carry Cyrillic.
#pragma once

class QWidget;

// Replaces "MS Sans Serif" and "System" wherever a form sets them, at the pixel height those
// faces had at 96 dpi, keeping weight and style. Call right after setupUi.
void mapFormFonts(QWidget* form);
