// SPDX-License-Identifier: GPL-3.0-or-later
// The profile routines over one INI file: read a key of a section with a default, write a
// key (creating file, section or key). Other lines of the file are kept. A read opens the file
// afresh unless it was loaded once before; each write reaches the disk through a temporary
// file and an atomic rename, which puts a plain file where a symbolic link stood instead of
// writing through it. Only a regular file of at most MaxIniFileBytes is ever read.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// No settings file is this large; a larger one is not read.
inline constexpr qint64 MaxIniFileBytes = qint64{1} << 20;

enum class IniFileState {
    Missing,     // no file: every key reads as its default
    Read,        // read
    TooLarge,    // larger than MaxIniFileBytes: not read, every key reads as its default
    Unreadable,  // cannot be opened or read, or is no regular file (a folder, a FIFO)
};

class IniFile {
  public:
    explicit IniFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

    // Reads the file once; the reads that follow take their keys from what was read, so a
    // start-up that reads many keys reads the file a single time. A write drops that copy.
    IniFileState load();

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // The value in the integer syntax, else `fallback`.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // readInteger with 1 or 0 as default, true when not 0.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    // Raises FileError "Unable to write to <path>" when the file cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

  private:
    QByteArray content() const;

    QString path_;
    std::optional<QByteArray> loaded_;
};
