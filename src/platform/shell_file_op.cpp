#include "platform/shell_file_op.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "platform/desktop.h"
#include "platform/file_list.h"
#include "platform/paths.h"

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenFolder(const QString& folder) {
    return DirHandle(
        opendir(NativePath(folder.isEmpty() ? QStringLiteral(".") : folder).constData()));
}

// The shell's messages are Russian through and through, whatever the system's locale; the
// system's own text stands only for errors a user rarely meets.
QString Reason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("файл или папка не найдены");
        case EACCES:
        case EPERM:
            return QStringLiteral("нет доступа");
        case EEXIST:
            return QStringLiteral("файл с таким именем уже существует");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EBUSY:
            return QStringLiteral("файл занят");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case ENOTDIR:
            return QStringLiteral("часть пути не является папкой");
        case EISDIR:
            return QStringLiteral("это папка");
        case ENOTEMPTY:
            return QStringLiteral("папка не пуста");
        case EXDEV:
            return QStringLiteral("нельзя переименовать на другой диск");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString Reason(const std::error_code& error) {
    const bool system =
        error.category() == std::system_category() || error.category() == std::generic_category();
    return system ? Reason(error.value()) : QString::fromLocal8Bit(error.message());
}

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

bool IsAscii(const char* text) {
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

bool SameAsciiIgnoringCase(const char* a, const QByteArray& b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    qsizetype i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (lower(a[i]) != lower(b.at(i))) return false;
    return a[i] == 0 && i == b.size();
}

bool SameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool SameDirectory(const QString& a, const QString& b) {
    struct stat sa, sb;
    const QString da = a.isEmpty() ? QStringLiteral(".") : a;
    const QString db = b.isEmpty() ? QStringLiteral(".") : b;
    return stat(NativePath(da).constData(), &sa) == 0 &&
           stat(NativePath(db).constData(), &sb) == 0 && SameEntry(sa, sb);
}

class Renamer {
  public:
    Renamer(const QString& source, const QString& target, Desktop& desktop)
        : source_(source),
          target_(target),
          desktop_(desktop),
          sourceFolder_(ExtractFilePath(source)),
          targetFolder_(ExtractFilePath(target)),
          sourceName_(ExtractFileName(source)),
          targetName_(ExtractFileName(target)),
          nativeSource_(QFile::encodeName(source)),
          nativeTarget_(QFile::encodeName(target)) {
        // Plain names read best when both live in one folder, which is the usual request.
        const bool oneFolder = sourceFolder_ == targetFolder_;
        shownSource_ = oneFolder ? sourceName_ : source_;
        shownTarget_ = oneFolder ? targetName_ : target_;
    }

    int run() {
        if (source_ == target_) return 0;
        if (targetName_.isEmpty()) {
            tell(QStringLiteral("Невозможно переименовать \"%1\": не указано новое имя.")
                     .arg(shownSource_));
            return 1;
        }
        struct stat sourceStat;
        if (lstat(nativeSource_.constData(), &sourceStat) != 0) return fail(errno);

        const int taken = targetTaken();
        if (taken < 0) return 1;
        if (taken > 0) return refuseExisting();

        if (renameat2(AT_FDCWD, nativeSource_.constData(), AT_FDCWD, nativeTarget_.constData(),
                      RENAME_NOREPLACE) == 0)
            return 0;
        const int error = errno;
        if (error == EEXIST) return existsAfterAll(sourceStat);
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return fail(error);
        return renameByLink(sourceStat);
    }

  private:
    // 1 when another entry of the target folder has the target's name ignoring case,
    // 0 when none has, -1 when the folder could not be read (already told).
    int targetTaken() {
        DirHandle dir = OpenFolder(targetFolder_);
        if (!dir) {
            fail(errno);
            return -1;
        }
        const bool sameFolder = SameDirectory(sourceFolder_, targetFolder_);
        const QByteArray nativeName = QFile::encodeName(targetName_);
        const bool asciiTarget = IsAscii(nativeName.constData());
        while (const dirent* e = readdir(dir.get())) {
            if (IsDotEntry(e->d_name)) continue;
            // Every rename of a renumbering reads the whole folder: most names are told apart
            // without decoding them.
            if (asciiTarget && IsAscii(e->d_name) && !SameAsciiIgnoringCase(e->d_name, nativeName))
                continue;
            const QString name = QFile::decodeName(e->d_name);
            if (name.compare(targetName_, Qt::CaseInsensitive) != 0) continue;
            // The source itself may take a new spelling of its own name.
            if (sameFolder && name == sourceName_) continue;
            return 1;
        }
        return 0;
    }

    // The kernel found the target present although no other entry bears its name: on a
    // file system that ignores case this is the source itself under a new spelling.
    int existsAfterAll(const struct stat& sourceStat) {
        struct stat targetStat;
        if (lstat(nativeTarget_.constData(), &targetStat) == 0 &&
            SameEntry(sourceStat, targetStat)) {
            if (std::rename(nativeSource_.constData(), nativeTarget_.constData()) == 0) return 0;
            return fail(errno);
        }
        return refuseExisting();
    }

    // Without an atomic no-replace rename, a new hard link still cannot replace anything.
    int renameByLink(const struct stat& sourceStat) {
        if (!S_ISREG(sourceStat.st_mode)) {
            tell(QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": файловая система не "
                                "позволяет переименовать без риска заменить другой файл.")
                     .arg(shownSource_, shownTarget_));
            return 1;
        }
        if (link(nativeSource_.constData(), nativeTarget_.constData()) != 0) {
            const int error = errno;
            if (error == EEXIST) return existsAfterAll(sourceStat);
            return fail(error);
        }
        if (unlink(nativeSource_.constData()) != 0) {
            const int error = errno;
            unlink(nativeTarget_.constData());
            return fail(error);
        }
        return 0;
    }

    int refuseExisting() {
        tell(QStringLiteral(
                 "Невозможно переименовать \"%1\" в \"%2\": файл с таким именем уже существует.")
                 .arg(shownSource_, shownTarget_));
        return 1;
    }

    int fail(int error) {
        tell(QStringLiteral("Невозможно переименовать \"%1\" в \"%2\": %3.")
                 .arg(shownSource_, shownTarget_, Reason(error)));
        return 1;
    }

    void tell(const QString& text) { desktop_.shellMessage(text); }

    QString source_, target_;
    Desktop& desktop_;
    QString sourceFolder_, targetFolder_, sourceName_, targetName_;
    QString shownSource_, shownTarget_;
    QByteArray nativeSource_, nativeTarget_;
};

int Rename(const SHFILEOPSTRUCTW& op, Desktop& desktop) {
    const std::vector<QString> from = ShellNameList(op.pFrom);
    if (from.empty()) return 1;
    const std::vector<QString> to = ShellNameList(op.pTo);
    return Renamer(from.front(), to.empty() ? QString() : to.front(), desktop).run();
}

// Everything of the pattern's folder whose name matches, hidden entries left out.
// False when the folder could not be read (already told).
bool ExpandPattern(const QString& pattern, std::vector<DeletionItem>& items, Desktop& desktop) {
    const QString folder = ExtractFilePath(pattern);
    const QString namePattern = ExtractFileName(pattern);
    DirHandle dir = OpenFolder(folder);
    if (!dir) {
        const int error = errno;
        desktop.shellMessage(
            QStringLiteral("Невозможно прочитать папку \"%1\": %2.").arg(folder, Reason(error)));
        return false;
    }
    const int dirFd = dirfd(dir.get());
    std::vector<DeletionItem> found;
    while (const dirent* e = readdir(dir.get())) {
        if (e->d_name[0] == '.') continue;
        const QString name = QFile::decodeName(e->d_name);
        if (!MatchesWildcard(name, namePattern)) continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            isFolder =
                fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        found.push_back({folder + name, isFolder});
    }
    std::sort(found.begin(), found.end(), [](const DeletionItem& a, const DeletionItem& b) {
        const int c = a.path.compare(b.path, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.path < b.path;
    });
    items.insert(items.end(), found.begin(), found.end());
    return true;
}

int Delete(SHFILEOPSTRUCTW& op, Desktop& desktop) {
    const std::vector<QString> patterns = ShellNameList(op.pFrom);
    if (patterns.empty()) return 1;
    std::vector<DeletionItem> items;
    bool allRead = true;
    for (const QString& pattern : patterns)
        allRead = ExpandPattern(pattern, items, desktop) && allRead;

    // Two patterns may name one entry; it is asked for and deleted once.
    std::set<QString> seen;
    std::erase_if(items,
                  [&seen](const DeletionItem& item) { return !seen.insert(item.path).second; });

    QStringList shownPatterns;
    for (const QString& pattern : patterns) shownPatterns.append(pattern);
    const QString shownPattern = shownPatterns.join(u';');
    if (items.empty()) {
        if (allRead)
            desktop.shellMessage(
                QStringLiteral("Нет файлов, соответствующих шаблону \"%1\".").arg(shownPattern));
        return 1;
    }
    if (!desktop.confirmDeletion(shownPattern, items)) {
        op.fAnyOperationsAborted = true;
        return 1;
    }

    int result = allRead ? 0 : 1;
    for (const DeletionItem& item : items) {
        const std::filesystem::path path(QFile::encodeName(item.path).toStdString());
        std::error_code ec;
        // remove_all takes a symbolic link itself, never what it points at.
        if (item.isFolder)
            std::filesystem::remove_all(path, ec);
        else
            std::filesystem::remove(path, ec);
        if (ec) {
            desktop.shellMessage(
                QStringLiteral("Невозможно удалить \"%1\": %2.").arg(item.path, Reason(ec)));
            result = 1;
        }
    }
    return result;
}

}  // namespace

void Rename_FromTo(SHFILEOPSTRUCTW& op, ShellBuffer& from, ShellBuffer& to, const QString& source,
                   const QString& target) {
    // A path that does not fit is never cut short: a cut deletion pattern could name other files.
    const auto size = [](const QString& text) {
        return std::max<std::size_t>(ShellBufferChars, static_cast<std::size_t>(text.size()) + 2);
    };
    from.assign(size(source), u'\0');
    to.assign(size(target), u'\0');
    std::copy_n(reinterpret_cast<const char16_t*>(source.utf16()), source.size(), from.begin());
    std::copy_n(reinterpret_cast<const char16_t*>(target.utf16()), target.size(), to.begin());
    op.pFrom = from.data();
    op.pTo = to.data();
}

int SHFileOperationW(SHFILEOPSTRUCTW& op, Desktop& desktop) {
    try {
        switch (op.wFunc) {
            case FO_RENAME:
                return Rename(op, desktop);
            case FO_DELETE:
                return Delete(op, desktop);
            default:
                return 1;
        }
    } catch (const std::exception& e) {
        desktop.shellMessage(
            QStringLiteral("Операция не выполнена: %1.").arg(QString::fromLocal8Bit(e.what())));
        return 1;
    }
}

std::vector<QString> ShellNameList(const char16_t* list) {
    std::vector<QString> names;
    if (!list) return names;
    while (*list) {
        const char16_t* end = list;
        while (*end) ++end;
        names.push_back(QString::fromUtf16(list, end - list));
        list = end + 1;
    }
    return names;
}
