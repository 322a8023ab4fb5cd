// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/app_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallRussianLanguage(QTranslator& translator) {
    // Sizes, dates and file types in the file dialog follow the default locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The default locale stays Russian even when this load fails. The application keeps a pointer
    // to the translator, not a copy, so the caller's object must outlive its use.
    if (!translator.load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

QString OwnTranslationsFolder() {
    // The application object must exist before this is called, as the folder is worked out from
    // it.
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../share/tolvek_jpg/translations");
}

bool InstallOwnTranslation(QTranslator& translator) {
    if (!translator.load(QStringLiteral("tolvek_jpg_ru"), OwnTranslationsFolder())) return false;
    return QCoreApplication::installTranslator(&translator);
}

bool RussianMessagesWanted() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        // The first variable that is not empty decides alone: LC_ALL=en_US.UTF-8 with
        // LANG=ru_RU.UTF-8 gives false.
        if (!value.isEmpty()) return value.startsWith(QLatin1String("ru"));
    }
    return false;
}
