// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers for tests that work on real files in a temporary folder.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>
#include <vector>

#include "platform/folder_index.h"

namespace fixture {

// The entry of the folder open as `fd` that bears `name` ignoring case (empty when none), as a
// disk that ignores case finds it.
inline QString SpellingIgnoringCase(int fd, const char* name) {
    std::vector<FolderEntry> entries;
    ReadFolderEntries(fd, entries);
    for (const FolderEntry& e : entries)
        if (e.name.compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0) return e.name;
    return {};
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return file.readAll();
}

inline bool Exists(const QString& path) {
    // A dangling link still exists as an entry.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

inline void MakeFolder(const QString& path) { QVERIFY2(QDir().mkpath(path), qPrintable(path)); }

inline void MakeLink(const QString& target, const QString& link) {
    QVERIFY2(QFile::link(target, link), qPrintable(link));
}

}  // namespace fixture
