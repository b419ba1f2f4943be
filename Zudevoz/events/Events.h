#pragma once
// The event log: the one way any part of the system raises an activity event.
// Each event is handled on the ".Events" queue in call order: its side
// effects (snapshot, moment, attention timer, derived read event), the
// in-memory log and its publisher, then, while signed in and kept by the
// privacy filter, the upload queue, which sends them in batches.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/Subject.h"
#include "Zudevoz/events/Event.h"

namespace zudevoz {

class Events {
public:
    static void create(Event::Name name, Event::Sensor sensor, velmora::JSON metadata);
    // By the name's raw value; the record id is ignored. Never call these on the events queue.
    static std::shared_ptr<Event> lastEventLike(const Event::Name& name);
    static std::vector<std::shared_ptr<Event>> eventsLike(const Event::Name& name);
    static std::shared_ptr<Event> event(std::int64_t eventId, std::int64_t offsetBy);
    // Delivered on the events queue, in log order.
    static velmora::PassthroughSubject<std::shared_ptr<Event>>& publisher();
    static void upload(std::shared_ptr<Event> event);

    // Waits for the work queued so far (tests, shutdown).
    static void waitUntilIdle();
};

} // namespace zudevoz
