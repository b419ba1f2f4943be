#pragma once
// What an answer of the backend is; its size limit and deadline follow from
// it (TransferLimits).

namespace velmora::cloud {

enum class AnswerKind {
    json,          // a JSON answer of no kind below
    threadList,    // GET /v1/thread: every thread of the user
    threadDetails, // one thread with its last messages
    memoryPage,    // one page of memory results
    meeting,       // one meeting's record
    blob,          // a stored file of no kind below (a captured document)
    screenshot,    // a captured window or page, as uploaded
    transcript,    // a meeting's transcript
    summary,       // a meeting's summary
    notes,         // a meeting's notes
    meetingAudio,  // a meeting's recording, for the player
    file,          // a plain URL fetched into a file (videos, updates)
};

} // namespace velmora::cloud
