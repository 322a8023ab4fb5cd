// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/errors.h"
#include "platform/int_conv.h"

namespace {

struct FileContent {
    IniFileState state = IniFileState::Missing;
    QByteArray bytes;
};

// Never waits: a FIFO named like the settings file is opened without blocking and refused.
FileContent ReadSmallFile(const QString& path) {
    FileContent result;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.state = errno == ENOENT ? IniFileState::Missing : IniFileState::Unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.state = IniFileState::Unreadable;
        return result;
    }
    if (info.st_size > MaxIniFileBytes) {
        ::close(fd);
        result.state = IniFileState::TooLarge;
        return result;
    }
    // One byte past the size shows the end without a second buffer; a file that grew meanwhile
    // is read on up to one byte past the bound, which shows it too large.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qint64 used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > MaxIniFileBytes) break;
            bytes.resize(MaxIniFileBytes + 1);
        }
        const ssize_t got =
            ::read(fd, bytes.data() + used, static_cast<size_t>(bytes.size() - used));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            result.state = IniFileState::Unreadable;
            return result;
        }
        if (got == 0) break;
        used += got;
    }
    ::close(fd);
    if (used > MaxIniFileBytes) {
        result.state = IniFileState::TooLarge;
        return result;
    }
    bytes.truncate(used);
    result.state = IniFileState::Read;
    result.bytes = std::move(bytes);
    return result;
}

// Writes `bytes` to a hidden file beside `path`, on the disk before it is renamed over `path`.
// The rename replaces whatever name stood there, a symbolic link included, and never writes
// through it. A plain file that is replaced keeps its permissions.
bool ReplaceFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    const qsizetype slash = native.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? native.left(slash + 1) : QByteArray();
    const QByteArray name = slash >= 0 ? native.mid(slash + 1) : native;

    // A plain file this process may not write stays as it is, as it would for a writer that
    // opens it in place.
    struct stat old {};
    const bool replacesPlainFile = ::lstat(native.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacesPlainFile && ::access(native.constData(), W_OK) != 0) return false;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = folder + '.' + name + '.' +
                    QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    if (replacesPlainFile) {
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            // The new file keeps the default mode.
        }
    }
    bool ok = true;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            data += written;
            left -= written;
        }
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.constData(), native.constData()) == 0;
    if (!ok) ::unlink(temporary.constData());
    return ok;
}

// One line of the file as stored, its terminator kept apart so that untouched lines are
// written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

std::vector<Line> SplitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({content.mid(start), {}});
            break;
        }
        const bool crlf = nl > start && content.at(nl - 1) == '\r';
        const qsizetype textEnd = crlf ? nl - 1 : nl;
        lines.push_back({content.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = nl + 1;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<QString> SectionName(const QByteArray& line) {
    const QString text = QString::fromUtf8(line).trimmed();
    if (!text.startsWith(u'[')) return std::nullopt;
    const qsizetype close = text.indexOf(u']');
    if (close < 0) return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

struct KeyValue {
    QString key;
    QString value;
};

std::optional<KeyValue> ParseKey(const QByteArray& line) {
    const QString text = QString::fromUtf8(line);
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    QString value = text.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return KeyValue{text.left(eq).trimmed(), value};
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// Where a section lies in the file: its header line and the line after its last line.
struct SectionSpan {
    std::size_t header = 0;
    std::size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, const QString& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = SectionName(lines[i].text);
        if (!name || !SameName(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end].text)) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span,
                                   const QString& key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        const auto kv = ParseKey(lines[i].text);
        if (kv && SameName(kv->key, key)) return i;
    }
    return std::nullopt;
}

}  // namespace

IniFileState IniFile::load() {
    FileContent file = ReadSmallFile(path_);
    loaded_ = std::move(file.bytes);
    return file.state;
}

QByteArray IniFile::content() const {
    if (loaded_) return *loaded_;
    return ReadSmallFile(path_).bytes;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    const std::vector<Line> lines = SplitLines(content());
    const auto span = FindSection(lines, section);
    if (!span) return fallback;
    const auto at = FindKey(lines, *span, key);
    if (!at) return fallback;
    return ParseKey(lines[*at].text)->value;
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    return StrToIntDef(readString(section, key, QString()), fallback);
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const auto failure = [this] {
        return FileError(
            QCoreApplication::translate("IniFile", "Unable to write to %1").arg(path_));
    };

    loaded_.reset();
    // A file that exists but cannot be read must not be replaced by a fresh one; one too large
    // to be settings is, after loading gave the defaults in its place.
    const FileContent file = ReadSmallFile(path_);
    if (file.state == IniFileState::Unreadable) throw failure();
    const QByteArray content = file.bytes;
    std::vector<Line> lines = SplitLines(content);
    const QByteArray eol = content.contains("\r\n") || !content.contains('\n') ? "\r\n" : "\n";

    // A line break inside the value would turn its remainder into lines of its own.
    QString oneLine = value;
    oneLine.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray keyLine = key.trimmed().toUtf8() + '=' + oneLine.toUtf8();

    const auto insertAt = [&](std::size_t at, QByteArray text) {
        if (at > 0 && lines[at - 1].end.isEmpty()) lines[at - 1].end = eol;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
    };

    if (const auto span = FindSection(lines, section)) {
        if (const auto keyAt = FindKey(lines, *span, key)) {
            lines[*keyAt].text = keyLine;
        } else {
            // After the section's last line that says something, before the blank lines that
            // usually part it from the next section.
            std::size_t at = span->end;
            while (at > span->header + 1 && lines[at - 1].text.trimmed().isEmpty()) --at;
            insertAt(at, keyLine);
        }
    } else {
        insertAt(lines.size(), '[' + section.trimmed().toUtf8() + ']');
        insertAt(lines.size(), keyLine);
    }

    QByteArray out;
    for (const Line& line : lines) out += line.text + line.end;

    if (!ReplaceFile(path_, out)) throw failure();
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
