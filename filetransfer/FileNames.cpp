#include "FileNames.h"

namespace xferhub {

QString BareFileName(const QString& offered) {
    const qsizetype cut = qMax(offered.lastIndexOf(QLatin1Char('/')), offered.lastIndexOf(QLatin1Char('\\')));
    QString name = offered.mid(cut + 1);
    // "C:name" names a file in the current folder of drive C.
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter()) name = name.mid(2);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name))
        if (c.unicode() >= 0x20 && c.unicode() != 0x7F) clean.append(c);
    if (clean == QLatin1String(".") || clean == QLatin1String("..")) return {};
    return clean;
}

}  // namespace xferhub
