// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/folder_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/folder_calls.h"
#include "platform/paths.h"
#include "platform/wildcard.h"

namespace {

// Reads a folder's entries through the system's directory calls and keeps them in memory for
// lookups, ordering and pattern listings. ReadFolderEntries gathers names, kinds and keys, and
// FolderIndex::read builds the index from them. byName_ finds an entry by its exact name and holds
// an iterator to its place in byCase_, which orders the same names ignoring case, so a change must
// update both, and the listings already made. near_ only shortens the search for the next place,
// and must point at a real node whenever hasNear_ is set.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// A name such as "..." or ".a" is no dot entry. The tests stop at the ending zero, so a short name
// is not read past its end.
bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// What one entry's own status tells: its key, and its kind where the listing did not say.
void LookAt(int dirFd, const char* name, unsigned char type, FolderEntry& entry, EntryKeys keys,
            FileKeying keying) {
    // With keys left, an entry the listing already gave as a file or folder costs no call here.
    // When the status fails, the key stays unset and an entry of unknown type counts as neither
    // kind.
    if (type == DT_UNKNOWN || keys == EntryKeys::read) {
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (keys == EntryKeys::read) entry.key = FileKeyOfStatus(st, keying);
            if (type == DT_UNKNOWN) {
                entry.folder = S_ISDIR(st.st_mode);
                entry.plainFile = S_ISREG(st.st_mode);
            }
        }
    }
    // A link counts by what it points at.
    if (type == DT_LNK || (type == DT_UNKNOWN && !entry.folder && !entry.plainFile)) {
        // This status follows the link, so a link to a folder, or one that leads nowhere, is not a
        // plain file. An entry of unknown type that is neither file nor folder comes here too, as
        // it may be a link.
        struct stat st;
        entry.plainFile = fstatat(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
}

// Below this many entries to look at, threads cost more than they save.
constexpr std::size_t LooksPerThread = 2048;
constexpr unsigned MaxLookingThreads = 8;

// Lists everything first and looks afterwards, so that entries, listed and names no longer grow
// while threads refer to them. New entries go after those the caller already holds, which is why
// looks count from first.
bool ReadEntries(DIR* dir, std::vector<FolderEntry>& entries, EntryKeys keys) {
    const int dirFd = dirfd(dir);
    const FileKeying keying = keys == EntryKeys::read ? KeyingOfDisk(dirFd) : FileKeying::inode;
    // The names as the system gave them, end to end, each ended by its zero.
    std::string names;
    struct Listed {
        // An offset into names and not a pointer, as the buffer may move while it grows.
        std::size_t at;
        unsigned char type;
    };
    std::vector<Listed> listed;
    const std::size_t first = entries.size();
    while (const dirent* e = readdir(dir)) {
        if (IsDotEntry(e->d_name)) continue;
        FolderEntry entry;
        entry.name = DecodeNativeName(e->d_name);
        entry.plainFile = e->d_type == DT_REG;
        entry.folder = e->d_type == DT_DIR;
        entries.push_back(std::move(entry));
        listed.push_back({names.size(), e->d_type});
        // The bytes are copied because a later readdir may overwrite them, and LookAt must give
        // the system the name as it was, not its decoded form.
        names.append(e->d_name, std::strlen(e->d_name) + 1);
    }
    // A look is a call into the kernel that waits on the disk's metadata, and each entry's is
    // its own: on a large folder several threads wait at once, each on its own share.
    const auto look = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            LookAt(dirFd, names.data() + listed[i].at, listed[i].type, entries[first + i], keys,
                   keying);
    };
    const std::size_t count = listed.size();
    // With enough processors, 5000 entries give 5000 / 2048 = 2 threads, and 20000 give 9, held to
    // 8. hardware_concurrency may return 0; the inner max keeps the upper bound at 1 or more, as
    // clamp needs.
    const unsigned threads =
        keys == EntryKeys::read
            ? unsigned(std::clamp<std::size_t>(
                  count / LooksPerThread, 1,
                  std::min(MaxLookingThreads, std::max(1u, std::thread::hardware_concurrency()))))
            : 1;
    if (threads <= 1) {
        look(0, count);
        return true;
    }
    // Declared after all that look refers to, so its destructor joins the threads while those
    // still exist, and before the caller gets the entries.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    // Rounded up so that the shares cover every entry: 5000 over 2 threads gives 2500 each, this
    // thread taking 0 to 2500 and the helper 2500 to 5000. The min calls end a last share at
    // count.
    const std::size_t share = (count + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        const std::size_t from = std::min(count, t * share), to = std::min(count, (t + 1) * share);
        try {
            helpers.emplace_back(look, from, to);
        } catch (const std::system_error&) {
            look(from, to);  // no thread to be had: the same looks, here
        }
    }
    look(0, std::min(count, share));
    return true;
}

bool IsHidden(const QString& name) { return name.startsWith(u'.'); }

}  // namespace

bool ReadFolderEntries(int fd, std::vector<FolderEntry>& entries, EntryKeys keys) {
    // Opening "." gives a descriptor with a reading position of its own; one made by dup would
    // share the caller's and move it.
    const int copy = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return false;
    DIR* dir = fdopendir(copy);
    if (!dir) {
        // fdopendir takes the descriptor over only when it succeeds; after that closedir closes
        // it.
        close(copy);
        return false;
    }
    std::unique_ptr<DIR, DirCloser> holder(dir);
    return ReadEntries(dir, entries, keys);
}

bool ReadFolderEntries(const QString& folder, std::vector<FolderEntry>& entries, EntryKeys keys) {
    const QByteArray native = NativePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    int fd = -1;
    if (const int error = FolderCalls::current().openListing(native.constData(), fd)) {
        errno = error;
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        // close may change errno, from which FolderIndex::read takes the reason.
        const int error = errno;
        close(fd);
        errno = error;
        return false;
    }
    return ReadEntries(dir.get(), entries, keys);
}

QString CaseKey(const QString& name) {
    // Folded unit by unit the way QString compares ignoring case: a surrogate pair folds
    // as one character, its high half kept as it is.
    QString key(name.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    const char16_t* in = reinterpret_cast<const char16_t*>(name.constData());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = in[i];
        if (c < 0x80) {
            out[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        } else if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(in[i - 1])) {
            // Only the low half is written here; the high half was copied unchanged on the step
            // before.
            out[i] = QChar::lowSurrogate(QChar::toCaseFolded(QChar::surrogateToUcs4(in[i - 1], c)));
        } else if (QChar::isSurrogate(c)) {
            // Reached by a high half, and by a low half with no high half before it.
            out[i] = c;
        } else {
            out[i] = QChar::toCaseFolded(c);
        }
    }
    return key;
}

int CompareIgnoringCase(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        // Units alike after units alike (or ASCII) fold alike.
        if (x[i] == y[i]) continue;
        if (x[i] < 0x80 && y[i] < 0x80) {
            const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : int(c); };
            // For "abC" and "ABd" the first two positions fold alike and the loop goes on; the
            // third gives 99 - 100 = -1, which is the answer.
            if (const int d = fold(x[i]) - fold(y[i])) return d;
            continue;
        }
        // The rest as QString compares it, from the whole character (a low half folds with
        // the high half before it, which both names share).
        const qsizetype from = i > 0 && QChar::isHighSurrogate(x[i - 1]) ? i - 1 : i;
        return a.mid(from).compare(b.mid(from), Qt::CaseInsensitive);
    }
    // No difference was found up to the shorter length, so the shorter name comes first.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

bool ListedBefore(const QString& a, const QString& b) {
    const int c = CompareIgnoringCase(a, b);
    // The exact compare puts "A" before "a", so that only identical names tie. The binary searches
    // in a listing need this to find one certain name among those equal ignoring case.
    return c != 0 ? c < 0 : a < b;
}

namespace {
// assign fills blocks to this size, and insert lets one grow to twice as much before it splits it.
constexpr std::size_t BlockSize = 256;

// Whether `name` begins with `prefix`, ignoring case as the index orders names.
bool StartsIgnoringCase(const QString& name, const QString& prefix) {
    return name.size() >= prefix.size() &&
           CompareIgnoringCase(QStringView(name).left(prefix.size()), prefix) == 0;
}
}  // namespace

// Steps over whole blocks: with two blocks of 256, entry 300 is number 44 of the second. `i` must
// be at least 0 and below count(), as the end of the loop is declared unreachable.
const QString& FolderIndex::Listing::entry(int i) const {
    std::size_t at = static_cast<std::size_t>(i);
    for (const std::vector<Listed>& block : blocks_) {
        if (at < block.size()) return block[at].name;
        at -= block.size();
    }
    Q_UNREACHABLE();
}

QStringList FolderIndex::Listing::entries() const {
    QStringList list;
    list.reserve(count_);
    for (const std::vector<Listed>& block : blocks_)
        for (const Listed& listed : block) list.append(listed.name);
    return list;
}

// Takes names already in ListedBefore order and cuts them without sorting: 600 names become blocks
// of 256, 256 and 88. No block is ever made empty.
void FolderIndex::Listing::assign(std::vector<Listed> sorted) {
    blocks_.clear();
    count_ = static_cast<int>(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); i += BlockSize) {
        const std::size_t end = std::min(sorted.size(), i + BlockSize);
        blocks_.emplace_back(std::make_move_iterator(sorted.begin() + std::ptrdiff_t(i)),
                             std::make_move_iterator(sorted.begin() + std::ptrdiff_t(end)));
    }
}

// The block `listed` belongs in: the first whose last name does not sort before it.
std::vector<std::vector<FolderIndex::Listing::Listed>>::iterator FolderIndex::Listing::blockFor(
    const Listed& listed) {
    // back() needs a block with a name in it, which holds because erase drops a block it empties.
    // A name after all others goes to the last block, so end is returned only when there are no
    // blocks.
    auto it = std::partition_point(blocks_.begin(), blocks_.end(),
                                   [&](const auto& block) { return block.back() < listed; });
    if (it == blocks_.end() && !blocks_.empty()) --it;
    return it;
}

void FolderIndex::Listing::insert(Listed listed) {
    ++count_;
    if (blocks_.empty()) {
        blocks_.push_back({std::move(listed)});
        return;
    }
    const auto block = blockFor(listed);
    const auto at = std::lower_bound(block->begin(), block->end(), listed);
    block->insert(at, std::move(listed));
    // The 513th name splits the block into 256 and 257. The upper part is moved out before the
    // resize cuts it off, and it goes right after its block to keep the order across blocks.
    if (block->size() > 2 * BlockSize) {
        std::vector<Listed> upper(std::make_move_iterator(block->begin() + BlockSize),
                                  std::make_move_iterator(block->end()));
        block->resize(BlockSize);
        blocks_.insert(block + 1, std::move(upper));
    }
}

void FolderIndex::Listing::erase(const Listed& listed) {
    if (blocks_.empty()) return;
    const auto block = blockFor(listed);
    const auto it = std::lower_bound(block->begin(), block->end(), listed);
    // lower_bound gives a place even for a name that is not there; the listing and its count then
    // stay as they are.
    if (it == block->end() || it->name != listed.name) return;
    block->erase(it);
    --count_;
    if (block->empty()) blocks_.erase(block);
}

FolderIndex::FolderIndex(const std::vector<FolderEntry>& entries) {
    // Ordered once and placed from the end, in place of a search for each name; names equal
    // ignoring case keep the order they came in, and of names alike the first is kept.
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return CompareIgnoringCase(entries[a].name, entries[b].name) < 0;
    });
    byName_.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::size_t i : order) {
        const FolderEntry& entry = entries[i];
        if (byName_.contains(entry.name)) continue;
        // As the names come sorted, the hint at the end fits each time and spares a search. A
        // repeated name enters neither container, so both hold the same names.
        byName_.insert(entry.name, {entry, byCase_.insert(byCase_.end(), entry.name)});
    }
}

FolderIndex FolderIndex::read(const QString& folder, EntryKeys keys) {
    std::vector<FolderEntry> entries;
    // Cleared so that a value left by an earlier call is not taken for the reason. A failure that
    // sets none is reported as ENOENT, since 0 would mean the reading went well.
    errno = 0;
    const bool wasRead = ReadFolderEntries(folder, entries, keys);
    FolderIndex index(entries);
    if (!wasRead) index.readError_ = errno != 0 ? errno : ENOENT;
    return index;
}

FolderIndex::FolderIndex(const FolderIndex& other)
    : readError_(other.readError_), byName_(other.byName_), byCase_(other.byCase_) {
    holdOwnPlaces();
}

FolderIndex& FolderIndex::operator=(const FolderIndex& other) {
    if (this != &other) {
        readError_ = other.readError_;
        byName_ = other.byName_;
        byCase_ = other.byCase_;
        hasNear_ = false;
        listings_.clear();
        holdOwnPlaces();
    }
    return *this;
}

// The ordered names' nodes go with the set they belong to, so the iterators held stay true.
FolderIndex::FolderIndex(FolderIndex&& other) noexcept
    : readError_(other.readError_),
      byName_(std::move(other.byName_)),
      byCase_(std::move(other.byCase_)),
      near_(other.near_),
      hasNear_(std::exchange(other.hasNear_, false)),
      listings_(std::move(other.listings_)) {}

FolderIndex& FolderIndex::operator=(FolderIndex&& other) noexcept {
    if (this != &other) {
        readError_ = other.readError_;
        byName_ = std::move(other.byName_);
        byCase_ = std::move(other.byCase_);
        near_ = other.near_;
        // The source gives up its near name, since that node now belongs to this index.
        hasNear_ = std::exchange(other.hasNear_, false);
        listings_ = std::move(other.listings_);
    }
    return *this;
}

// Copied iterators still point into the other index's set. The detach comes before they are
// rewritten, as QHash shares its data between copies and the other index must keep its own. Each
// name in byCase_ must be in byName_, for the result of find is used unchecked.
void FolderIndex::holdOwnPlaces() {
    hasNear_ = false;
    byName_.detach();
    for (auto it = byCase_.cbegin(); it != byCase_.cend(); ++it) byName_.find(*it)->at = it;
}

// The near place is taken only when its neighbour proves it. With a, b, d and near_ at b, "c" lies
// after b and not after d, so d is returned. When the name before near_ also equals the text, an
// earlier one may be first, and the full search decides.
FolderIndex::ByCase::const_iterator FolderIndex::firstFrom(QStringView text) const {
    if (hasNear_) {
        // Tried at the last name placed and the one after it.
        if (CompareIgnoringCase(text, *near_) <= 0) {
            if (near_ == byCase_.cbegin() || CompareIgnoringCase(*std::prev(near_), text) < 0)
                return near_;
        } else {
            const auto next = std::next(near_);
            if (next == byCase_.cend() || CompareIgnoringCase(*next, text) >= 0) return next;
        }
    }
    return byCase_.lower_bound(text);
}

// Differs from firstFrom on equal names: with near_ at "a" and "A" right after it, the text "a"
// must go beyond both, so the full search runs.
FolderIndex::ByCase::const_iterator FolderIndex::firstAfter(QStringView text) const {
    if (hasNear_) {
        if (CompareIgnoringCase(text, *near_) < 0) {
            if (near_ == byCase_.cbegin() || CompareIgnoringCase(*std::prev(near_), text) <= 0)
                return near_;
        } else {
            const auto next = std::next(near_);
            if (next == byCase_.cend() || CompareIgnoringCase(text, *next) < 0) return next;
        }
    }
    return byCase_.upper_bound(text);
}

std::pair<FolderIndex::ByCase::const_iterator, FolderIndex::ByCase::const_iterator>
FolderIndex::sameIgnoringCase(QStringView text) const {
    const auto first = firstFrom(text);
    auto end = first;
    while (end != byCase_.cend() && CompareIgnoringCase(*end, text) == 0) ++end;
    return {first, end};
}

FolderIndex::ByCase::const_iterator FolderIndex::place(const QString& name) {
    // Placed right before the first name after it, which is where the set would put it.
    near_ = byCase_.insert(firstAfter(name), name);
    hasNear_ = true;
    return near_;
}

const FolderEntry* FolderIndex::find(const QString& name) const {
    const auto it = byName_.constFind(name);
    return it == byName_.cend() ? nullptr : &it->entry;
}

const FolderEntry* FolderIndex::findIgnoringCase(const QString& name) const {
    if (const FolderEntry* exact = find(name)) return exact;
    const auto [first, end] = sameIgnoringCase(name);
    // The range keeps the order of arrival, so its last name is the latest one.
    return first == end ? nullptr : find(*std::prev(end));
}

QSet<std::int64_t> FolderIndex::sharedSizes() const {
    QSet<std::int64_t> seen;
    QSet<std::int64_t> shared;
    for (const auto& held : byName_) {
        const FileKey& key = held.entry.key;
        // Only keys with no inode and a known size count here.
        if (key.inode != 0 || key.size < 0) continue;
        if (seen.contains(key.size))
            shared.insert(key.size);
        else
            seen.insert(key.size);
    }
    return shared;
}

bool FolderIndex::takenIgnoringCase(const QString& name, const QString& except) const {
    const auto [first, end] = sameIgnoringCase(name);
    return std::any_of(first, end, [&](const QString& other) { return other != except; });
}

QString FolderIndex::nameTakenIgnoringCase(const QString& name, const QString& except) const {
    const auto [first, end] = sameIgnoringCase(name);
    QString holder;
    for (auto it = first; it != end; ++it) {
        const QString& other = *it;
        if (other == except) continue;
        // An exact match wins wherever it lies in the range; otherwise the first other name found
        // is returned.
        if (other == name) return other;
        if (holder.isEmpty()) holder = other;
    }
    return holder;
}

QStringList FolderIndex::plainFilesNamedAfter(const QString& base) const {
    QStringList found;
    const auto take = [&](const QString& name) {
        const auto it = byName_.constFind(name);
        if (it != byName_.cend() && it->entry.plainFile && !IsHidden(name)) found.append(name);
    };
    const auto [first, end] = sameIgnoringCase(base);
    std::for_each(first, end, take);
    // A second walk is needed because names can lie between the two groups: "a-b" sorts after "a"
    // but before "a.txt", as '-' is less than '.'.
    const QString dotted = base + u'.';
    for (auto it = firstFrom(dotted); it != byCase_.end() && StartsIgnoringCase(*it, dotted); ++it)
        take(*it);
    // Names equal ignoring case were taken in the order they came, so the exact order is still to
    // be made.
    std::sort(found.begin(), found.end(), ListedBefore);
    return found;
}

int FolderIndex::countListedStartingWith(const QString& text) const {
    // Every name the pattern takes begins with the text ignoring case.
    const QString pattern = text + u'*';
    int count = 0;
    for (auto it = firstFrom(text); it != byCase_.end() && StartsIgnoringCase(*it, text); ++it) {
        const auto entry = byName_.constFind(*it);
        if (entry != byName_.cend() && entry->entry.plainFile && !IsHidden(*it) &&
            MatchesWildcard(*it, pattern))
            ++count;
    }
    return count;
}

bool FolderIndex::listed(const FolderEntry& entry, const Listing& listing) const {
    return entry.plainFile && !IsHidden(entry.name) &&
           MatchesWildcard(entry.name, listing.pattern_);
}

std::vector<FolderIndex::Listing::Listed> FolderIndex::listedInOrder(const Listing& listing) const {
    // The names in order ignoring case are the listing sorted; only names equal so still need
    // their exact order.
    std::vector<Listing::Listed> sorted;
    std::vector<QString> sameKey;
    // The inner loop moves `it` past a whole group of equal names, so there is no step here.
    // `first` stays valid meanwhile, as it refers to a name in the set's own node.
    for (auto it = byCase_.begin(); it != byCase_.end();) {
        sameKey.clear();
        const QString& first = *it;
        for (; it != byCase_.end() && CompareIgnoringCase(*it, first) == 0; ++it) {
            const auto entry = byName_.constFind(*it);
            if (entry != byName_.cend() && listed(entry->entry, listing)) sameKey.push_back(*it);
        }
        if (sameKey.size() > 1) std::sort(sameKey.begin(), sameKey.end());
        for (QString& name : sameKey) sorted.push_back({std::move(name)});
    }
    return sorted;
}

QStringList FolderIndex::listed(const QString& pattern) const {
    // This listing never joins listings_, so later changes to the index do not reach it.
    Listing probe;
    probe.pattern_ = pattern;
    std::vector<Listing::Listed> sorted = listedInOrder(probe);
    QStringList names;
    names.reserve(static_cast<qsizetype>(sorted.size()));
    for (Listing::Listed& listed : sorted) names.append(std::move(listed.name));
    return names;
}

const FolderIndex::Listing& FolderIndex::listing(const QString& pattern) {
    for (const auto& existing : listings_)
        if (existing->pattern_ == pattern) return *existing;
    // Each listing is held by pointer, so references given out earlier stay good when listings_
    // grows. Assigning another index to this one ends them.
    auto made = std::make_unique<Listing>();
    made->pattern_ = pattern;
    made->assign(listedInOrder(*made));
    listings_.push_back(std::move(made));
    return *listings_.back();
}

void FolderIndex::removed(const QString& name) {
    const auto it = byName_.find(name);
    if (it == byName_.end()) return;
    // The listings go first, since the entry is needed to tell which of them hold the name.
    for (const auto& listing : listings_)
        if (listed(it->entry, *listing)) listing->erase({name});
    if (hasNear_ && near_ == it->at) {
        // The next name stands in for it, where there is one.
        near_ = std::next(near_);
        hasNear_ = near_ != byCase_.cend();
    }
    // The iterator lives in the hash's entry, so the set is changed before that entry is erased.
    byCase_.erase(it->at);
    byName_.erase(it);
}

void FolderIndex::found(const FolderEntry& entry) {
    // A name already held keeps its old entry. Without this check place would add the name to the
    // multiset a second time.
    if (contains(entry.name)) return;
    byName_.insert(entry.name, {entry, place(entry.name)});
    for (const auto& listing : listings_)
        if (listed(entry, *listing)) listing->insert({entry.name});
}

void FolderIndex::renamed(const QString& from, const QString& to) {
    const auto it = byName_.find(from);
    if (it == byName_.end()) return;
    // The quick way needs a free new name, as byName_ holds one entry for each name.
    if (from != to && !byName_.contains(to)) {
        // The entry moves under its new name, its place among the ordered names reused.
        Held held = std::move(*it);
        byName_.erase(it);
        // Done while the entry still has its old name, which decides the listings it is in.
        for (const auto& listing : listings_)
            if (listed(held.entry, *listing)) listing->erase({held.entry.name});
        // near_ must leave the node before it is taken out. If that leads to the end, the flag is
        // cleared below, because firstAfter reads the name at near_.
        if (hasNear_ && near_ == held.at) near_ = std::next(near_);
        auto node = byCase_.extract(held.at);
        hasNear_ = hasNear_ && near_ != byCase_.cend();
        // A name in the set cannot be changed in place, as its order depends on it; once
        // extracted, the node can take the new name and go back in without a new allocation.
        node.value() = to;
        held.entry.name = to;
        near_ = held.at = byCase_.insert(firstAfter(to), std::move(node));
        hasNear_ = true;
        for (const auto& listing : listings_)
            if (listed(held.entry, *listing)) listing->insert({to});
        byName_.emplace(to, std::move(held));
        return;
    }
    // Copied because removed destroys the original. When both names are the same, the second
    // removal finds nothing and the entry is put back, now last among names equal ignoring case.
    FolderEntry entry = it->entry;
    removed(from);
    removed(to);  // only a case-only rename on a file system that ignores case meets one
    entry.name = to;
    found(entry);
}
