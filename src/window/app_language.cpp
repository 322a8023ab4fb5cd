// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/app_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>

namespace {

// "ru" of "ru_RU.UTF-8", "ru@petr1708" or "ru".
QString languageCode(const QString& locale) {
    // Stops at whichever separator comes first, so "en.UTF-8" gives "en"; without one the whole
    // string is the code.
    qsizetype end = 0;
    while (end < locale.size() && locale[end] != u'_' && locale[end] != u'.' && locale[end] != u'@')
        ++end;
    return locale.left(end);
}

bool isCLocale(const QString& locale) {
    return locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
           locale.startsWith(QLatin1String("C."));
}

// An empty result means "not served", which lets the caller try the next entry instead of settling
// on English at once.
std::optional<Language> served(const QString& locale) {
    const QString code = languageCode(locale);
    if (code == QLatin1String("ru")) return Language::russian;
    if (code == QLatin1String("en")) return Language::english;
    return std::nullopt;
}

}  // namespace

Language MessagesLanguage(const std::function<QString(const char*)>& variable) {
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = variable(name);
        // A variable that is set but empty counts as unset, and the search goes on to the next
        // name.
        if (!locale.isEmpty()) break;
    }
    // Decided before LANGUAGE is read, so under the C locale that list has no effect.
    if (locale.isEmpty() || isCLocale(locale)) return Language::english;
    const QString languages = variable("LANGUAGE");
    if (!languages.isEmpty()) {
        // With "de:ru" the German entry is passed over and Russian is chosen.
        for (const QString& entry : languages.split(u':', Qt::SkipEmptyParts))
            if (const std::optional<Language> language = served(entry)) return *language;
        // A list naming no served language, such as "de:fr", gives English even under a Russian
        // locale.
        return Language::english;
    }
    return served(locale).value_or(Language::english);
}

Language MessagesLanguage() {
    return MessagesLanguage([](const char* name) { return qEnvironmentVariable(name); });
}

QString OwnTranslationsFolder() {
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../share/tolvek_jpg/translations");
}

LanguageCatalogues::~LanguageCatalogues() {
    // Each QTranslator takes itself out of the application when destroyed, so only the locale is
    // restored here, and only if install() ran.
    if (previousLocale_) QLocale::setDefault(*previousLocale_);
}

bool LanguageCatalogues::install(Language language) {
    // Taken out first so that a repeated install() does not leave a translator registered twice.
    QCoreApplication::removeTranslator(&qt_);
    QCoreApplication::removeTranslator(&own_);
    // Saved on the first call only; a later one would save the locale that install() itself had
    // set.
    if (!previousLocale_) previousLocale_ = QLocale();
    bool complete = true;
    if (language == Language::russian) {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        complete = qt_.load(QStringLiteral("qtbase_ru"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                   QCoreApplication::installTranslator(&qt_);
    } else {
        // An English-speaking locale keeps its own way of writing numbers and dates.
        const QLocale system = QLocale::system();
        QLocale::setDefault(system.language() == QLocale::English
                                ? system
                                : QLocale(QLocale::English, QLocale::UnitedStates));
    }
    const QString own = language == Language::russian ? QStringLiteral("tolvek_jpg_ru")
                                                      : QStringLiteral("tolvek_jpg_en");
    // Installed last, the program's catalogue is searched before Qt's. `complete` stands at the
    // end so that a missing Qt catalogue does not keep this one from loading.
    return own_.load(own, OwnTranslationsFolder()) && QCoreApplication::installTranslator(&own_) &&
           complete;
}
