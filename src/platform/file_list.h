// SPDX-License-Identifier: GPL-3.0-or-later
// The folder list: the plain files of one folder that match a mask, sorted ignoring case.
// It is a snapshot, read again only when its mask text or folder changes or on request.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class FolderIndex;

// The plain files of one folder in the order the system gives them, hidden ones left out. A
// link counts by what it points at. Empty when the folder cannot be read.
QStringList PlainFilesOf(const QString& folder);

class FileList {
  public:
    // Lists the process's current folder with the mask "*.*".
    FileList();

    QString folder() const { return folder_; }
    // A different folder (ignoring case, trailing separator allowed) re-reads the list; true
    // when it did.
    bool setFolder(const QString& folder);

    QString mask() const { return mask_; }
    // A text different from the current mask (case counts) is stored and re-read at once;
    // an identical text changes nothing.
    void setMask(const QString& mask);

    int count() const { return static_cast<int>(entries_.size()); }
    QString entry(int index) const { return entries_.at(index); }
    const QStringList& entries() const { return entries_; }

    // Reads the folder again with the current mask. Patterns are separated by ";", each may
    // hold a path (then its folder is searched, the match still listed by plain name); a
    // file matched by two patterns is listed twice; folders and hidden files never are.
    void reread();

    // While `index` is set (a run's picture of the list's own folder, kept true by the run's
    // changes), patterns of the list's own folder are read from it instead of the disk.
    void readFrom(const FolderIndex* index) { index_ = index; }

    // Called after every reading, so that a view can show the entries.
    void setOnReread(std::function<void()> callback) { onReread_ = std::move(callback); }

  private:
    QString folder_;
    QString mask_ = QStringLiteral("*.*");
    QStringList entries_;
    const FolderIndex* index_ = nullptr;
    std::function<void()> onReread_;
};
