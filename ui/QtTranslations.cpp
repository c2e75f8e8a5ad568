// Qt's own texts in Russian: context menus, standard buttons and the like.
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installQtTranslations(QCoreApplication& application) {
    // The program speaks Russian whatever the user's locale, so the language is fixed here.
    auto* translator = new QTranslator(&application);
    const bool found =
        translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (!found) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}
