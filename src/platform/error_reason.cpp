// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/error_reason.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

QString ErrorReason(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("файл или папка не найдены");
        case EACCES:
            return QStringLiteral("нет доступа");
        case EPERM:
            // Where a feature is missing the callers never get here: they take another way.
            return QStringLiteral("действие запрещено для этого файла или папки");
        case EINVAL:
            return QStringLiteral(
                "файловая система не поддерживает это действие или такое имя файла");
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
        case ENOSYS:
            return QStringLiteral("файловая система не поддерживает это действие");
        case EEXIST:
            return QStringLiteral("файл с таким именем уже существует");
        case EROFS:
            return QStringLiteral("диск доступен только для чтения");
        case ENOSPC:
            return QStringLiteral("на диске нет места");
        case EDQUOT:
            return QStringLiteral("исчерпана дисковая квота");
        case EFBIG:
            return QStringLiteral("файл слишком велик для этого диска");
        case EIO:
            return QStringLiteral("ошибка ввода-вывода");
        case ENAMETOOLONG:
            return QStringLiteral("слишком длинное имя");
        case EILSEQ:
            return QStringLiteral("имя недопустимо на этом диске");
        case EXDEV:
            return QStringLiteral("нельзя переместить на другой диск");
        case EBUSY:
            return QStringLiteral("файл или папка заняты");
        case ETXTBSY:
            return QStringLiteral("файл занят выполняемой программой");
        case ENOTDIR:
            return QStringLiteral("часть пути не является папкой");
        case EISDIR:
            return QStringLiteral("это папка");
        case ENOTEMPTY:
            return QStringLiteral("папка не пуста");
        case ELOOP:
            return QStringLiteral("на месте папки символическая ссылка");
        case EMLINK:
            return QStringLiteral("у файла слишком много ссылок");
        case ENOTCONN:
        case ECONNABORTED:  // the program serving the disk ended
        case ENODEV:
        case ENXIO:
            return QStringLiteral("диск отключён");
        case ESTALE:
            return QStringLiteral("файл или папка больше не действительны: диск переподключён");
        case ENOMEM:
            return QStringLiteral("недостаточно памяти");
        case EMFILE:
        case ENFILE:
            return QStringLiteral("открыто слишком много файлов");
        case ETIMEDOUT:
            return QStringLiteral("диск не ответил вовремя");
        case ESHUTDOWN:
            return QCoreApplication::translate("ErrorReason", "связь с диском прервана");
        case EUCLEAN:
            return QCoreApplication::translate("ErrorReason", "файловая система диска повреждена");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

bool IsUnsupportedFeature(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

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
