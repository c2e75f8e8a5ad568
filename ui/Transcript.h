// The conversation transcript: lines added at the end, each in the colour set before it.
#pragma once

#include <QColor>
#include <QString>

class QTextEdit;

// Her lines and the user's echo lines.
inline const QColor Maroon(128, 0, 0);
inline const QColor Navy(0, 0, 128);

class Transcript {
public:
    explicit Transcript(QTextEdit& box);

    void setInsertionColour(const QColor& colour);
    QColor insertionColour() const { return m_colour; }

    // Appends the line and a line break, drops any selection and leaves the caret at the very
    // end. A view scrolled back stays where it is; a view at the end stays at the end.
    void addLine(const QString& line);

    // Scrolls so that the newest line is in view, even when the user had scrolled back.
    void showEnd();

private:
    QTextEdit& m_box;
    QColor m_colour = Navy;
};
