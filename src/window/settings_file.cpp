// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

#include "platform/errors.h"
#include "platform/ini_file.h"
#include "platform/int_conv.h"
#include "platform/paths.h"

namespace {

const QString Section = QString::fromLatin1(SettingsSection);

QString fileIn(const QString& folder) { return folder + QString::fromLatin1(SettingsFileName); }

// The settings file is written through a temporary file renamed over it, so what decides
// whether it can be written is the folder, not the file's own mode. access() asks the kernel
// what this process may really do (root's rights and read-only mounts included), unlike the
// mode-bit guess of QFileInfo::isWritable. A path through a non-folder fails here as well.
bool folderWritable(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    return ::access(native.constData(), W_OK | X_OK) == 0;
}

// lstat, so that a link to a folder of the user's does not make a foreign folder look owned.
bool ownedBy(const QString& path, uid_t user) {
    struct stat info {};
    const QByteArray native = QFile::encodeName(path.isEmpty() ? QStringLiteral(".") : path);
    return ::lstat(native.constData(), &info) == 0 && info.st_uid == user;
}

// Everything after the first key: the other two ticks, the three texts unchanged, then the
// quality, whose conversion may fail after the six keys before it are already on disk. A
// quality that is no integer keeps the stored one; the keys after it are written all the
// same, since the window closes on that error, and the error then ends the save.
void writeAfterFirstKey(IniFile& ini, const SettingsValues& values) {
    ini.writeBool(Section, QStringLiteral("CB_max_W"), values.limitWidth);
    ini.writeBool(Section, QStringLiteral("CB_max_H"), values.limitHeight);
    ini.writeString(Section, QStringLiteral("vol_W"), values.widthLimit);
    ini.writeString(Section, QStringLiteral("vol_H"), values.heightLimit);
    ini.writeString(Section, QStringLiteral("metka"), values.suffix);
    std::optional<ConversionError> badQuality;
    try {
        ini.writeInteger(Section, QStringLiteral("Quality"), StrToInt(values.quality));
    } catch (const ConversionError& error) {
        badQuality = error;
    }
    ini.writeBool(Section, QStringLiteral("DeleteToTrash"), values.deleteToTrash);
    ini.writeBool(Section, QStringLiteral("ShowPlan"), values.showPlan);
    ini.writeString(Section, QStringLiteral("LastFolder"), values.lastFolder);
    if (badQuality) throw *badQuality;
}

}  // namespace

SettingsStore::SettingsStore(QString exeDir, QString configDir, uid_t user)
    : exeDir_(std::move(exeDir)), configDir_(std::move(configDir)), user_(user) {
    // A folder given without its separator would otherwise glue the file name onto it.
    if (!exeDir_.isEmpty() && !exeDir_.endsWith(u'/')) exeDir_ += u'/';
    if (!configDir_.isEmpty() && !configDir_.endsWith(u'/')) configDir_ += u'/';
}

QString SettingsStore::defaultConfigDir() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/tolvek_jpg");
}

bool SettingsStore::installed(const QString& exeDir) {
    // Installing puts the desktop entry under the same prefix (/usr, /usr/local, ~/.local);
    // the build tree stages the program's other data in that layout but not the entry.
    return QFileInfo::exists(IncludeTrailingPathDelimiter(exeDir) +
                             QStringLiteral("../share/applications/org.tolvek.tolvek_jpg.desktop"));
}

bool SettingsStore::besideTheProgram() const {
    if (configDir_.isEmpty()) return true;
    // The folder, not the file: a file of ours in a foreign folder could be replaced by its
    // owner, and a foreign file in our folder is caught on reading. Root owns the folder of
    // an installed program too, which is still no copy of its own.
    return ownedBy(exeDir_, user_) && !installed(exeDir_);
}

QString SettingsStore::configFileToRead() const {
    const QString config = fileIn(configDir_);
    // Before the program had a folder of its own there, it kept the file directly in the
    // configuration folder: that one is read until the first save writes the new one.
    const QString own = QStringLiteral("/tolvek_jpg/");
    if (QFile::exists(config) || !configDir_.endsWith(own)) return config;
    const QString former = fileIn(configDir_.chopped(own.size() - 1));
    return QFile::exists(former) ? former : config;
}

QString SettingsStore::readPath() const {
    const QString beside = fileIn(exeDir_);
    const QString config = configDir_.isEmpty() ? QString() : configFileToRead();
    if (!besideTheProgram()) return config;
    const bool configExists = !config.isEmpty() && QFile::exists(config);
    if (QFile::exists(beside)) {
        // Saving from a program folder that cannot be written lands in the configuration
        // folder; reading the stale file beside the program would lose those changes.
        if (configExists && !folderWritable(exeDir_)) return config;
        return beside;
    }
    return configExists ? config : beside;
}

SettingsValues SettingsStore::load(QString* refusal) const {
    const QString path = readPath();
    SettingsValues values;
    // Another user's file is as good as none: its keys are not ours to inherit.
    if (QFileInfo::exists(path) && !ownedBy(path, user_)) return values;
    IniFile ini(path);
    if (ini.load() == IniFileState::TooLarge) {
        if (refusal)
            *refusal = QCoreApplication::translate(
                           "SettingsFile",
                           "Файл настроек \"%1\" больше 1 МБ и не прочитан: действуют настройки "
                           "по умолчанию, при выходе он будет записан заново")
                           .arg(ini.path());
        return values;
    }
    values.thumbnails = ini.readBool(Section, QStringLiteral("CB_icon"), true);
    values.limitWidth = ini.readBool(Section, QStringLiteral("CB_max_W"), true);
    values.limitHeight = ini.readBool(Section, QStringLiteral("CB_max_H"), false);
    values.heightLimit = ini.readString(Section, QStringLiteral("vol_H"), QString());
    values.widthLimit = ini.readString(Section, QStringLiteral("vol_W"), QStringLiteral("192"));
    values.suffix = ini.readString(Section, QStringLiteral("metka"), QStringLiteral("_sm"));
    values.quality = QString::number(ini.readInteger(Section, QStringLiteral("Quality"), 75));
    values.deleteToTrash = ini.readBool(Section, QStringLiteral("DeleteToTrash"), true);
    values.showPlan = ini.readBool(Section, QStringLiteral("ShowPlan"), false);
    values.lastFolder = ini.readString(Section, QStringLiteral("LastFolder"), QString());
    return values;
}

void SettingsStore::save(const SettingsValues& values) {
    const auto intoConfigFolder = [&] {
        // A failure of mkpath shows up as the write error of the file below, which names
        // the path the user can act on.
        QDir().mkpath(configDir_);
        IniFile config(fileIn(configDir_));
        config.writeBool(Section, QStringLiteral("CB_icon"), values.thumbnails);
        writeAfterFirstKey(config, values);
    };
    if (!besideTheProgram()) return intoConfigFolder();
    IniFile beside(fileIn(exeDir_));
    try {
        beside.writeBool(Section, QStringLiteral("CB_icon"), values.thumbnails);
    } catch (const FileError&) {
        if (configDir_.isEmpty()) throw;
        return intoConfigFolder();
    }
    writeAfterFirstKey(beside, values);
}
