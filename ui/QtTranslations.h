// Qt's own texts in Russian: context menus, standard buttons and the like.
#pragma once

class QCoreApplication;

// Loads Qt's Russian translations from wherever this Qt's translations are installed (Debian's
// qt6-translations-l10n) into the application. Without them Qt's texts stay English; returns
// whether they were found.
bool installQtTranslations(QCoreApplication& application);
