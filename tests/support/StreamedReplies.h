#pragma once
// Streamed answers of the fake backend that push a client's bounds: one event
// over and over as fast as it is read, one event dripping without end, and
// events followed by silence on a connection held open.
#include <vector>

#include "support/FakeBackend.h"

namespace velmora::test {

// `event` `times` times as fast as the client reads (-1: without end).
inline FakeBackend::Reply repeated(QByteArray event, qint64 times) {
    FakeBackend::Reply r = FakeBackend::Reply::endlessBody({}, std::move(event), "text/event-stream");
    r.repeats = times;
    return r;
}

// `event` every `everyMs`, without end.
inline FakeBackend::Reply dripping(QByteArray event, int everyMs) {
    FakeBackend::Reply r = FakeBackend::Reply::endlessBody({}, std::move(event), "text/event-stream");
    r.everyMs = everyMs;
    return r;
}

// `events`, then nothing more on a connection that stays open.
inline FakeBackend::Reply quiet(std::vector<QByteArray> events) {
    FakeBackend::Reply r = FakeBackend::Reply::events(std::move(events));
    r.keepOpen = true;
    return r;
}

} // namespace velmora::test
