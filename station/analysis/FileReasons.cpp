#include "FileReasons.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

QString SystemReasonRu(int errnum)
{
    switch (errnum) {
    case ENOENT:
        return QStringLiteral("нет такого файла или папки");
    case EACCES:
    case EPERM:
        return QStringLiteral("нет прав доступа");
    case EEXIST:
        return QStringLiteral("файл или папка с таким именем уже есть");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("на диске нет места");
    case EROFS:
        return QStringLiteral("диск защищён от записи");
    case EISDIR:
        return QStringLiteral("это папка, а не файл");
    case ENOTDIR:
        return QStringLiteral("часть пути — не папка");
    case ENAMETOOLONG:
        return QStringLiteral("слишком длинное имя");
    case ELOOP:
        return QStringLiteral("слишком много символьных ссылок в пути");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("открыто слишком много файлов");
    case EIO:
        return QStringLiteral("ошибка ввода-вывода (диск или флешка неисправны либо отключены)");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("устройство недоступно");
    case ENOMEM:
        return QStringLiteral("недостаточно памяти");
    case 0:
        return QStringLiteral("файл не открывается");
    default:
        return QStringLiteral("системная ошибка %1 (%2)")
            .arg(errnum)
            .arg(QString::fromLocal8Bit(std::strerror(errnum)));
    }
}

QString CannotOpenRu(const QString &path)
{
    int reason = 0;
    if (QFileInfo(path).isDir()) {
        reason = EISDIR;
    } else {
        // QFile keeps only an English text of the reason; the number is asked
        // of the system with an open of its own.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            reason = errno;
        else
            ::close(fd);
    }
    return QStringLiteral("Не удалось открыть «%1»: %2")
        .arg(QDir::toNativeSeparators(path), SystemReasonRu(reason));
}
