// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/error_reason.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

// Turns an errno value into a short phrase for the user and sorts such values into kinds. The
// phrases are lower-case Russian source texts without a final stop, looked up in the installed
// catalogues at each call, so that they can stand inside a longer message. Codes without a phrase
// here fall through to the C library's own text. The two predicates read the same codes
// independently of the phrases, so a code added to the switch changes neither of them. The number
// is passed in, not read from errno, which later calls may overwrite.
QString ErrorReason(int error) {
    switch (error) {
        case ENOENT:
            return QCoreApplication::translate("ErrorReason", "файл или папка не найдены");
        case EACCES:
            return QCoreApplication::translate("ErrorReason", "нет доступа");
        case EPERM:
            // Where a feature is missing the callers never get here: they take another way.
            return QCoreApplication::translate("ErrorReason",
                                               "действие запрещено для этого файла или папки");
        case EINVAL:
            return QCoreApplication::translate(
                "ErrorReason", "файловая система не поддерживает это действие или такое имя файла");
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        // On Linux both names have one value, and a second case label with that value would not
        // compile.
        case ENOTSUP:
#endif
        case ENOSYS:
            return QCoreApplication::translate("ErrorReason",
                                               "файловая система не поддерживает это действие");
        case EEXIST:
            return QCoreApplication::translate("ErrorReason", "файл с таким именем уже существует");
        case EROFS:
            return QCoreApplication::translate("ErrorReason", "диск доступен только для чтения");
        case ENOSPC:
            return QCoreApplication::translate("ErrorReason", "на диске нет места");
        case EDQUOT:
            return QCoreApplication::translate("ErrorReason", "исчерпана дисковая квота");
        case EFBIG:
            return QCoreApplication::translate("ErrorReason", "файл слишком велик для этого диска");
        case EIO:
            return QCoreApplication::translate("ErrorReason", "ошибка ввода-вывода");
        case ENAMETOOLONG:
            return QCoreApplication::translate("ErrorReason", "слишком длинное имя");
        case EILSEQ:
            return QCoreApplication::translate("ErrorReason", "имя недопустимо на этом диске");
        case EXDEV:
            return QCoreApplication::translate("ErrorReason", "нельзя переместить на другой диск");
        case EBUSY:
            return QCoreApplication::translate("ErrorReason", "файл или папка заняты");
        case ETXTBSY:
            return QCoreApplication::translate("ErrorReason", "файл занят выполняемой программой");
        case ENOTDIR:
            return QCoreApplication::translate("ErrorReason", "часть пути не является папкой");
        case EISDIR:
            return QCoreApplication::translate("ErrorReason", "это папка");
        case ENOTEMPTY:
            return QCoreApplication::translate("ErrorReason", "папка не пуста");
        // ELOOP is what open() reports when O_NOFOLLOW meets a symbolic link; the phrase is worded
        // for that case.
        case ELOOP:
            return QCoreApplication::translate("ErrorReason",
                                               "на месте папки символическая ссылка");
        case EMLINK:
            return QCoreApplication::translate("ErrorReason", "у файла слишком много ссылок");
        case ENOTCONN:
        case ECONNABORTED:  // the program serving the disk ended
        case ENODEV:
        case ENXIO:
            return QCoreApplication::translate("ErrorReason", "диск отключён");
        case ESTALE:
            return QCoreApplication::translate(
                "ErrorReason", "файл или папка больше не действительны: диск переподключён");
        case ENOMEM:
            return QCoreApplication::translate("ErrorReason", "недостаточно памяти");
        // EMFILE is the limit of this process, ENFILE that of the whole system; the user is told
        // the same for both.
        case EMFILE:
        case ENFILE:
            return QCoreApplication::translate("ErrorReason", "открыто слишком много файлов");
        case ETIMEDOUT:
            return QCoreApplication::translate("ErrorReason", "диск не ответил вовремя");
        case ESHUTDOWN:
            return QCoreApplication::translate("ErrorReason", "связь с диском прервана");
        case EUCLEAN:
            return QCoreApplication::translate("ErrorReason", "файловая система диска повреждена");
        default:
            return SystemReason(error);
    }
}

// The text strerror() returns is in the locale's encoding and its buffer may be reused by a later
// call, so it is converted into a QString of its own at once.
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Comparisons joined by || may name equal codes twice, so no #if is needed here as in the switch.
// EPERM gives false.
bool IsUnsupportedFeature(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// True for codes that speak of the disk as a whole, such as ENOSPC or EIO, and false for those
// tied to one name or file, such as ENOENT, EACCES or EFBIG. ESTALE also gives false, though its
// phrase mentions the disk.
bool IsDiskFailure(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EIO:
        case EROFS:
        case ENOTCONN:
        case ENODEV:
        case ENXIO:
        case ESHUTDOWN:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EUCLEAN:
            return true;
        default:
            return false;
    }
}
