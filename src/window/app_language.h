// SPDX-License-Identifier: GPL-3.0-or-later
// The program speaks Russian, Qt's own dialogs included; its command line follows the locale.
#pragma once

#include <QString>

class QTranslator;

// Loads Qt's Russian translation into `translator` and installs it, and makes Russian the
// default locale, so that the file dialog and the message boxes match the window whatever
// the system's locale. False when the translation is not installed (the dialogs then keep
// Qt's English texts).
bool InstallRussianLanguage(QTranslator& translator);

// Loads and installs the program's own Russian texts for the Qt strings that Qt's catalogue
// leaves in English ("Folder" in the file dialog...). False when the file is not found.
bool InstallOwnTranslation(QTranslator& translator);

// Where the program's compiled translations live: beside the program in the build tree and
// after installation alike, "../share/tolvek_jpg/translations" from the program's folder.
QString OwnTranslationsFolder();

// Whether the messages of the command line should be Russian: the first of LC_ALL,
// LC_MESSAGES and LANG that is set names a Russian locale.
bool RussianMessagesWanted();
