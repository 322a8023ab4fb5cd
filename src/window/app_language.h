// The program speaks Russian, Qt's own dialogs included.
#pragma once

class QTranslator;

// Loads Qt's Russian translation into `translator` and installs it, and makes Russian the
// default locale, so that the file dialog and the message boxes match the window whatever
// the system's locale. False when the translation is not installed (the dialogs then keep
// Qt's English texts).
bool InstallRussianLanguage(QTranslator& translator);
