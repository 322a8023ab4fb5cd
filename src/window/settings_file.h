// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail settings of the page "Настройки", kept between runs in "tolvek_jpg.ini".
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QString>

inline constexpr const char* SettingsFileName = "tolvek_jpg.ini";
inline constexpr const char* SettingsSection = "Setup";

// The seven keys as the settings page holds them.
struct SettingsValues {
    bool thumbnails = true;
    bool limitWidth = true;
    bool limitHeight = false;
    QString widthLimit = QStringLiteral("192");
    QString heightLimit;
    QString suffix = QStringLiteral("_sm");
    QString quality = QStringLiteral("75");  // the text of qualityEdit

    // Kept after the seven, under keys of their own.
    bool deleteToTrash = true;
    bool showPlan = false;
    // The folder the open dialog starts in: the one of the last choice.
    QString lastFolder;
};

// Where the file lives: beside the program (`exeDir`, ending in the separator) for a copy the
// user keeps in a folder of their own (a build, a portable copy; not an installed program)
// that can be written; otherwise
// in the user's configuration folder (`configDir`) with the same name and layout. An installed
// program, or one that root starts from a folder it does not own, never reads nor writes the
// file beside it, and no file owned by someone other than `user` is read: root's last folder
// must not reach the next user, nor another user's settings reach root.
class SettingsStore {
  public:
    SettingsStore(QString exeDir, QString configDir, uid_t user = ::geteuid());

    // The program's own folder in the user's configuration folder of this environment:
    // $XDG_CONFIG_HOME/tolvek_jpg, else ~/.config/tolvek_jpg.
    static QString defaultConfigDir();

    // Whether the file beside the program is the one to use at all.
    bool besideTheProgram() const;
    // Whether the program in `exeDir` is installed under a prefix, with its desktop entry.
    static bool installed(const QString& exeDir);

    // The file that loading reads.
    QString readPath() const;

    // Reads the file once and the seven keys from it in their order; missing keys give the
    // defaults. A file larger than any settings file is not read: all seven are the defaults,
    // and `refusal` (when given) receives the message that says so.
    SettingsValues load(QString* refusal = nullptr) const;

    // Writes CB_icon, CB_max_W, CB_max_H, vol_W, vol_H, metka, then Quality (converted from its
    // text: ConversionError leaves the six keys written and Quality as stored). When the program's
    // folder cannot be written, the keys go to the configuration folder instead; when that fails
    // too, FileError "Unable to write to <path>" is raised.
    void save(const SettingsValues& values);

  private:
    QString configFileToRead() const;

    QString exeDir_;
    QString configDir_;
    uid_t user_;
};
