// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_journal.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/errors.h"
#include "platform/paths.h"

namespace {

const QByteArray Magic = "tolvek_jpg journal 1";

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

// The number a journal line keeps of a file: its inode, or on a disk keyed by size its size.
QByteArray KeyNumber(const FileKey& key) {
    return QByteArray::number(key.inode != 0 ? qulonglong(key.inode)
                                             : qulonglong(std::max<std::int64_t>(key.size, 0)));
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
    const auto n = Number(number);
    bool mtimeOk = false;
    const qlonglong mtime = mtimeText.toLongLong(&mtimeOk);
    if (!n || !mtimeOk) return std::nullopt;
    if (keying == FileKeying::inode) return FileKey{*n, mtime};
    if (*n > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return FileKey{0, mtime, std::int64_t(*n)};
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
    return JournalRename{key->inode, *source, *target, key->mtime, key->size};
}

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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

bool IsJournalName(const QString& name) { return name.endsWith(QLatin1String(".journal")); }

QStringList JournalNames(const QString& journalFolder) {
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
    const bool ok = ::fstat(fd, &st) == 0;
    // File systems without generation numbers leave it 0, which then tells nothing apart.
    int generation = 0;
    if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) generation = 0;
    const FileKeying keying = KeyingOfDisk(fd);
    ::close(fd);
    if (!ok) return std::nullopt;
    return FolderId{IncludeTrailingPathDelimiter(path), std::uint64_t(st.st_dev),
                    std::uint64_t(st.st_ino), std::uint64_t(unsigned(generation)), keying};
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

bool KnownOperation(const QByteArray& name) {
    static const QByteArrayList known = {"rename", "reserve", "order",  "thumbs",
                                         "undo",   "redo",    "finish", "delete"};
    return known.contains(name);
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

// Reads journal lines into a record, one at a time, each checked as strictly as what a user
// types: a line that does not hold what its key says is malformed.
class JournalParser {
  public:
    explicit JournalParser(JournalRecord& record) : r_(record) {}

    // False when the line is malformed.
    bool line(const QByteArray& line) {
        const QList<QByteArray> f = line.split(' ');
        const QByteArray& key = f.front();
        if (key == "plan") return !r_.started && plan(f);
        if (key == "done" && f.size() == 2) return outcome(f[1], JournalRecord::Outcome::Done);
        if (key == "refused" && f.size() == 2)
            return outcome(f[1], JournalRecord::Outcome::Refused);
        if (key == "extra") return extra(f);
        if (key == "thumb" || key == "replaced") return thumbnail(key, f);
        if (key == "making" && f.size() == 2) return named(f[1], r_.coming);
        if ((key == "trashed" || key == "displaced") && f.size() == 3)
            return inTrash(f, key == "trashed" ? r_.trashed : r_.displaced,
                           key == "trashed" ? r_.trashedTo : r_.displacedTo);
        if (key == "trashing" && f.size() == 3) return inTrash(f, r_.trashing, r_.trashingTo);
        if (key == "restoring" && f.size() == 3) return inTrash(f, r_.restoring, r_.restoringFrom);
        if (key == "writing" && f.size() == 4) return writing(f);
        if (key == "pass" && f.size() == 2) {
            const auto n = Number(f[1]);
            if (n && *n <= std::numeric_limits<int>::max()) r_.passPictures = int(*n);
            return bool(n) && *n <= std::numeric_limits<int>::max();
        }
        if (f.size() == 1) return flag(key);
        return header(key, f);
    }

    // Header lines only: true at the first line that is no header line.
    bool headerDone(const QByteArray& line) const {
        return line.startsWith("plan ") || line == "start";
    }

    bool header(const QByteArray& key, const QList<QByteArray>& f) {
        if (key == "operation" && f.size() == 2 && KnownOperation(f[1])) {
            r_.operation = QString::fromLatin1(f[1]);
            return true;
        }
        if (key == "folder" &&
            (f.size() == 8 || (f.size() == 10 && f[8] == "keys" && f[9] == "size")) &&
            f[2] == "device" && f[4] == "inode" && f[6] == "generation")
            return folder(f);
        if (key == "undoes" && f.size() == 2) {
            r_.undoes = QString::fromLatin1(f[1]);
            return IsNameInFolder(r_.undoes) && r_.undoes.endsWith(QLatin1String(".journal"));
        }
        if (key == "param" && f.size() == 3) {
            const auto name = Unescaped(f[1]);
            const auto value = Unescaped(f[2]);
            if (name && value) r_.params.insert(*name, *value);
            return name && value;
        }
        return false;
    }

  private:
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
        r_.folder = {*path, *device, *inode, *generation,
                     f.size() == 10 ? FileKeying::size : FileKeying::inode};
        return true;
    }

    bool plan(const QList<QByteArray>& f) {
        const auto rename = ParsePlainRename(f, r_.folder.keying);
        if (!rename) return false;
        r_.planned.push_back(*rename);
        r_.outcomes.push_back(JournalRecord::Outcome::Pending);
        return true;
    }

    bool outcome(const QByteArray& text, JournalRecord::Outcome value) {
        const auto k = Number(text);
        if (!k || *k < 1 || *k > r_.planned.size()) return false;
        JournalRecord::Outcome& known = r_.outcomes[std::size_t(*k - 1)];
        // A rename is made once: a line said again adds nothing.
        if (value == JournalRecord::Outcome::Done && known != value)
            r_.made.push_back(r_.planned[*k - 1]);
        known = value;
        return true;
    }

    bool extra(const QList<QByteArray>& f) {
        const auto rename = ParsePlainRename(f, r_.folder.keying);
        if (rename) r_.made.push_back(*rename);
        return bool(rename);
    }

    bool thumbnail(const QByteArray& key, const QList<QByteArray>& f) {
        const std::optional<FileKey> fileKey = ThumbnailKey(f, r_.folder.keying);
        if (!fileKey) return false;
        const bool replaced = key == "replaced";
        if (!named(f[1], replaced ? r_.replacedThumbnails : r_.thumbnails)) return false;
        (replaced ? r_.replacedKeys : r_.thumbnailKeys).push_back(*fileKey);
        return true;
    }

    bool writing(const QList<QByteArray>& f) {
        const std::optional<FileKey> fileKey = ThumbnailKey(f, r_.folder.keying);
        if (!fileKey || !fileKey->known() || !named(f[1], r_.writing)) return false;
        r_.writingKeys.push_back(*fileKey);
        return true;
    }

    static bool named(const QByteArray& text, QStringList& list) {
        const auto name = PlainName(text);
        if (name) list.append(*name);
        return bool(name);
    }

    // Where the entry went is checked against the trash when it is used: here only that it
    // is a full path of a trash's files/ folder.
    static bool inTrash(const QList<QByteArray>& f, QStringList& names, QStringList& places) {
        const auto name = PlainName(f[1]);
        const auto place = Unescaped(f[2]);
        if (!name || !place || !place->startsWith(PathDelim) ||
            place->contains(QLatin1String("/../")) ||
            !ExtractFilePath(*place).endsWith(QLatin1String("/files/")) ||
            !IsNameInFolder(ExtractFileName(*place)))
            return false;
        names.append(*name);
        places.append(*place);
        return true;
    }

    bool flag(const QByteArray& key) {
        if (key == "start") return r_.started = true;
        if (key == "end") return r_.ended = true;
        if (key == "left") return r_.left = true;
        return false;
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
    for (qsizetype i = 1; i + 1 < lines.size() && !parser.headerDone(lines[i]); ++i)
        if (!parser.header(lines[i].split(' ').front(), lines[i].split(' '))) return std::nullopt;
    if (record.operation.isEmpty() || record.folder.path.isEmpty()) return std::nullopt;
    return record;
}

// The last line of a journal says whether its run came to an end or was left.
QByteArray LastLine(const JournalFile& file) {
    const std::optional<QByteArray> tail = file.read(std::max<qint64>(0, file.size() - 64), 64);
    if (!tail) return {};
    QByteArray text = *tail;
    while (text.endsWith('\n')) text.chop(1);
    return text.mid(text.lastIndexOf('\n') + 1);
}

std::optional<JournalRecord> ReadWhole(const JournalFile& file, const QString& path) {
    const std::optional<QByteArray> bytes = file.read(0, file.size());
    if (!bytes || !bytes->startsWith(Magic + '\n')) return std::nullopt;
    JournalRecord record;
    record.fileName = ExtractFileName(path);
    JournalParser parser(record);
    // Line by line, without a copy of each.
    const QByteArrayView text(*bytes);
    qsizetype at = Magic.size() + 1;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0) end = text.size();
        const QByteArray line = text.sliced(at, end - at).toByteArray();
        at = end + 1;
        // A line cut short by a crash is the last one; it says nothing.
        if (line.isEmpty()) continue;
        // Only a line cut short by a crash may be malformed: the last one, or one that a repair
        // closed with an empty line before going on.
        const bool last = at >= text.size() || text[at] == '\n';
        if (!parser.line(line) && !last) return std::nullopt;
    }
    if (record.operation.isEmpty() || record.folder.path.isEmpty()) return std::nullopt;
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
    if (part == JournalPart::UnlessFinished) {
        const QByteArray last = LastLine(file);
        if (last == "end" || last == "left") {
            std::optional<JournalRecord> record = ReadHeader(file, path);
            if (record) {
                record->started = true;
                record->ended = last == "end";
                record->left = last == "left";
                record->whole = false;
            }
            return record;
        }
    }
    return ReadWhole(file, path);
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
    if (!QDir().mkpath(folder_))
        throw FileError(QStringLiteral("Unable to create directory %1").arg(folder_));
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int attempt = 0; fd_ < 0; ++attempt) {
        fileName_ = QStringLiteral("%1-%2-%3.journal")
                        .arg(stamp)
                        .arg(::getpid())
                        .arg(attempt, 3, 10, QLatin1Char('0'));
        fd_ = ::open(NativePath(path()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0 && (errno != EEXIST || attempt > 999))
            throw FileError(
                QStringLiteral("Unable to create file %1: %2").arg(path(), ErrorText(errno)));
    }
    // Held while the run goes on, so that another start of the program does not take a run
    // in progress for one cut short; the kernel lets go of it when the process ends.
    ::flock(fd_, LOCK_EX);
    QByteArray head = Magic + '\n';
    head += "operation " + operation.toLatin1() + '\n';
    head += "folder " + Escaped(folder.path) + " device " +
            QByteArray::number(qulonglong(folder.device)) + " inode " +
            QByteArray::number(qulonglong(folder.inode)) + " generation " +
            QByteArray::number(qulonglong(folder.generation)) +
            (folder.keying == FileKeying::size ? " keys size\n" : "\n");
    if (!undoes.isEmpty()) head += "undoes " + undoes.toLatin1() + '\n';
    for (auto it = params.begin(); it != params.end(); ++it)
        head += "param " + Escaped(it.key()) + ' ' + Escaped(it.value()) + '\n';
    for (const JournalRename& r : planned) {
        head += "plan ";
        AppendRenameFields(head, r);
        head += '\n';
    }
    head += "start\n";
    writeLine(head, true);
    headerWritten_ = true;
    // The folder entry of the new file must be on disk too, or a crash could lose the file.
    const int dir = ::open(NativePath(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    // A deletion's journal is gone again at its end: it costs no run its place among those kept.
    if (operation != QLatin1String("delete")) PruneJournals(folder_, KeptJournals);
}

RunJournal::RunJournal(const QString& path)
    : folder_(ExtractFilePath(path)), fileName_(ExtractFileName(path)) {
    fd_ = OpenToAppend(path);
    if (fd_ < 0)
        throw FileError(QStringLiteral("Unable to open file %1: %2").arg(path, ErrorText(errno)));
    ::flock(fd_, LOCK_EX);
    headerWritten_ = true;
    // A line torn by the crash would swallow the first line written now.
    writeLine(QByteArrayLiteral("\n\n"), true);
}

RunJournal::~RunJournal() {
    if (fd_ >= 0) {
        if (unsynced_ > 0) ::fdatasync(fd_);
        ::close(fd_);
    }
}

void RunJournal::writeLine(const QByteArray& line, bool sync) {
    const QByteArray text = line.endsWith('\n') ? line : line + '\n';
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n =
            ::write(fd_, text.constData() + written, std::size_t(text.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw WriteError(errno);
        written += n;
    }
    ++unsynced_;
    if (sync ||
        (unsynced_ >= SyncEvery && (!sinceSync_.isValid() || sinceSync_.elapsed() >= syncGapMs_)))
        syncNow();
}

FileError RunJournal::WriteError(int error) const {
    if (!headerWritten_)
        return FileError(QStringLiteral("Unable to write to %1: %2").arg(path(), ErrorText(error)));
    // Cut off from its journal, the run must stop at once: what it did so far is on record.
    return FileError(
        QStringLiteral("Журнал операции \"%1\" не удалось дописать (%2). Операция остановлена, "
                       "папка переименована лишь частично. При следующем запуске программа "
                       "предложит завершить операцию или отменить сделанное")
            .arg(path(),
                 error == ENOSPC ? QStringLiteral("на диске нет места") : ErrorText(error)));
}

void RunJournal::syncNow() {
    QElapsedTimer took;
    took.start();
    ::fdatasync(fd_);
    unsynced_ = 0;
    syncGapMs_ = std::max<qint64>(250, 20 * took.elapsed());
    sinceSync_.start();
}

void RunJournal::done(int index) { writeLine("done " + QByteArray::number(index + 1)); }

void RunJournal::refused(int index) { writeLine("refused " + QByteArray::number(index + 1)); }

void RunJournal::extra(const JournalRename& rename) { writeLine("extra " + RenameFields(rename)); }

void RunJournal::thumbnailComing(const QString& name) { writeLine("making " + Escaped(name)); }

void RunJournal::thumbnail(const QString& name, bool replaced, FileKey key) {
    QByteArray line = (replaced ? "replaced " : "thumb ") + Escaped(name);
    if (key.known()) line += ' ' + KeyNumber(key) + ' ' + QByteArray::number(qlonglong(key.mtime));
    writeLine(line);
}

void RunJournal::displaced(const QString& name, const QString& pathInTrash) {
    writeLine("displaced " + Escaped(name) + ' ' + Escaped(pathInTrash));
}

void RunJournal::trashed(const QString& name, const QString& pathInTrash) {
    writeLine("trashed " + Escaped(name) + ' ' + Escaped(pathInTrash));
}

void RunJournal::trashing(const QString& name, const QString& pathInTrash) {
    writeLine("trashing " + Escaped(name) + ' ' + Escaped(pathInTrash));
}

void RunJournal::restoring(const QString& name, const QString& pathInTrash) {
    writeLine("restoring " + Escaped(name) + ' ' + Escaped(pathInTrash));
}

void RunJournal::writing(const QString& name, FileKey key) {
    writeLine("writing " + Escaped(name) + ' ' + KeyNumber(key) + ' ' +
              QByteArray::number(qlonglong(key.mtime)));
}

void RunJournal::pass(int pictures) { writeLine("pass " + QByteArray::number(pictures)); }

void RunJournal::end() { writeLine("end", true); }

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
    const char line[] = "left\n";
    if (::write(fd, line, sizeof line - 1) == ssize_t(sizeof line - 1)) ::fdatasync(fd);
    ::close(fd);
}

void PruneJournals(const QString& journalFolder, int keep) {
    const QStringList names = JournalNames(journalFolder);
    for (qsizetype i = 0; i + keep < names.size(); ++i)
        if (IsJournalName(names[i]))
            QFile::remove(IncludeTrailingPathDelimiter(journalFolder) + names[i]);
}
