// SPDX-License-Identifier: GPL-3.0-or-later
#include "series/run_journal.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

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

// Appended in place: a plan of many renames is written as one block.
void AppendRenameFields(QByteArray& out, const JournalRename& r) {
    out += QByteArray::number(qulonglong(r.inode));
    out += ' ';
    out += QByteArray::number(qlonglong(r.mtime));
    out += ' ';
    out += Escaped(r.source);
    out += ' ';
    out += Escaped(r.target);
}

QByteArray RenameFields(const JournalRename& r) {
    QByteArray fields;
    AppendRenameFields(fields, r);
    return fields;
}

std::optional<JournalRename> ParseRename(const QList<QByteArray>& f) {
    if (f.size() != 5) return std::nullopt;
    const auto inode = Number(f[1]);
    bool mtimeOk = false;
    const qlonglong mtime = f[2].toLongLong(&mtimeOk);
    const auto source = Unescaped(f[3]);
    const auto target = Unescaped(f[4]);
    if (!inode || !mtimeOk || !source || !target) return std::nullopt;
    return JournalRename{*inode, *source, *target, mtime};
}

QString ErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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
    ::close(fd);
    if (!ok) return std::nullopt;
    return FolderId{IncludeTrailingPathDelimiter(path), std::uint64_t(st.st_dev),
                    std::uint64_t(st.st_ino), std::uint64_t(unsigned(generation))};
}

FileKey FileKeyOf(const QString& path) {
    struct stat st {};
    if (::lstat(NativePath(path).constData(), &st) != 0) return {};
    return {std::uint64_t(st.st_ino),
            std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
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

std::optional<JournalRecord> ReadJournal(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.front() != Magic) return std::nullopt;
    JournalRecord record;
    record.fileName = ExtractFileName(path);
    const auto outcome = [&record](const QByteArray& text, JournalRecord::Outcome value) {
        const auto k = Number(text);
        if (!k || *k < 1 || *k > record.planned.size()) return false;
        record.outcomes[std::size_t(*k - 1)] = value;
        if (value == JournalRecord::Outcome::Done) record.made.push_back(record.planned[*k - 1]);
        return true;
    };
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // A line cut short by a crash is the last one; it says nothing.
        if (line.isEmpty()) continue;
        const QList<QByteArray> f = line.split(' ');
        const QByteArray& key = f.front();
        bool ok = true;
        if (key == "operation" && f.size() == 2) {
            record.operation = QString::fromLatin1(f[1]);
        } else if (key == "folder" && f.size() == 8 && f[2] == "device" && f[4] == "inode" &&
                   f[6] == "generation") {
            const auto folder = Unescaped(f[1]);
            const auto device = Number(f[3]);
            const auto inode = Number(f[5]);
            const auto generation = Number(f[7]);
            ok = folder && device && inode && generation;
            if (ok) record.folder = {*folder, *device, *inode, *generation};
        } else if (key == "undoes" && f.size() == 2) {
            record.undoes = QString::fromLatin1(f[1]);
        } else if (key == "param" && f.size() == 3) {
            const auto name = Unescaped(f[1]);
            const auto value = Unescaped(f[2]);
            ok = name && value;
            if (ok) record.params.insert(*name, *value);
        } else if (key == "plan" && !record.started) {
            const auto rename = ParseRename(f);
            ok = bool(rename);
            if (ok) {
                record.planned.push_back(*rename);
                record.outcomes.push_back(JournalRecord::Outcome::Pending);
            }
        } else if (key == "start" && f.size() == 1) {
            record.started = true;
        } else if (key == "done" && f.size() == 2) {
            ok = outcome(f[1], JournalRecord::Outcome::Done);
        } else if (key == "refused" && f.size() == 2) {
            ok = outcome(f[1], JournalRecord::Outcome::Refused);
        } else if (key == "extra") {
            const auto rename = ParseRename(f);
            ok = bool(rename);
            if (ok) record.made.push_back(*rename);
        } else if (key == "trashed" && f.size() == 3) {
            const auto name = Unescaped(f[1]);
            const auto inTrash = Unescaped(f[2]);
            ok = name && inTrash;
            if (ok) {
                record.trashed.append(*name);
                record.trashedTo.append(*inTrash);
            }
        } else if ((key == "thumb" || key == "replaced" || key == "making") && f.size() == 2) {
            const auto name = Unescaped(f[1]);
            ok = bool(name);
            if (ok) {
                QStringList& list = key == "thumb"      ? record.thumbnails
                                    : key == "replaced" ? record.replacedThumbnails
                                                        : record.coming;
                list.append(*name);
            }
        } else if (key == "end" && f.size() == 1) {
            record.ended = true;
        } else if (key == "left" && f.size() == 1) {
            record.left = true;
        } else {
            ok = false;
        }
        // Only a line cut short by a crash may be malformed: the last one, or one that a repair
        // closed with an empty line before going on.
        if (!ok && i + 1 < lines.size() && !lines[i + 1].isEmpty()) return std::nullopt;
    }
    if (record.operation.isEmpty() || record.folder.path.isEmpty()) return std::nullopt;
    return record;
}

std::vector<JournalRecord> ReadJournals(const QString& journalFolder) {
    std::vector<JournalRecord> records;
    for (const QString& name : JournalNames(journalFolder))
        if (auto record = ReadJournal(IncludeTrailingPathDelimiter(journalFolder) + name))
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
            QByteArray::number(qulonglong(folder.generation)) + '\n';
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
    // The folder entry of the new file must be on disk too, or a crash could lose the file.
    const int dir = ::open(NativePath(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    PruneJournals(folder_, KeptJournals);
}

RunJournal::RunJournal(const QString& path)
    : folder_(ExtractFilePath(path)), fileName_(ExtractFileName(path)) {
    fd_ = ::open(NativePath(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0)
        throw FileError(QStringLiteral("Unable to open file %1: %2").arg(path, ErrorText(errno)));
    ::flock(fd_, LOCK_EX);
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
        if (n <= 0)
            throw FileError(
                QStringLiteral("Unable to write to %1: %2").arg(path(), ErrorText(errno)));
        written += n;
    }
    ++unsynced_;
    if (sync ||
        (unsynced_ >= SyncEvery && (!sinceSync_.isValid() || sinceSync_.elapsed() >= syncGapMs_)))
        syncNow();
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

void RunJournal::thumbnail(const QString& name, bool replaced) {
    writeLine((replaced ? "replaced " : "thumb ") + Escaped(name));
}

void RunJournal::trashed(const QString& name, const QString& pathInTrash) {
    writeLine("trashed " + Escaped(name) + ' ' + Escaped(pathInTrash));
}

void RunJournal::end() { writeLine("end", true); }

bool JournalInUse(const QString& path) {
    const int fd = ::open(NativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

void MarkJournalLeft(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::Append)) return;
    file.write("left\n");
    file.flush();
    ::fdatasync(file.handle());
}

void PruneJournals(const QString& journalFolder, int keep) {
    const QStringList names = JournalNames(journalFolder);
    for (qsizetype i = 0; i + keep < names.size(); ++i)
        if (IsJournalName(names[i]))
            QFile::remove(IncludeTrailingPathDelimiter(journalFolder) + names[i]);
}
