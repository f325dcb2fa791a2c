#pragma once
// Moments that are never later than what a transfer did on the same signal. The
// transfer's slot was connected first, so it runs first and may start its ending
// timers, and a loaded machine may pause the thread between its slot and the test's:
// a clock reading in the test's slot may come after the transfer's by that pause. So
// the moment kept is the test's reading on the signal before (or when the watch
// began), a lower bound on spans that is never too late.
#include <QtGlobal>

#include <functional>

namespace platform {
class HttpDownload;
class HttpFileServer;
}  // namespace platform

namespace transfer_test {

using MomentSink = std::function<void(qint64 atMs)>;

// The last body byte of an answer of `server` went out no sooner than the moment given.
void WatchLastByteSent(platform::HttpFileServer* server, MomentSink seen);
void WatchLastByteSent(platform::HttpFileServer* server, qint64* at);
// `client` was Done no sooner than the moment given (with the code it ended with).
void WatchClientDone(platform::HttpDownload* client, std::function<void(qint64 atMs, int code)> seen);
void WatchClientDone(platform::HttpDownload* client, qint64* at);

}  // namespace transfer_test
