// SPDX-License-Identifier: GPL-3.0-or-later
// The names of one folder, read once when a run begins and kept true by every change the
// run makes: the run's one picture of its folder, from which its folder list, its planners,
// its journal's plan and its folder changes all answer without reading the folder again.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/file_key.h"

// What a folder reading gives of one entry.
struct FolderEntry {
    QString name;
    bool plainFile = false;  // a plain file, or a link to one
    bool folder = false;     // a folder itself, never a link to one
    // From the entry's own status (a link's own), keyed as its disk is; unknown when not read.
    // Never the folder reading's number, which some disks give every entry alike.
    FileKey key;
};

// Whether a folder reading also reads each entry's key (one stat an entry).
enum class EntryKeys { left, read };

// Every entry of the folder behind `fd` (".." and "." left out), in the order the system
// gives them; false when it cannot be read. `fd` itself is neither moved nor closed.
bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries, EntryKeys keys = EntryKeys::left);
// The same for a folder named by its path.
bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries,
                       EntryKeys keys = EntryKeys::left);

// The key under which two names compare equal exactly when QString::compare finds them
// equal ignoring case.
QString CaseKey(const QString& name);

// What QString::compare gives ignoring case, by its sign, without folding whole names first:
// most names are spelled in ASCII, which is folded here as it is compared.
int CompareIgnoringCase(QStringView a, QStringView b);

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
        // A listed name, in the order of the folder list.
        struct Listed {
            QString name;
            bool operator<(const Listed& other) const { return ListedBefore(name, other.name); }
        };
        void assign(std::vector<Listed> sorted);
        void insert(Listed listed);
        void erase(const Listed& listed);
        std::vector<std::vector<Listed>>::iterator blockFor(const Listed& listed);
        QString pattern_;
        // The sorted names in blocks of a few hundred, so that a change moves only a block.
        std::vector<std::vector<Listed>> blocks_;
        int count_ = 0;
    };

    FolderIndex() = default;
    explicit FolderIndex(const std::vector<FolderEntry>& entries);
    // One reading of `folder` (empty for the current one); readError() says when it failed.
    static FolderIndex read(const QString& folder, EntryKeys keys);

    // A copy holds the same entries; its listings are made anew on request.
    FolderIndex(const FolderIndex& other);
    FolderIndex& operator=(const FolderIndex& other);
    FolderIndex(FolderIndex&& other) noexcept;
    FolderIndex& operator=(FolderIndex&& other) noexcept;

    // Why the reading failed (an errno), 0 when it did not.
    int readError() const { return readError_; }

    // How many entries the folder holds.
    std::size_t size() const { return static_cast<std::size_t>(byName_.size()); }
    bool contains(const QString& name) const { return byName_.contains(name); }
    // The entry of exactly this name, or nullptr.
    const FolderEntry* find(const QString& name) const;
    // The entry of exactly this name, else the one last to take a name equal to it ignoring
    // case, or nullptr.
    const FolderEntry* findIgnoringCase(const QString& name) const;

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

    // The sizes that two or more entries of the folder share, as their keys give them (only
    // where the keys hold sizes): the files of those sizes are the ones a key by size alone
    // could take one for another.
    QSet<std::int64_t> sharedSizes() const;

    // The listing of `pattern`, made on the first request.
    const Listing& listing(const QString& pattern);
    // The same names made once, for a caller that needs them only now.
    QStringList listed(const QString& pattern) const;

    // Keeps the index true after the run renamed, removed or found an entry.
    void renamed(const QString& from, const QString& to);
    void removed(const QString& name);
    void found(const FolderEntry& entry);

  private:
    bool listed(const FolderEntry& entry, const Listing& listing) const;
    // The names `listing` takes, sorted as the folder list sorts them.
    std::vector<Listing::Listed> listedInOrder(const Listing& listing) const;

    // Names ordered ignoring case; names equal so lie together, in the order they came.
    struct IgnoringCase {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const {
            return CompareIgnoringCase(a, b) < 0;
        }
    };
    using ByCase = std::multiset<QString, IgnoringCase>;
    // An entry, and where its name lies among the names ordered ignoring case.
    struct Held {
        FolderEntry entry;
        ByCase::const_iterator at;
    };
    // The first name at or after `text` ignoring case.
    ByCase::const_iterator firstFrom(QStringView text) const;
    // The first name after `text` ignoring case: where a name equal to it goes, after those
    // that came before it.
    ByCase::const_iterator firstAfter(QStringView text) const;
    // The names equal to `text` ignoring case.
    std::pair<ByCase::const_iterator, ByCase::const_iterator> sameIgnoringCase(
        QStringView text) const;
    // Puts `name` among the ordered names and remembers where, for the next change.
    ByCase::const_iterator place(const QString& name);
    // Points the iterators held by name at byCase_'s own nodes (after it was copied).
    void holdOwnPlaces();

    int readError_ = 0;
    QHash<QString, Held> byName_;
    ByCase byCase_;  // every name, sharing its text with byName_
    // The name the last change placed: a run's renames mostly go to names next to the one
    // before, found there with a compare or two instead of a search from the top.
    ByCase::const_iterator near_;
    bool hasNear_ = false;
    std::vector<std::unique_ptr<Listing>> listings_;
};
