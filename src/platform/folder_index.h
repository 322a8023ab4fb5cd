// SPDX-License-Identifier: GPL-3.0-or-later
// The names of one folder, read once when a run begins and kept true by every change the
// run makes, so that a run answers "is this name taken, ignoring case" and re-reads its
// listings without reading the folder again.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

// What a folder reading gives of one entry.
struct FolderEntry {
    QString name;
    bool plainFile = false;  // a plain file, or a link to one
    bool folder = false;     // a folder itself, never a link to one
};

// Every entry of the folder behind `fd` (".." and "." left out), in the order the system
// gives them; false when it cannot be read. `fd` itself is neither moved nor closed.
bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries);
// The same for a folder named by its path.
bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries);

// The key under which two names compare equal exactly when QString::compare finds them
// equal ignoring case.
QString CaseKey(const QString& name);

// The order of the folder list: ignoring case, then by exact name.
bool ListedBefore(const QString& a, const QString& b);

class FolderIndex {
  public:
    // The plain files that a folder-list pattern (one pattern, no ";" or folder) takes,
    // sorted as the folder list sorts them, and kept so through the index's changes.
    class Listing {
      public:
        int count() const { return count_; }
        const QString& entry(int i) const;
        QStringList entries() const;

      private:
        friend class FolderIndex;
        void assign(std::vector<QString> sorted);
        void insert(const QString& name);
        void erase(const QString& name);
        std::vector<std::vector<QString>>::iterator blockFor(const QString& name);
        QString pattern_;
        // The sorted names in blocks of a few hundred, so that a change moves only a block.
        std::vector<std::vector<QString>> blocks_;
        int count_ = 0;
    };

    FolderIndex() = default;
    explicit FolderIndex(const std::vector<FolderEntry>& entries);

    bool contains(const QString& name) const { return byName_.contains(name); }

    // Whether an entry other than `except` bears `name` ignoring case.
    bool takenIgnoringCase(const QString& name, const QString& except) const;
    // That entry's name as the folder spells it (`name` itself when it bears it exactly),
    // empty when there is none.
    QString nameTakenIgnoringCase(const QString& name, const QString& except) const;

    // The plain, not hidden files whose name equals `base` ignoring case or begins with it
    // and a dot, sorted as the folder list sorts them.
    QStringList plainFilesNamedAfter(const QString& base) const;

    // How many entries the folder list shows for the pattern `text` + "*", when `text`
    // holds no pattern syntax or separator.
    int countListedStartingWith(const QString& text) const;

    // The listing of `pattern`, made on the first request.
    const Listing& listing(const QString& pattern);

    // Keeps the index true after the run renamed, removed or found an entry.
    void renamed(const QString& from, const QString& to);
    void removed(const QString& name);
    void found(const FolderEntry& entry);

  private:
    void add(const FolderEntry& entry);
    bool listed(const FolderEntry& entry, const Listing& listing) const;

    QHash<QString, FolderEntry> byName_;
    std::map<QString, std::vector<QString>> byKey_;  // case key -> the names bearing it
    std::vector<std::unique_ptr<Listing>> listings_;
};
