#pragma once
// Runs a function once after a nominal delay of platform::Clock (so a test that
// speeds the clock up speeds every delay of the server up too). The call is
// dropped when the context object is gone by then.
#include <QObject>

#include <functional>

namespace netserver {

void runAfter(QObject* context, int nominalMs, std::function<void()> fn);

}  // namespace netserver
