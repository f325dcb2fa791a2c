#pragma once
// A one-event object: RaiseTerminate raises Terminate to every listener.
#include <QObject>

namespace xferhub {

class Notifier : public QObject {
    Q_OBJECT

public:
    explicit Notifier(QObject* parent = nullptr);

    Q_INVOKABLE void RaiseTerminate();

signals:
    void Terminate();
};

}  // namespace xferhub
