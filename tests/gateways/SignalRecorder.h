#pragma once
// Records every signal of a component as text, "Name(arg,arg)", in the order
// raised, whatever the component: each signal is connected to a slot that this
// object answers itself and that formats the arguments (texts, numbers, flags).
#include <QMetaMethod>
#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

namespace gateway_tests {

class SignalRecorder : public QObject {
public:
    explicit SignalRecorder(QObject& source) {
        const QMetaObject* meta = source.metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) continue;
            const int slot = QObject::staticMetaObject.methodCount() + int(m_signals.size());
            m_signals.push_back(method);
            QMetaObject::connect(&source, i, this, slot);
        }
    }

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override {
        id = QObject::qt_metacall(call, id, arguments);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod) return id;
        if (id < int(m_signals.size())) record(m_signals[size_t(id)], arguments);
        return -1;
    }

    bool has(const QString& event) const { return events.contains(event); }
    qsizetype count(const QString& event) const { return events.count(event); }
    // The recorded events whose text begins with `prefix`.
    QStringList starting(const QString& prefix) const {
        QStringList result;
        for (const QString& e : events)
            if (e.startsWith(prefix)) result.append(e);
        return result;
    }
    QString all() const { return events.join(QLatin1Char(' ')); }

    QStringList events;
    std::function<void(const QString&)> onEvent;  // runs after each record

private:
    void record(const QMetaMethod& method, void** arguments) {
        QStringList values;
        for (int i = 0; i < method.parameterCount(); ++i) {
            const void* value = arguments[i + 1];
            switch (method.parameterType(i)) {
            case QMetaType::QString: values.append(*static_cast<const QString*>(value)); break;
            case QMetaType::Int: values.append(QString::number(*static_cast<const int*>(value))); break;
            case QMetaType::Bool: values.append(*static_cast<const bool*>(value) ? QStringLiteral("true") : QStringLiteral("false")); break;
            default: values.append(QStringLiteral("?"));
            }
        }
        const QString event = QString::fromLatin1(method.name()) + QLatin1Char('(') + values.join(QLatin1Char(',')) + QLatin1Char(')');
        events.append(event);
        if (onEvent) onEvent(event);
    }

    std::vector<QMetaMethod> m_signals;
};

}  // namespace gateway_tests
