#pragma once
// Where the tunnel library calls the application by method name (through platform::callByName).
// The method must be a Q_INVOKABLE member (or slot) with the signature
//   void Method(QVariant Data, int State)
// State is the local port of a ready tunnel (0..65535), 9 when no path can be
// tried, or the id of a local connection that closed.
#include <QObject>
#include <QString>
#include <QVariant>

namespace Brumel::TunnelCallback {

inline constexpr int kNoPathState = 9;

// Throws platform::Error when the object is gone or has no such method.
void Invoke(QObject* target, const QString& method, const QVariant& data, int state);

}  // namespace Brumel::TunnelCallback
