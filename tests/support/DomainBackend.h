#pragma once
// The backend's meeting and memory routes on a FakeBackend, with builders of
// the JSON those routes hold.
//
//   FakeBackend backend;
//   MeetingsRoute meetings(backend, {meetingJSON("m1"), meetingJSON("m2")});
//   MemoryRoute memory(backend, [](const std::string& term) { return recallHits(term, {personHit("p1", "Ann")}); });
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VelmoraKit/core/JSON.h"
#include "support/FakeBackend.h"

namespace velmora::test {

// GET /v1/meeting: pages through `meetings` by "limit" and "offset", answering
// {"transcripts": [...]}; a non-numeric limit or offset is a 400.
class MeetingsRoute {
public:
    MeetingsRoute(FakeBackend& backend, std::vector<JSON> meetings, int delayMs = 0);
};

// GET /v1/brief/memory: decodes the base64 "query" and answers with what
// `answer` gives for the term; a query that is not base64 is a 400.
class MemoryRoute {
public:
    using Answer = std::function<JSON(const std::string& term)>;
    MemoryRoute(FakeBackend& backend, Answer answer, int delayMs = 0);
};

// A meeting object as the backend sends it, with every member the client reads.
JSON meetingJSON(const std::string& id, const std::string& title = "Weekly sync", const std::string& state = "summarized");
// {"hits": {"term": term, "items": items}} with snake_case payload keys.
JSON recallHits(const std::string& term, std::vector<JSON> items);
JSON personHit(const std::string& id, const std::string& name);
JSON itemHit(const std::string& id, const std::string& title, const std::string& kind = "item");
JSON meetingHit(const std::string& id, const std::string& status = "completed");

} // namespace velmora::test
