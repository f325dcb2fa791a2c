#pragma once
// Calls every member of a contract object by name, through Qt's meta-object system only, as a
// host without the contract's header would: every Q_INVOKABLE method of the contract's class
// with sample arguments, then every property read (and written where it can be). Results and
// arguments are checked like CallKit does; the names called come back.
#include "Samples.h"

#include <QObject>

namespace plugin_test {

QStringList callEveryMemberByName(QObject* object, CallKit& kit);

}  // namespace plugin_test

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
