// The keyboard of the companion choice page: arrows walk the tab order and check radio buttons.
#pragma once

#include <QList>
#include <QObject>

class QAbstractButton;
class QKeyEvent;

// Qt moves between radio buttons by their places on the screen and never leaves the group; the
// page instead walks its tab order, right to left across the screen and on to the Ok button, so
// the whole rule lives here. Only the checked radio button is a tab stop.
class ChoiceKeys : public QObject {
public:
    // tabOrder: the page's controls in tab order, radio buttons and one push button.
    ChoiceKeys(QList<QAbstractButton*> tabOrder, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool keyPressed(QAbstractButton& control, const QKeyEvent& key);
    void step(QAbstractButton& from, int direction);
    void keepTabStopOnCheckedRadio();

    QList<QAbstractButton*> tabOrder;
};
