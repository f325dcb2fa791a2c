/*
 * Connects to the IMApp session's public-network signals and to StatusChanged, and appends one
 * line per signal to events in the order raised. The list is captured by reference while the
 * connections last as long as app, so events must outlive the app's signals.
 */
#pragma once
// Writes the session's public-network events, and the status changes of its
// contacts, into a list of lines as the end-to-end tests read them.
#include "sdk/model/IMContact.h"
#include "sdk/session/IMApp.h"

#include <QStringList>

inline void recordPublicNetworkEvents(IMApp& app, QStringList& events) {
    const auto add = [&events](const QString& line) { events << line; };
    QObject::connect(&app, &IMApp::PublicNetworkConnected, &app, [add](IMNetworkType n) {
        add(QStringLiteral("PublicNetworkConnected %1").arg(n));
    });
    QObject::connect(&app, &IMApp::PublicNetworkConnectionFailed, &app,
                     [add](IMNetworkType n, IMErrorCode r, const QString& d) {
                         // The description comes last, after the network and the error code and a
                         // space.
                         add(QStringLiteral("PublicNetworkConnectionFailed %1 %2 ").arg(n).arg(r) + d);
                     });
    QObject::connect(&app, &IMApp::PublicNetworkLostConnection, &app, [add](IMNetworkType n) {
        add(QStringLiteral("PublicNetworkLostConnection %1").arg(n));
    });
    QObject::connect(&app, &IMApp::PublicNetworkContactListCompleted, &app, [add](IMNetworkType n) {
        add(QStringLiteral("PublicNetworkContactListCompleted %1").arg(n));
    });
    QObject::connect(&app, &IMApp::StatusChanged, &app, [add](const std::shared_ptr<IMContact>& c) {
        // A null contact still gives a line, "StatusChanged ? -1".
        add(QStringLiteral("StatusChanged %1 %2").arg(c ? c->Username() : QStringLiteral("?")).arg(c ? c->Status() : -1));
    });
}
