#pragma once
// Calls every member of a contract object by name, through Qt's meta-object system only, as a
// host without the contract's header would: every Q_INVOKABLE method of the contract's class
// with sample arguments, then every property read (and written where it can be). Results and
// arguments are checked like CallKit does; the names called come back.
#include "Samples.h"

#include <QObject>

namespace plugin_test {

QStringList callEveryMemberByName(QObject* object, CallKit& kit);

// The order in which callEveryMemberByName calls a contract's members, from the contract's
// table of members (in the contract's order): its methods in the table's order, then its
// properties in the order the table first names them, each read and then, when the table
// writes it, written. A caller by position relies on the class keeping that order.
QStringList byNameOrder(const QObject* object, const QStringList& members);

}  // namespace plugin_test

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
