#pragma once
// The backend's recorded meetings on a FakeBackend: each meeting's record
// under GET /v1/meeting/{id} (as {"transcript": record}), pages of records
// under GET /v1/meeting, stored files under GET /v1/blob/{id}, renames and
// speaker names by PATCH /v1/meeting/{id}, deletion by DELETE
// /v1/transcription/transcripts/{id}. With `acceptRecordings`, every
// recording uploaded for transcription becomes a meeting of its own, with
// its audio, a canned transcript and a summary made from that transcript.
//
//   FakeBackend backend;
//   MeetingBackend meetings(backend);
//   meetings.add(MeetingBackend::Meeting{.id = "m1", .title = "Weekly sync"});
//   ... backend.requests("/v1/blob/m1-source") ...
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "VelmoraKit/core/JSON.h"
#include "support/FakeBackend.h"
#include "support/UploadBackend.h"

namespace velmora::test {

class StackState;

class MeetingBackend {
public:
    struct Message {
        std::string speaker; // "Speaker_A", or a name
        double start = 0;    // seconds from the meeting's start
        double end = 0;
        std::string content;
    };
    struct Section {
        std::string title;
        std::string content;
    };

    // A meeting and its files. Files that are absent are not named by the record.
    struct Meeting {
        std::string id;
        std::string title = "Weekly sync";
        std::string platform = "zoom";
        bool manual = false;
        std::string state = "summarized";
        std::string startedAt = "2024-03-05T15:07:00.000+0000";
        double duration = 3725; // seconds to ended_at
        std::optional<std::vector<Message>> transcript;
        std::optional<std::vector<Section>> summary;
        std::optional<std::string> notes;
        std::optional<QByteArray> audio;
        std::map<std::string, std::string> userSpeakers;
        std::map<std::string, std::string> systemSpeakers;
    };

    explicit MeetingBackend(FakeBackend& backend);
    // The routes answer 404 from then on; none calls into this object again.
    ~MeetingBackend();
    MeetingBackend(const MeetingBackend&) = delete;
    MeetingBackend& operator=(const MeetingBackend&) = delete;

    // From now on every change is kept in `state`; what a stack kept there
    // before replaces the meetings held now (the first time, they are written).
    void keepIn(StackState& state);

    // Keeps the meeting (replacing one of the same id) and returns its record.
    // Its files are the blobs "<id>-source", "<id>-summary", "<id>-notes" and "<id>-audio".
    JSON add(const Meeting& meeting);
    // Keeps a record as given, and a blob.
    void addRecord(const JSON& record);
    void putBlob(const std::string& id, QByteArray bytes);

    // Turns every accepted transcription upload into a meeting, named by the
    // upload's job id: its audio, the notes blob it names, a canned
    // transcript and summary; `added` hears of each, after it is kept.
    // Takes the uploads' one observer.
    void acceptRecordings(UploadBackend& uploads, std::function<void(const Meeting&)> added = {});

    // `changed` hears of every meeting changed through the routes (its record
    // as it now stands) or deleted (no record), after the change is kept.
    void onChanged(std::function<void(const std::string& id, const std::optional<JSON>& record)> changed);

    // The record as it stands after renames; absent once deleted.
    std::optional<JSON> record(const std::string& id) const;
    std::vector<std::string> deletedIds() const;
    // The ids of the meetings kept, newest first.
    std::vector<std::string> ids() const;

    // A meeting as a reader of its words finds it: the record as it stands
    // and what its files say.
    struct Held {
        JSON record;
        std::vector<Message> transcript;
        std::vector<Section> summary;
        std::string notes;
    };
    // Every meeting kept, newest first.
    std::vector<Held> held() const;
    // The messages and sections of files written by transcriptJSON() and summaryJSON().
    static std::vector<Message> messagesOf(const QByteArray& transcript);
    static std::vector<Section> sectionsOf(const QByteArray& summary);

    // Building blocks of the records and files.
    static JSON recordJSON(const Meeting& meeting);
    static QByteArray transcriptJSON(const std::vector<Message>& messages, const std::string& startedAt);
    static QByteArray summaryJSON(const std::vector<Section>& sections);
    // A backend timestamp `seconds` after `startedAt` (UTC, milliseconds kept).
    static std::string timestampAfter(const std::string& startedAt, double seconds);
    // The canned transcript of an uploaded recording of `duration` seconds.
    static std::vector<Message> cannedTranscript(double duration);
    // A summary made from what a transcript says: what was discussed, and
    // what the speakers said they would do.
    static std::vector<Section> summaryOf(const std::vector<Message>& transcript);

private:
    FakeBackend::Reply page(const FakeBackend::Request& request) const;
    FakeBackend::Reply one(const FakeBackend::Request& request) const;
    FakeBackend::Reply patch(const FakeBackend::Request& request);
    FakeBackend::Reply remove(const FakeBackend::Request& request);
    FakeBackend::Reply blob(const FakeBackend::Request& request) const;

    FakeBackend& backend_;
    mutable std::mutex lock_;
    std::vector<JSON> records_; // oldest first
    std::map<std::string, QByteArray> blobs_;
    std::map<std::string, QByteArray> uploadedBlobs_; // by the id the upload was given
    std::vector<std::string> deleted_;
    std::function<void(const std::string&, const std::optional<JSON>&)> changed_;
    StackState* state_ = nullptr;
};

} // namespace velmora::test
