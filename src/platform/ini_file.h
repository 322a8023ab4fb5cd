// The profile routines over one INI file: read a key of a section with a default, write a
// key (creating file, section or key). Other lines of the file are kept. Each read opens the
// file afresh; each write reaches the disk through a temporary file and an atomic rename.
#pragma once

#include <QString>

class IniFile {
  public:
    explicit IniFile(QString path) : path_(std::move(path)) {}
    const QString& path() const { return path_; }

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
    QString path_;
};
