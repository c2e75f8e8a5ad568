// The conversation transcript: lines added at the end, each in the colour set before it.
#include "Transcript.h"

#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

Transcript::Transcript(QTextEdit& box) : m_box(box) {}

void Transcript::setInsertionColour(const QColor& colour) {
    m_colour = colour;
}

void Transcript::addLine(const QString& line) {
    QScrollBar& bar = *m_box.verticalScrollBar();
    const int viewTop = bar.value();
    const bool atEnd = viewTop == bar.maximum();

    // A cursor of its own, so that a place the user clicked or selected never decides where the
    // line goes or which colour it takes.
    QTextCursor end(m_box.document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(m_colour);
    end.insertText(line, format);
    end.insertBlock(QTextBlockFormat(), format);

    // Moving the box's own caret makes the box scroll to it; the view is put back, because after a
    // failed turn the user must still see what they had scrolled to. A view that showed the end
    // goes on showing it, so that the echo of a slow turn is in sight while the turn runs.
    m_box.setTextCursor(end);
    if (atEnd)
        showEnd();
    else
        bar.setValue(viewTop);
}

void Transcript::showEnd() {
    // Bringing the caret at the end into view lays the text out to its end, so that the scroll
    // range is complete before the view goes to its bottom.
    QTextCursor end(m_box.document());
    end.movePosition(QTextCursor::End);
    m_box.setTextCursor(end);
    m_box.ensureCursorVisible();
    QScrollBar& bar = *m_box.verticalScrollBar();
    bar.setValue(bar.maximum());
}
