#include "platform/paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"

QString ExtractFilePath(const QString& path) { return path.left(path.lastIndexOf(PathDelim) + 1); }

QString ExtractFileName(const QString& path) { return path.mid(path.lastIndexOf(PathDelim) + 1); }

QString IncludeTrailingPathDelimiter(const QString& path) {
    return path.endsWith(PathDelim) ? path : path + PathDelim;
}

bool DirectoryExists(const QString& path) {
    if (path.isEmpty()) return false;
    return QFileInfo(path).isDir();
}

bool ForceDirectories(const QString& path) {
    if (path.isEmpty()) throw FileError(QStringLiteral("Unable to create directory"));
    if (DirectoryExists(path)) return true;
    return QDir().mkpath(path) && DirectoryExists(path);
}

QString ResolvePathIgnoringCase(const QString& folder, const QString& name) {
    if (name.isEmpty()) return {};
    const QString exact = folder + name;
    if (QFileInfo::exists(exact)) return exact;
    // A name holding a separator has no single entry to compare with.
    if (name.contains(PathDelim)) return {};

    const QString dir = folder.isEmpty() ? QStringLiteral(".") : folder;
    QString found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!found.isEmpty()) return {};  // two candidates: refuse to guess
        found = folder + it.fileName();
    }
    return found;
}

QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }
