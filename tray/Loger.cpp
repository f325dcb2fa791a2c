/*
 * Appends the message and CR LF to the named file, which is opened anew on each call, and raises
 * platform::Error when the line cannot be written.
 */
#include "Loger.h"

#include "platform/Error.h"

#include <QFile>

namespace {
constexpr int kPathFileAccessError = 75;
}

void Loger::WriteLog(const QString& Archivo, const QString& ElMensaje) {
    QFile file(Archivo);
    const QByteArray line = ElMensaje.toUtf8() + "\r\n";
    // A failed open, a short write or a failed flush each raise, and the file's error text carries
    // the reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush())
        throw platform::Error(kPathFileAccessError,
                              QStringLiteral("Path/File access error: ") + Archivo + QStringLiteral(" (") +
                                  file.errorString() + QLatin1Char(')'),
                              platform::trailElement(QStringLiteral("Loger.WriteLog"), __LINE__));
}
