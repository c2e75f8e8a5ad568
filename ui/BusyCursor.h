// The busy cursor over all the program's windows while a piece of work runs.
#pragma once

#include <QApplication>

// The normal cursor comes back however the work ends, an error included, since the error then
// travels on to the event loop's error box untouched.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};
