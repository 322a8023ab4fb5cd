// SPDX-License-Identifier: GPL-3.0-or-later
// The language the program speaks, chosen from the user's locale as the C library chooses
// the language of messages, and the catalogues that make the window, Qt's own dialogs and
// the engine's messages speak it.
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>
#include <functional>
#include <optional>

// The texts are written in Russian; every other language the user may ask for is served in
// English.
enum class Language { russian, english };

// The language of messages for an environment read through `variable`: LC_ALL, else
// LC_MESSAGES, else LANG names the locale; under the C or POSIX locale the program speaks
// English, else the first language of the colon list LANGUAGE that it has (Russian or
// English) wins, else the locale's own language. A language it lacks means English.
Language MessagesLanguage(const std::function<QString(const char*)>& variable);
// The same, for the process's environment.
Language MessagesLanguage();

// The translators of one language, kept installed for as long as the object lives.
class LanguageCatalogues {
  public:
    LanguageCatalogues() = default;
    // Uninstalls the translators and gives the default locale back.
    ~LanguageCatalogues();
    LanguageCatalogues(const LanguageCatalogues&) = delete;
    LanguageCatalogues& operator=(const LanguageCatalogues&) = delete;

    // Installs the program's texts in `language` and, for Russian, Qt's own Russian texts
    // (for English Qt's built-in texts are English already), and makes the language the
    // default locale's so that sizes and dates in the file dialog match. Needs the
    // application object. False when a catalogue is not found (its texts then stay as
    // written).
    bool install(Language language);

  private:
    QTranslator qt_;
    QTranslator own_;
    std::optional<QLocale> previousLocale_;
};

// Where the program's compiled translations live: beside the program in the build tree and
// after installation alike, "../share/tolvek_jpg/translations" from the program's folder.
QString OwnTranslationsFolder();
