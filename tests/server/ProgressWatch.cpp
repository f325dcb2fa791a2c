/*
 * Watches the transfers handed to watch() and calls the sink with the id, the new byte count and
 * the time of the look before, whenever a transfer's Progress() differs from the last count seen.
 * check() is the only place that looks. It runs from watch(), from the progress signals of the
 * HTTP server and client that follow() finds among the transfer's children, and from the
 * application-wide event filter before every event. Transfers are held weakly, so one that has
 * been destroyed is skipped rather than kept alive.
 */
#include "ProgressWatch.h"

#include "filetransfer/CFileTransfer.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "sdk/session/IMFileTransfer.h"
#include "support/TestClock.h"

#include <QCoreApplication>

#include <utility>

namespace session_ft_test {

ProgressWatch::ProgressWatch(Sink sink, QObject* parent) : QObject(parent), m_sink(std::move(sink)) {
    // Installing the filter on the application sends every event of every object through
    // eventFilter, so each event triggers a look.
    QCoreApplication::instance()->installEventFilter(this);
}

ProgressWatch::~ProgressWatch() {
    // The application may already be gone when this watch is destroyed.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void ProgressWatch::watch(const std::shared_ptr<IMFileTransfer>& transfer) {
    if (!transfer) return;
    for (const Watched& w : m_watched)
        if (w.transfer.lock() == transfer) return;
    Watched w;
    w.transfer = transfer;
    w.id = transfer->ID();
    // Starting lookedAt now means the first change is never stamped earlier than the moment the
    // transfer was watched.
    w.lookedAt = testing_support::nowMs();
    m_watched.push_back(w);
    check();
}

void ProgressWatch::follow(Watched& w, const IMFileTransfer& t) {
    const std::shared_ptr<xferhub::CFileTransfer> ft = t.FT();
    if (!ft) return;
    // Each side is connected once; the QPointer empties when its object is destroyed, so a later
    // look may connect a new one.
    if (!w.server) {
        if (auto* server = ft->findChild<platform::HttpFileServer*>()) {
            w.server = server;
            connect(server, &platform::HttpFileServer::TransferProgress, this, [this] { check(); });
        }
    }
    if (!w.client) {
        if (auto* client = ft->findChild<platform::HttpDownload*>()) {
            w.client = client;
            connect(client, &platform::HttpDownload::Progress, this, [this] { check(); });
        }
    }
}

void ProgressWatch::check() {
    // A sink may start or end transfers, which delivers events of its own.
    if (m_checking) return;
    m_checking = true;
    const qint64 now = testing_support::nowMs();
    for (Watched& w : m_watched) {
        const std::shared_ptr<IMFileTransfer> t = w.transfer.lock();
        if (!t) continue;
        // Stores now and keeps the time of the previous look for the stamp. For example, with
        // looks at 100 and 140 ms and the count changed between them, the sink gets 100.
        const qint64 before = std::exchange(w.lookedAt, now);
        const FileTransferStatus status = t->Status();
        // These states are skipped before follow() and Progress(), but lookedAt has already moved
        // on.
        if (status == FileTransferStatusRequested || status == FileTransferStatusDenied) continue;
        follow(w, *t);
        qint64 bytes = -1;
        try {
            bytes = t->Progress();
        } catch (const platform::Error&) {
            continue;  // no running transfer (yet)
        }
        if (bytes == w.bytes) continue;
        w.bytes = bytes;
        m_sink(w.id, bytes, before);
    }
    m_checking = false;
}

bool ProgressWatch::eventFilter(QObject* watched, QEvent* event) {
    check();
    return QObject::eventFilter(watched, event);
}

}  // namespace session_ft_test
