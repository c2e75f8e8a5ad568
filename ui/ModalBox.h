// Runs a modal box and gives the window it came up over its activation and focus back.
#pragma once

class QDialog;

// Shows the box modally and waits for it to close. Without a window manager nothing would hand
// the activation back afterwards, and the user could not type on where they were; so the window
// that was active and the control that had the focus get both back here.
int execAndReturn(QDialog& box);
