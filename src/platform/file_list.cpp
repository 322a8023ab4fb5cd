// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/folder_index.h"
#include "platform/paths.h"
#include "platform/wildcard.h"

namespace {

// The plain files of one folder, hidden ones left out. A link counts by what it points at.
QStringList ReadPlainFiles(const QString& folder) {
    QStringList names;
    std::vector<FolderEntry> entries;
    ReadFolderEntries(folder, entries);
    for (const FolderEntry& entry : entries)
        if (entry.plainFile && !entry.name.startsWith(u'.')) names.append(entry.name);
    return names;
}

// The folder text as compared: no trailing separator (the root keeps its one).
QString ComparableFolder(const QString& folder) {
    QString f = folder;
    while (f.size() > 1 && f.endsWith(PathDelim)) f.chop(1);
    return f;
}

bool SameDirectory(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (stat(NativePath(a).constData(), &sa) != 0 || stat(NativePath(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

QStringList PlainFilesOf(const QString& folder) { return ReadPlainFiles(folder); }

FileList::FileList() : folder_(QDir::currentPath()) { reread(); }

bool FileList::setFolder(const QString& folder) {
    const QString now = ComparableFolder(folder_);
    const QString next = ComparableFolder(folder);
    if (now.compare(next, Qt::CaseInsensitive) == 0) {
        // The names differ only in case: on a case-sensitive file system these can be two
        // different folders, and listing the old one under the new name would be wrong.
        if (now == next || SameDirectory(now, next) || !DirectoryExists(next)) return false;
    }
    folder_ = folder;
    reread();
    return true;
}

void FileList::setMask(const QString& mask) {
    if (mask == mask_) return;
    mask_ = mask;
    reread();
}

void FileList::reread() {
    entries_.clear();
    // Several patterns usually share one folder; it is read once per reading.
    std::map<QString, QStringList> folderFiles;
    // A single listing of the index comes sorted already.
    int listings = 0;
    bool fromIndex = true;
    const QString base = folder_.isEmpty() ? QString() : IncludeTrailingPathDelimiter(folder_);
    for (const QString& pattern : mask_.split(u';')) {
        if (pattern.isEmpty()) continue;
        QString folder = ExtractFilePath(pattern);
        const QString namePattern = ExtractFileName(pattern);
        if (namePattern.isEmpty()) continue;
        if (folder.isEmpty())
            folder = base;
        else if (!folder.startsWith(PathDelim))
            folder = base + folder;
        ++listings;
        if (index_ && folder == base) {
            entries_.append(index_->listed(namePattern));
            continue;
        }
        fromIndex = false;
        auto it = folderFiles.find(folder);
        if (it == folderFiles.end()) it = folderFiles.emplace(folder, ReadPlainFiles(folder)).first;
        for (const QString& name : it->second)
            if (MatchesWildcard(name, namePattern)) entries_.append(name);
    }
    if (!(fromIndex && listings == 1)) std::sort(entries_.begin(), entries_.end(), ListedBefore);
    if (onReread_) onReread_();
}
