/*
 * Hooks test-side slots onto the file server's TransferProgress and the HTTP client's Progress and
 * Done signals. For each signal it reports the clock reading taken at the signal before, or when
 * the watch began, as a lower bound on the moment of the event. The overloads that take a qint64
 * pointer just store that moment.
 */
#include "TransferMoments.h"

#include "platform/HttpDownload.h"
#include "platform/HttpFileServer.h"
#include "support/TestClock.h"

#include <QObject>

#include <memory>

namespace transfer_test {

void WatchLastByteSent(platform::HttpFileServer* server, MomentSink seen) {
    QObject::connect(server, &platform::HttpFileServer::TransferProgress,
                     [seen = std::move(seen), looked = testing_support::nowMs()](int, int, qint64 position,
                                                                                 qint64 total) mutable {
                         // position reaching total marks the last byte of an answer. A later
                         // answer calls seen again and replaces the moment.
                         if (position >= total) seen(looked);
                         looked = testing_support::nowMs();
                     });
}

void WatchLastByteSent(platform::HttpFileServer* server, qint64* at) {
    WatchLastByteSent(server, [at](qint64 atMs) { *at = atMs; });
}

void WatchClientDone(platform::HttpDownload* client, std::function<void(qint64 atMs, int code)> seen) {
    // Shared because two lambdas use the same reading: Progress updates it and Done reads it.
    auto looked = std::make_shared<qint64>(testing_support::nowMs());
    QObject::connect(client, &platform::HttpDownload::Progress,
                     [looked](int, QString, QString, qint64, qint64) { *looked = testing_support::nowMs(); });
    QObject::connect(client, &platform::HttpDownload::Done,
                     [seen = std::move(seen), looked](int, QString, QString, int code, QString) {
                         // Reports the time of the last Progress, or of the watch start if none
                         // came, together with the client's code.
                         seen(*looked, code);
                     });
}

void WatchClientDone(platform::HttpDownload* client, qint64* at) {
    WatchClientDone(client, [at](qint64 atMs, int) { *at = atMs; });
}

}  // namespace transfer_test
