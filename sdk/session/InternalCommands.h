#pragma once
// The command numbers an application claimed for itself. A received command the
// session does not handle reaches the application (InternalCommandReceived)
// only when its number is registered here.
#include <QSet>
#include <QtGlobal>

class InternalCommands {
public:
    // Registering a number twice, or removing one never registered, changes nothing.
    void Register(qint16 cmd) { m_numbers.insert(cmd); }
    void Unregister(qint16 cmd) { m_numbers.remove(cmd); }
    bool IsInternal(qint16 cmd) const { return m_numbers.contains(cmd); }

private:
    QSet<qint16> m_numbers;
};
