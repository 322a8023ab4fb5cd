// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_journal.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <thread>

#include "platform/error_reason.h"
#include "platform/errors.h"
#include "platform/folder_calls.h"
#include "platform/paths.h"
#include "series/operations.h"

namespace {

const QByteArray Magic = "tolvek_jpg journal 1";

// The words between the numbers of the folder line, and the keying it ends with.
constexpr const char* FolderDevice = "device";
constexpr const char* FolderInode = "inode";
constexpr const char* FolderGeneration = "generation";
constexpr const char* FolderKeys = "keys";
constexpr const char* KeysBySize = "size";
constexpr const char* KeysByContent = "content";
constexpr const char* UnknownDisk = "-";

QByteArray Keyword(JournalLine line) { return QByteArray(KindOf(line).keyword); }
// The keyword of a line of fields, with the blank that follows it.
QByteArray Opening(JournalLine line) { return Keyword(line) + ' '; }

bool Plain(unsigned char c) { return c > 0x20 && c < 0x7F && c != '%'; }

QByteArray Escaped(const QString& name) { return EscapeBytes(NativePath(name)); }

std::optional<QString> Unescaped(const QByteArray& text) {
    const std::optional<QByteArray> bytes = UnescapeBytes(text);
    if (!bytes) return std::nullopt;
    return NameOfNativeBytes(*bytes);
}

std::optional<std::uint64_t> Number(const QByteArray& text) {
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// The number a journal line keeps of a file: its inode, or on a disk keyed by content its
// size and the hash of its ends.
QByteArray KeyNumber(const FileKey& key) {
    if (key.inode != 0) return QByteArray::number(qulonglong(key.inode));
    QByteArray number = QByteArray::number(qulonglong(std::max<std::int64_t>(key.size, 0)));
    if (key.hash != 0)
        number += ':' + QByteArray::number(qulonglong(key.hash), 16).rightJustified(16, '0');
    return number;
}

// Exactly 16 lowercase hex digits, as KeyNumber writes them; never 0.
std::optional<std::uint64_t> HashNumber(const QByteArray& text) {
    if (text.size() != 16 || !std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        }))
        return std::nullopt;
    const qulonglong hash = text.toULongLong(nullptr, 16);
    if (hash == 0) return std::nullopt;
    return hash;
}

// Appended in place: a plan of many renames is written as one block.
void AppendRenameFields(QByteArray& out, const JournalRename& r) {
    out += KeyNumber(r.key());
    out += ' ';
    out += QByteArray::number(qlonglong(r.mtime));
    out += ' ';
    out += Escaped(r.source);
    out += ' ';
    out += Escaped(r.target);
}

// The key a journal line's number and modification time stand for on a disk keyed so.
std::optional<FileKey> ParseKey(const QByteArray& number, const QByteArray& mtimeText,
                                FileKeying keying) {
    const qsizetype colon = keying == FileKeying::content ? number.indexOf(':') : -1;
    const auto n = Number(colon < 0 ? number : number.left(colon));
    bool mtimeOk = false;
    const qlonglong mtime = mtimeText.toLongLong(&mtimeOk);
    if (!n || !mtimeOk) return std::nullopt;
    if (keying == FileKeying::inode) return FileKey{*n, mtime};
    if (*n > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    std::uint64_t hash = 0;
    if (colon >= 0) {
        const auto parsed = HashNumber(number.mid(colon + 1));
        if (!parsed) return std::nullopt;
        hash = *parsed;
    }
    return FileKey{0, mtime, std::int64_t(*n), hash};
}

QByteArray RenameFields(const JournalRename& r) {
    QByteArray fields;
    AppendRenameFields(fields, r);
    return fields;
}

std::optional<JournalRename> ParseRename(const QList<QByteArray>& f, FileKeying keying) {
    if (f.size() != 5) return std::nullopt;
    const auto key = ParseKey(f[1], f[2], keying);
    const auto source = Unescaped(f[3]);
    const auto target = Unescaped(f[4]);
    if (!key || !source || !target) return std::nullopt;
    return JournalRename{key->inode, *source, *target, key->mtime, key->size, key->hash};
}

// An existing journal opened to add lines: a plain file, never through a link.
int OpenToAppend(const QString& path) {
    const int fd = ::open(NativePath(path).constData(),
                          O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// The folder path as the kernel is to open it: without the separator at its end, so that
// O_NOFOLLOW looks at the folder's own entry and not at what it points to.
QByteArray FolderEntryPath(const QString& folder) {
    QString path = folder;
    while (path.size() > 1 && path.endsWith(PathDelim)) path.chop(1);
    return NativePath(path);
}

bool JournalFolderIsLink(const QString& journalFolder) {
    struct stat st {};
    return ::lstat(FolderEntryPath(journalFolder).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString LinkedFolderRefusal(const QString& journalFolder) {
    return QCoreApplication::translate(
               "RunJournal",
               "Папка журналов \"%1\" — символическая ссылка: программа не ведёт журналы через "
               "ссылку, поэтому отмена и восстановление после сбоя недоступны")
        .arg(journalFolder);
}

// The journal folder opened as the folder it is, never through a link; raises FileError.
class JournalFolder {
  public:
    explicit JournalFolder(const QString& journalFolder)
        : fd_(::open(FolderEntryPath(journalFolder).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (fd_ >= 0) return;
        if (JournalFolderIsLink(journalFolder)) throw FileError(LinkedFolderRefusal(journalFolder));
        throw FileError(QCoreApplication::translate("RunJournal", "Unable to create directory %1")
                            .arg(journalFolder));
    }
    ~JournalFolder() { ::close(fd_); }
    JournalFolder(const JournalFolder&) = delete;
    JournalFolder& operator=(const JournalFolder&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// How long a journal's own lock is waited for before the run gives up and says why.
constexpr int JournalLockWaitMs = 3000;

// Takes the journal's lock, waiting a bounded time for another holder to let go; false when
// it does not. A file system that keeps no locks is written without.
bool LockJournal(int fd) {
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;
        if (waited.elapsed() >= JournalLockWaitMs) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

FileError JournalBusy(const QString& path) {
    return FileError(QCoreApplication::translate(
                         "RunJournal",
                         "Журнал операции \"%1\" занят: его ведёт операция в другом окне "
                         "программы. Ничего не изменено, повторите позже")
                         .arg(path));
}

bool IsJournalName(const QString& name) { return name.endsWith(QLatin1String(".journal")); }

QStringList JournalNames(const QString& journalFolder) {
    if (JournalFolderIsLink(journalFolder)) return {};
    QStringList names =
        QDir(journalFolder).entryList({QStringLiteral("*.journal")}, QDir::Files, QDir::Name);
    // The names begin with the time they were made, so sorting by name sorts by age.
    names.sort();
    return names;
}

}  // namespace

QString NameOfNativeBytes(const QByteArray& bytes) { return DecodeNativeName(bytes); }

std::optional<FolderId> IdentifyFolder(const QString& path) {
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool ok = FolderCalls::current().folderStatus(fd, st) == 0;
    // File systems without generation numbers leave it 0, which then tells nothing apart.
    int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) generation = 0;
    const FileKeying keying = KeyingOfDisk(fd);
    ::close(fd);
    if (!ok) return std::nullopt;
    FolderId id{IncludeTrailingPathDelimiter(path), std::uint64_t(st.st_dev),
                std::uint64_t(st.st_ino), std::uint64_t(unsigned(generation)), keying};
    if (keying != FileKeying::inode) id.disk = LastingDiskName(id.device);
    return id;
}

QByteArray EscapeBytes(const QByteArray& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    // Most names need no escape: they are kept as they are, without a copy.
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char ch) { return Plain(static_cast<unsigned char>(ch)); }))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (Plain(c)) {
            out.append(ch);
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

std::optional<QByteArray> UnescapeBytes(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            if (i + 2 >= text.size()) return std::nullopt;
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (!ok) return std::nullopt;
            out.append(char(value));
            i += 2;
        } else if (Plain(c)) {
            out.append(char(c));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

int JournalRecord::firstUntried() const {
    int next = 0;
    for (int k = 0; k < int(outcomes.size()); ++k)
        if (outcomes[std::size_t(k)] != Outcome::Pending) next = k + 1;
    return next;
}

QString DefaultJournalFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return IncludeTrailingPathDelimiter(base) + QStringLiteral("tolvek_jpg/");
}

namespace {

// A journal file opened for reading: never through a link, never waiting on a pipe or a
// device, and only when it is a plain file no larger than a journal can be.
class JournalFile {
  public:
    explicit JournalFile(const QString& path) {
        fd_ = ::open(NativePath(path).constData(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 &&
            (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MaxJournalBytes)) {
            ::close(fd_);
            fd_ = -1;
        }
        if (fd_ >= 0) size_ = st.st_size;
    }
    ~JournalFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    qint64 size() const { return size_; }

    // Up to `count` bytes from `offset`; nothing when the file cannot be read. A file that
    // grows while it is read gives no more than it held when opened.
    std::optional<QByteArray> read(qint64 offset, qint64 count) const {
        count = std::max<qint64>(0, std::min(count, size_ - offset));
        QByteArray bytes(count, Qt::Uninitialized);
        qint64 got = 0;
        while (got < count) {
            const ssize_t n =
                ::pread(fd_, bytes.data() + got, std::size_t(count - got), off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            got += n;
        }
        bytes.truncate(got);
        return bytes;
    }

  private:
    int fd_ = -1;
    qint64 size_ = 0;
};

// A journal's lines one at a time, read through a window of the file that holds a few of
// them: reading a journal costs its parsed lines, not a second copy of the whole file.
class JournalLines {
  public:
    explicit JournalLines(const JournalFile& file) : file_(file) {}

    // The next line, without its end, valid until the next call; false at the end of the
    // file, or when it cannot be read or holds a line no journal writes (`failed`).
    bool next(QByteArrayView& line) {
        for (;;) {
            const qsizetype end = buffer_.indexOf('\n', at_);
            // The byte after the line is kept in the window too, for closedAfter().
            if (end >= 0 && (end + 1 < buffer_.size() || atEnd())) {
                line = QByteArrayView(buffer_).sliced(at_, end - at_);
                at_ = end + 1;
                return true;
            }
            // No line of a journal comes near the window's size: one that does is damage, and
            // is not held in memory to find its end.
            if (end < 0 && buffer_.size() - at_ >= Window) {
                failed_ = true;
                return false;
            }
            if (atEnd()) {
                if (at_ >= buffer_.size()) return false;
                line = QByteArrayView(buffer_).sliced(at_);
                at_ = buffer_.size();
                return true;
            }
            if (!fill()) return false;
        }
    }
    // Whether the line last given is the last of the file, or is followed by an empty line.
    bool closedAfter() const { return at_ >= buffer_.size() || buffer_[at_] == '\n'; }
    bool failed() const { return failed_; }

  private:
    static constexpr qint64 Window = qint64(1) << 20;

    bool atEnd() const { return read_ >= file_.size(); }

    bool fill() {
        buffer_.remove(0, at_);
        at_ = 0;
        const std::optional<QByteArray> more = file_.read(read_, Window);
        if (!more || more->isEmpty()) {
            failed_ = !more.has_value();
            read_ = file_.size();
            return !failed_;
        }
        buffer_ += *more;
        read_ += more->size();
        return true;
    }

    const JournalFile& file_;
    QByteArray buffer_;
    qsizetype at_ = 0;
    qint64 read_ = 0;
    bool failed_ = false;
};

// The menu's operations that keep a journal, and the runs of the journal's own.
bool KnownOperation(const QByteArray& name) {
    static const QByteArrayList own = {"undo", "redo", "finish", "delete"};
    return own.contains(name) || OperationNamed(QString::fromLatin1(name));
}

std::optional<QString> PlainName(const QByteArray& text) {
    const std::optional<QString> name = Unescaped(text);
    if (!name || !IsNameInFolder(*name)) return std::nullopt;
    return name;
}

std::optional<JournalRename> ParsePlainRename(const QList<QByteArray>& f, FileKeying keying) {
    std::optional<JournalRename> rename = ParseRename(f, keying);
    if (!rename || !IsNameInFolder(rename->source) || !IsNameInFolder(rename->target))
        return std::nullopt;
    return rename;
}

// Optional trailing "<inode> <mtime>" of a thumbnail line; unknown when there is none.
std::optional<FileKey> ThumbnailKey(const QList<QByteArray>& f, FileKeying keying) {
    if (f.size() == 2) return FileKey{};
    if (f.size() != 4) return std::nullopt;
    return ParseKey(f[2], f[3], keying);
}

constexpr bool InTableOrder() {
    for (std::size_t i = 0; i < std::size(JournalLineKinds); ++i)
        if (std::size_t(JournalLineKinds[i].line) != i) return false;
    return true;
}
static_assert(InTableOrder(), "JournalLineKinds lists the kinds in the order of JournalLine");

// The kind of line that opens with `keyword`; nothing when no journal writes it.
const JournalLineKind* KindOfKeyword(QByteArrayView keyword) {
    for (const JournalLineKind& kind : JournalLineKinds)
        if (keyword == kind.keyword) return &kind;
    return nullptr;
}

// Reads journal lines into a record, one at a time, each checked as strictly as what a user
// types: a line that does not hold what its key says is malformed.
class JournalParser {
  public:
    explicit JournalParser(JournalRecord& record) : r_(record) {}

    // False when the line is malformed. `headerOnly`: the lines that open the journal, before
    // its plan, are read and no others.
    bool line(const QByteArray& line, bool headerOnly = false) {
        const QList<QByteArray> f = line.split(' ');
        const JournalLineKind* kind = KindOfKeyword(f.front());
        if (!kind) return false;
        if (headerOnly && kind->place != JournalPlace::header &&
            kind->place != JournalPlace::either)
            return false;
        if (kind->names) return f.size() == 2 && named(f[1], r_.*kind->names);
        if (kind->thumbnails) return thumbnail(*kind, f);
        if (kind->inTrash) return f.size() == 3 && inTrash(f, r_.*kind->inTrash);
        // Even cut short, an unplanned rename's line says that the rename under way ended.
        if (kind->line == JournalLine::extra) return extra(f);
        if (f.size() == 1) return flag(kind->line);
        return fields(kind->line, f);
    }

    // Header lines only: true at the first line that is no header line.
    static bool headerDone(const QByteArray& line) {
        return line.startsWith(Keyword(JournalLine::plan) + ' ') ||
               line == Keyword(JournalLine::start);
    }

  private:
    // The lines of a kind of their own.
    bool fields(JournalLine line, const QList<QByteArray>& f) {
        switch (line) {
            case JournalLine::operation:
                if (f.size() != 2 || !KnownOperation(f[1])) return false;
                r_.operation = QString::fromLatin1(f[1]);
                return true;
            case JournalLine::folder:
                return (f.size() == 8 ||
                        (f.size() == 10 && f[8] == FolderKeys && f[9] == KeysBySize) ||
                        (f.size() == 11 && f[8] == FolderKeys && f[9] == KeysByContent)) &&
                       f[2] == FolderDevice && f[4] == FolderInode && f[6] == FolderGeneration &&
                       folder(f);
            case JournalLine::undoes:
                if (f.size() != 2) return false;
                r_.undoes = QString::fromLatin1(f[1]);
                return IsNameInFolder(r_.undoes) && r_.undoes.endsWith(QLatin1String(".journal"));
            case JournalLine::param:
                return f.size() == 3 && param(f[1], f[2]);
            case JournalLine::plan:
                return !r_.started && plan(f);
            case JournalLine::done:
                return f.size() == 2 && outcome(f[1], JournalRecord::Outcome::Done);
            case JournalLine::refused:
                return f.size() == 2 && outcome(f[1], JournalRecord::Outcome::Refused);
            case JournalLine::via:
                return f.size() == 4 && step(RenameStep::Kind::throughTemporary, f[1], f[3], f[2]);
            case JournalLine::linking:
                return f.size() == 3 && step(RenameStep::Kind::link, f[1], f[2]);
            case JournalLine::claiming:
                return f.size() == 3 && step(RenameStep::Kind::claim, f[1], f[2]);
            case JournalLine::pass: {
                const auto n = f.size() == 2 ? Number(f[1]) : std::nullopt;
                if (!n || *n > std::uint64_t(std::numeric_limits<int>::max())) return false;
                r_.passPictures = int(*n);
                return true;
            }
            default:
                return false;
        }
    }

    bool flag(JournalLine line) {
        switch (line) {
            case JournalLine::start:
                return r_.started = true;
            case JournalLine::stamped:
                return r_.folder.timesStamped = true;
            case JournalLine::kept:
                return r_.folder.timesKept = true;
            case JournalLine::end:
                return r_.ended = true;
            case JournalLine::left:
                return r_.left = true;
            default:
                return false;
        }
    }

    bool param(const QByteArray& key, const QByteArray& value) {
        const auto name = Unescaped(key);
        const auto text = Unescaped(value);
        if (name && text) r_.params.insert(*name, *text);
        return name && text;
    }

    bool folder(const QList<QByteArray>& f) {
        const auto path = Unescaped(f[1]);
        const auto device = Number(f[3]);
        const auto inode = Number(f[5]);
        const auto generation = Number(f[7]);
        // A run's folder is always named in full, and by no detour.
        if (!path || !device || !inode || !generation || !path->startsWith(PathDelim) ||
            !path->endsWith(PathDelim) || path->contains(QLatin1String("/../")) ||
            path->contains(QLatin1String("/./")))
            return false;
        // The plan's keys are read as the folder line says; it comes before them.
        if (!r_.planned.empty()) return false;
        const FileKeying keying = f.size() == 8    ? FileKeying::inode
                                  : f.size() == 10 ? FileKeying::size
                                                   : FileKeying::content;
        QByteArray disk;
        if (keying == FileKeying::content && f[10] != UnknownDisk) {
            const auto name = UnescapeBytes(f[10]);
            if (!name || name->isEmpty()) return false;
            disk = *name;
        }
        r_.folder = {*path, *device, *inode, *generation, keying, disk};
        return true;
    }

    bool plan(const QList<QByteArray>& f) {
        const auto rename = ParsePlainRename(f, r_.folder.keying);
        if (!rename) return false;
        r_.planned.push_back(*rename);
        r_.outcomes.push_back(JournalRecord::Outcome::Pending);
        return true;
    }

    bool step(RenameStep::Kind kind, const QByteArray& source, const QByteArray& target,
              const QByteArray& temporary = {}) {
        const auto from = PlainName(source);
        const auto to = PlainName(target);
        const auto through =
            temporary.isEmpty() ? std::optional<QString>(QString()) : PlainName(temporary);
        if (!from || !to || !through || *from == *to) return false;
        r_.openSteps.push_back({kind, *from, *to, *through});
        return true;
    }

    bool outcome(const QByteArray& text, JournalRecord::Outcome value) {
        const auto k = Number(text);
        if (!k || *k < 1 || *k > r_.planned.size()) return false;
        r_.openSteps.clear();
        JournalRecord::Outcome& known = r_.outcomes[std::size_t(*k - 1)];
        // A rename is made once: a line said again adds nothing.
        if (value == JournalRecord::Outcome::Done && known != value)
            r_.made.push_back(r_.planned[*k - 1]);
        known = value;
        return true;
    }

    bool extra(const QList<QByteArray>& f) {
        r_.openSteps.clear();
        const auto rename = ParsePlainRename(f, r_.folder.keying);
        if (rename) r_.made.push_back(*rename);
        return bool(rename);
    }

    bool thumbnail(const JournalLineKind& kind, const QList<QByteArray>& f) {
        const std::optional<FileKey> fileKey = ThumbnailKey(f, r_.folder.keying);
        if (!fileKey || (kind.keyed && !fileKey->known())) return false;
        const auto name = PlainName(f[1]);
        if (name) (r_.*kind.thumbnails).push_back({*name, *fileKey});
        return bool(name);
    }

    static bool named(const QByteArray& text, QStringList& list) {
        const auto name = PlainName(text);
        if (name) list.append(*name);
        return bool(name);
    }

    // Where the entry went is checked against the trash when it is used: here only that it
    // is a full path of a trash's files/ folder.
    static bool inTrash(const QList<QByteArray>& f, std::vector<JournalTrashEntry>& entries) {
        const auto name = PlainName(f[1]);
        const auto place = Unescaped(f[2]);
        if (!name || !place || !place->startsWith(PathDelim) ||
            place->contains(QLatin1String("/../")) ||
            !ExtractFilePath(*place).endsWith(QLatin1String("/files/")) ||
            !IsNameInFolder(ExtractFileName(*place)))
            return false;
        entries.push_back({*name, *place});
        return true;
    }

    JournalRecord& r_;
};

// The header of a journal: its first lines up to the plan. Nothing when it is no journal.
std::optional<JournalRecord> ReadHeader(const JournalFile& file, const QString& path) {
    constexpr qint64 HeaderBytes = 64 * 1024;
    const std::optional<QByteArray> head = file.read(0, HeaderBytes);
    if (!head) return std::nullopt;
    const QList<QByteArray> lines = head->split('\n');
    if (lines.size() < 2 || lines.front() != Magic) return std::nullopt;
    JournalRecord record;
    record.fileName = ExtractFileName(path);
    JournalParser parser(record);
    for (qsizetype i = 1; i + 1 < lines.size() && !JournalParser::headerDone(lines[i]); ++i)
        if (!parser.line(lines[i], true)) return std::nullopt;
    if (record.operation.isEmpty() || record.folder.path.isEmpty()) return std::nullopt;
    return record;
}

// The lines at the end of a journal, the last one first; a line the window begins inside
// of is left out.
QList<QByteArray> TailLines(const JournalFile& file) {
    constexpr qint64 TailBytes = 4096;
    const qint64 from = std::max<qint64>(0, file.size() - TailBytes);
    const std::optional<QByteArray> tail = file.read(from, TailBytes);
    if (!tail) return {};
    QList<QByteArray> lines = tail->split('\n');
    if (from > 0 && !lines.isEmpty()) lines.removeFirst();
    std::reverse(lines.begin(), lines.end());
    return lines;
}

// The last line of a journal says whether its run came to an end or was left.
QByteArray LastLine(const QList<QByteArray>& tail) {
    for (const QByteArray& line : tail)
        if (!line.isEmpty()) return line;
    return {};
}

// Whether the run began to change its folder, told by the end of the journal alone: every
// line after "start" says what the run did, every one before it is the header or the plan
// ("stamped" and "kept" may be either). The last line says nothing: a crash may have torn it (and
// when the file ends with its newline, it is empty). Nothing when the window shows no line that
// tells: the journal is then read whole.
std::optional<bool> StartedByTail(const QList<QByteArray>& tail) {
    for (qsizetype i = 1; i < tail.size(); ++i) {
        const QByteArray& line = tail[i];
        if (line.isEmpty()) continue;
        if (line == Magic) return false;
        const JournalLineKind* kind = KindOfKeyword(line.left(line.indexOf(' ')));
        if (!kind) return std::nullopt;
        // "stamped" and "kept" alone may stand on either side of "start".
        if (kind->place == JournalPlace::either && !line.contains(' ')) continue;
        if (kind->place == JournalPlace::either) return std::nullopt;
        return kind->place == JournalPlace::run;
    }
    return std::nullopt;
}

// The journal's lines into a record, those that `wanted` takes when it is given.
std::optional<JournalRecord> ReadWhole(
    const JournalFile& file, const QString& path,
    const std::function<bool(const QByteArray&)>& wanted = nullptr) {
    JournalLines lines(file);
    QByteArrayView line;
    if (!lines.next(line) || line != QByteArrayView(Magic)) return std::nullopt;
    JournalRecord record;
    record.fileName = ExtractFileName(path);
    JournalParser parser(record);
    while (lines.next(line)) {
        // A line cut short by a crash is the last one; it says nothing.
        if (line.isEmpty()) continue;
        const QByteArray text = QByteArray::fromRawData(line.data(), line.size());
        if (wanted && !wanted(text)) continue;
        // Only a line cut short by a crash may be malformed: the last one, or one that a repair
        // closed with an empty line before going on.
        const bool last = lines.closedAfter();
        if (!parser.line(text) && !last) return std::nullopt;
    }
    if (lines.failed() || record.operation.isEmpty() || record.folder.path.isEmpty())
        return std::nullopt;
    return record;
}

}  // namespace

bool IsNameInFolder(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(PathDelim) && !name.contains(QChar(0));
}

std::optional<JournalRecord> ReadJournal(const QString& path, JournalPart part) {
    const JournalFile file(path);
    if (!file.isOpen()) return std::nullopt;
    if (part == JournalPart::Outline) {
        const QList<QByteArray> tail = TailLines(file);
        const QByteArray last = LastLine(tail);
        const bool ended = last == Keyword(JournalLine::end);
        const bool left = last == Keyword(JournalLine::left);
        const bool finished = ended || left;
        const std::optional<bool> started =
            finished ? std::optional<bool>(true) : StartedByTail(tail);
        if (started) {
            std::optional<JournalRecord> record = ReadHeader(file, path);
            if (record) {
                record->started = *started;
                record->ended = ended;
                record->left = left;
                record->whole = false;
            }
            return record;
        }
    }
    return ReadWhole(file, path);
}

std::optional<JournalCounts> CountJournal(const QString& path) {
    const JournalFile file(path);
    if (!file.isOpen()) return std::nullopt;
    JournalLines lines(file);
    QByteArrayView line;
    if (!lines.next(line) || line != QByteArrayView(Magic)) return std::nullopt;
    JournalCounts counts;
    std::vector<JournalRecord::Outcome> outcomes;
    QSet<std::size_t> written;
    const auto outcome = [&outcomes](QByteArrayView number, JournalRecord::Outcome value) {
        bool ok = false;
        const qulonglong k = number.toULongLong(&ok);
        if (ok && k >= 1 && k <= outcomes.size()) outcomes[std::size_t(k - 1)] = value;
        return ok && k >= 1 && k <= outcomes.size() && value == JournalRecord::Outcome::Done;
    };
    while (lines.next(line)) {
        // Only the key and the first field count here: the lines are read through as fast as
        // the disk gives them, and checked when the run is repaired.
        const qsizetype blank = line.indexOf(' ');
        if (blank < 0) continue;
        const QByteArrayView key = line.first(blank);
        const QByteArrayView rest = line.sliced(blank + 1);
        const QByteArrayView field =
            rest.first(rest.indexOf(' ') < 0 ? rest.size() : rest.indexOf(' '));
        if (key == KindOf(JournalLine::plan).keyword) {
            outcomes.push_back(JournalRecord::Outcome::Pending);
        } else if (key == KindOf(JournalLine::done).keyword) {
            counts.changed = outcome(field, JournalRecord::Outcome::Done) || counts.changed;
        } else if (key == KindOf(JournalLine::refused).keyword) {
            outcome(field, JournalRecord::Outcome::Refused);
        } else if (key == KindOf(JournalLine::extra).keyword) {
            counts.changed = true;
        } else if (key == KindOf(JournalLine::thumb).keyword ||
                   key == KindOf(JournalLine::replaced).keyword) {
            counts.changed = true;
            written.insert(qHash(field));
        }
    }
    if (lines.failed()) return std::nullopt;
    counts.planned = qsizetype(outcomes.size());
    counts.renamed = std::count(outcomes.begin(), outcomes.end(), JournalRecord::Outcome::Done);
    for (qsizetype k = 0; k < qsizetype(outcomes.size()); ++k)
        if (outcomes[std::size_t(k)] != JournalRecord::Outcome::Pending) counts.untried = k + 1;
    counts.thumbnails = written.size();
    return counts;
}

std::optional<JournalRecord> ReadPlanWindow(const QString& path, std::size_t first,
                                            std::size_t count) {
    const JournalFile file(path);
    if (!file.isOpen()) return std::nullopt;
    const QByteArray planLine = Keyword(JournalLine::plan) + ' ';
    std::size_t planned = 0;
    return ReadWhole(file, path, [&](const QByteArray& line) {
        if (line.startsWith(planLine)) {
            const std::size_t k = planned++;
            return k >= first && k < first + count;
        }
        // What the run did after its plan is not wanted here.
        const JournalLineKind* kind = KindOfKeyword(line.left(line.indexOf(' ')));
        return kind && kind->place != JournalPlace::run;
    });
}

QString JournalFolderProblem(const QString& journalFolder) {
    if (JournalFolderIsLink(journalFolder)) return LinkedFolderRefusal(journalFolder);
    const int fd = ::open(FolderEntryPath(journalFolder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return {};
        return QCoreApplication::translate("RunJournal",
                                           "Папку журналов \"%1\" не удаётся прочитать (%2): "
                                           "журналы операций в ней программе не видны")
            .arg(journalFolder, ErrorReason(error));
    }
    ::close(fd);
    return {};
}

std::vector<JournalRecord> ReadJournals(const QString& journalFolder, JournalPart part) {
    std::vector<JournalRecord> records;
    for (const QString& name : JournalNames(journalFolder))
        if (auto record = ReadJournal(IncludeTrailingPathDelimiter(journalFolder) + name, part))
            records.push_back(std::move(*record));
    return records;
}

RunJournal::RunJournal(const QString& journalFolder, const QString& operation,
                       const FolderId& folder, const std::vector<JournalRename>& planned,
                       const QMap<QString, QString>& params, const QString& undoes)
    : folder_(IncludeTrailingPathDelimiter(journalFolder)) {
    if (JournalFolderIsLink(folder_)) throw FileError(LinkedFolderRefusal(folder_));
    if (!QDir().mkpath(folder_))
        throw FileError(QCoreApplication::translate("RunJournal", "Unable to create directory %1")
                            .arg(folder_));
    const JournalFolder dir(folder_);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int attempt = 0; fd_ < 0; ++attempt) {
        fileName_ = QStringLiteral("%1-%2-%3.journal")
                        .arg(stamp)
                        .arg(::getpid())
                        .arg(attempt, 3, 10, QLatin1Char('0'));
        fd_ = ::openat(dir.fd(), NativePath(fileName_).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0 && (errno != EEXIST || attempt > 999))
            throw FileError(
                QCoreApplication::translate("RunJournal", "Unable to create file %1: %2")
                    .arg(path(), SystemReason(errno)));
    }
    // Held while the run goes on, so that another start of the program does not take a run
    // in progress for one cut short, nor prunes it; the kernel lets go of it when the process
    // ends.
    if (!LockJournal(fd_)) {
        ::close(fd_);
        fd_ = -1;
        ::unlinkat(dir.fd(), NativePath(fileName_).constData(), 0);
        throw JournalBusy(path());
    }
    QByteArray head = Magic + '\n';
    head += Opening(JournalLine::operation) + operation.toLatin1() + '\n';
    head += Opening(JournalLine::folder) + Escaped(folder.path) + ' ' + FolderDevice + ' ' +
            QByteArray::number(qulonglong(folder.device)) + ' ' + FolderInode + ' ' +
            QByteArray::number(qulonglong(folder.inode)) + ' ' + FolderGeneration + ' ' +
            QByteArray::number(qulonglong(folder.generation));
    if (folder.keying != FileKeying::inode)
        head += QByteArray(" ") + FolderKeys + ' ' + KeysByContent + ' ' +
                (folder.disk.isEmpty() ? QByteArray(UnknownDisk) : EscapeBytes(folder.disk));
    head += '\n';
    // An undo on a disk seen to stamp renamed files knows it from the start.
    if (folder.timesStamped) head += Keyword(JournalLine::stamped) + '\n';
    if (folder.timesKept) head += Keyword(JournalLine::kept) + '\n';
    if (!undoes.isEmpty()) head += Opening(JournalLine::undoes) + undoes.toLatin1() + '\n';
    for (auto it = params.begin(); it != params.end(); ++it)
        head += Opening(JournalLine::param) + Escaped(it.key()) + ' ' + Escaped(it.value()) + '\n';
    // The plan goes to the disk in one write; its room is made at once, not grown by copies
    // (what a generous guess leaves untouched costs no memory).
    qsizetype room = head.size() + 16;
    for (const JournalRename& r : planned) room += 64 + 3 * (r.source.size() + r.target.size());
    head.reserve(room);
    for (const JournalRename& r : planned) {
        head += Opening(JournalLine::plan);
        AppendRenameFields(head, r);
        head += '\n';
    }
    head += Keyword(JournalLine::start) + '\n';
    writeLine(head, true);
    batched_ = folder.byInode();
    headerWritten_ = true;
    // The folder entry of the new file must be on disk too, or a crash could lose the file.
    ::fsync(dir.fd());
    // A deletion's journal is gone again at its end: it costs no run its place among those kept.
    if (operation != QLatin1String("delete")) PruneJournals(folder_, KeptJournals);
}

RunJournal::RunJournal(const QString& path, bool batched)
    : folder_(ExtractFilePath(path)), fileName_(ExtractFileName(path)), batched_(batched) {
    if (JournalFolderIsLink(folder_)) throw FileError(LinkedFolderRefusal(folder_));
    fd_ = OpenToAppend(path);
    if (fd_ < 0)
        throw FileError(QCoreApplication::translate("RunJournal", "Unable to open file %1: %2")
                            .arg(path, SystemReason(errno)));
    if (!LockJournal(fd_)) {
        ::close(fd_);
        fd_ = -1;
        throw JournalBusy(path);
    }
    headerWritten_ = true;
    // A line torn by the crash would swallow the first line written now.
    writeLine(QByteArrayLiteral("\n\n"), true);
}

RunJournal::~RunJournal() {
    if (fd_ >= 0) {
        try {
            flush();
        } catch (const FileError&) {
            // What could not be written a repair finds on the disk.
        }
        if (unsynced_ > 0) ::fdatasync(fd_);
        ::close(fd_);
    }
}

void RunJournal::flush() {
    qsizetype written = 0;
    while (written < waiting_.size()) {
        const ssize_t n =
            ::write(fd_, waiting_.constData() + written, std::size_t(waiting_.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            waiting_.remove(0, written);
            throw WriteError(error);
        }
        written += n;
    }
    // Kept allocated: the next batch fills the same room.
    waiting_.resize(0);
    waitingLines_ = 0;
}

bool RunJournal::syncDue() const {
    return unsynced_ >= SyncEvery && (!sinceSync_.isValid() || sinceSync_.elapsed() >= syncGapMs_);
}

void RunJournal::writeLine(const QByteArray& line, bool sync) {
    // After the lines waiting, in one write with them.
    waiting_ += line;
    if (!line.endsWith('\n')) waiting_ += '\n';
    ++unsynced_;
    flush();
    if (sync || syncDue()) syncNow();
}

FileError RunJournal::WriteError(int error) const {
    if (!headerWritten_)
        return FileError(QCoreApplication::translate("RunJournal", "Unable to write to %1: %2")
                             .arg(path(), SystemReason(error)));
    // Cut off from its journal, the run must stop at once: what it did so far is on record.
    return FileError(QCoreApplication::translate(
                         "RunJournal",
                         "Журнал операции \"%1\" не удалось дописать (%2). Операция остановлена, "
                         "папка переименована лишь частично. При следующем запуске программа "
                         "предложит завершить операцию или отменить сделанное")
                         .arg(path(), error == ENOSPC ? QCoreApplication::translate(
                                                            "RunJournal", "на диске нет места")
                                                      : SystemReason(error)));
}

void RunJournal::syncNow() {
    flush();
    QElapsedTimer took;
    took.start();
    ::fdatasync(fd_);
    unsynced_ = 0;
    syncGapMs_ = std::max<qint64>(250, 20 * took.elapsed());
    sinceSync_.start();
}

void RunJournal::done(int index) {
    // After a claim or a link, the line waits for the next one and goes in the same write. A
    // rename made so shows the folder's changes that the disk offers no no-replace rename, so
    // every later change of the folder says its step (or its own line) first: this line is on
    // disk before anything else changes. A kill between the two finds the folder as a kill
    // just after the rename finds it, and the steps the journal shows open are still those
    // of the last rename tried.
    if (stepsOpen_ && linkOrClaim_) {
        stepsOpen_ = false;
        waiting_ += Opening(JournalLine::done);
        waiting_ += QByteArray::number(index + 1);
        waiting_ += '\n';
        ++unsynced_;
        ++waitingLines_;
        return;
    }
    // The line of a rename through a temporary name closes its steps at once: a rename
    // without steps may follow it.
    if (!batched_ || stepsOpen_) {
        stepsOpen_ = false;
        writeLine(Opening(JournalLine::done) + QByteArray::number(index + 1));
        return;
    }
    // Written in place: a run of many renames adds one of these for each.
    constexpr std::string_view keyword = KindOf(JournalLine::done).keyword;
    char line[keyword.size() + 16];
    std::memcpy(line, keyword.data(), keyword.size());
    line[keyword.size()] = ' ';
    char* end = std::to_chars(line + keyword.size() + 1, line + sizeof line - 1, index + 1).ptr;
    *end++ = '\n';
    waiting_.append(line, end - line);
    ++unsynced_;
    if (++waitingLines_ < DoneBatch) return;
    flush();
    if (syncDue()) syncNow();
}

void RunJournal::refused(int index) {
    stepsOpen_ = false;
    writeLine(Opening(JournalLine::refused) + QByteArray::number(index + 1));
}

void RunJournal::extra(const JournalRename& rename) {
    stepsOpen_ = false;
    writeLine(Opening(JournalLine::extra) + RenameFields(rename));
}

void RunJournal::step(const RenameStep& step) {
    stepsOpen_ = true;
    linkOrClaim_ = step.kind != RenameStep::Kind::throughTemporary;
    switch (step.kind) {
        case RenameStep::Kind::throughTemporary:
            // On disk before the file leaves its name: a file under a temporary name that no
            // journal tells of would stay hidden from the user for good.
            writeLine(Opening(JournalLine::via) + Escaped(step.source) + ' ' +
                          Escaped(step.temporary) + ' ' + Escaped(step.target),
                      true);
            return;
        case RenameStep::Kind::link:
            writeLine(Opening(JournalLine::linking) + Escaped(step.source) + ' ' +
                      Escaped(step.target));
            return;
        case RenameStep::Kind::claim:
            writeLine(Opening(JournalLine::claiming) + Escaped(step.source) + ' ' +
                      Escaped(step.target));
            return;
    }
}

void RunJournal::writeName(JournalLine line, const QString& name) {
    Q_ASSERT(KindOf(line).names);
    writeLine(Opening(line) + Escaped(name));
}

void RunJournal::write(JournalLine line, const JournalThumbnail& thumbnail) {
    Q_ASSERT(KindOf(line).thumbnails);
    QByteArray text = Opening(line) + Escaped(thumbnail.name);
    const FileKey& key = thumbnail.key;
    if (KindOf(line).keyed || key.known())
        text += ' ' + KeyNumber(key) + ' ' + QByteArray::number(qlonglong(key.mtime));
    writeLine(text);
}

void RunJournal::write(JournalLine line, const JournalTrashEntry& entry) {
    Q_ASSERT(KindOf(line).inTrash);
    writeLine(Opening(line) + Escaped(entry.name) + ' ' + Escaped(entry.entry));
}

void RunJournal::pass(int pictures) {
    writeLine(Opening(JournalLine::pass) + QByteArray::number(pictures));
}

void RunJournal::end() { writeLine(Keyword(JournalLine::end), true); }

void RunJournal::timesStamped() { writeLine(Keyword(JournalLine::stamped)); }

void RunJournal::timesKept() { writeLine(Keyword(JournalLine::kept)); }

bool JournalInUse(const QString& path) {
    const int fd = ::open(NativePath(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

void MarkJournalLeft(const QString& path) {
    const int fd = OpenToAppend(path);
    if (fd < 0) return;
    const QByteArray line = Keyword(JournalLine::left) + '\n';
    if (::write(fd, line.constData(), std::size_t(line.size())) == ssize_t(line.size()))
        ::fdatasync(fd);
    ::close(fd);
}

void PruneJournals(const QString& journalFolder, int keep) {
    const QStringList names = JournalNames(journalFolder);
    for (qsizetype i = 0; i + keep < names.size(); ++i) {
        if (!IsJournalName(names[i])) continue;
        const QString name = IncludeTrailingPathDelimiter(journalFolder) + names[i];
        const QByteArray path = NativePath(name);
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // A link in its place is no journal of a run; the name goes all the same.
            if (errno == ELOOP) ::unlink(path.constData());
            continue;
        }
        // A journal a run is still writing, in this window or another, stays, and so does one
        // whose run was cut short: the next start asks about it. Holding its lock while it goes
        // keeps a run from taking it up in between.
        const bool inUse = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        const std::optional<JournalRecord> outline =
            inUse ? std::nullopt : ReadJournal(name, JournalPart::Outline);
        if (!inUse && !(outline && outline->unfinished())) ::unlink(path.constData());
        ::close(fd);
    }
}
