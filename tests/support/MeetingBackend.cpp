#include "support/MeetingBackend.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/domain/MeetingPlatform.h"
#include "support/StackState.h"
#include "support/WordMatching.h"

namespace velmora::test {

namespace {

using Reply = FakeBackend::Reply;

QByteArray bytesOf(const JSON& json) { return json.rawData().value_or(QByteArray("{}")); }

Reply notFound() { return Reply::json(404, R"({"error":"not found"})"); }

// The last path segment, decoded.
std::string lastSegment(const FakeBackend::Request& request, const QString& prefix) {
    return request.path.mid(prefix.size()).toStdString();
}

const QString meetingPrefix = QStringLiteral("/v1/meeting/");
// The kinds of rows the meetings keep: records, their files, and the notes
// blobs uploaded ahead of their recording.
constexpr const char* meetingRecordKind = "meeting";
constexpr const char* meetingFileKind = "meeting-file";
constexpr const char* uploadedBlobKind = "uploaded-blob";
constexpr const char* meetingSeed = "meetings";
const QString deletePrefix = QStringLiteral("/v1/transcription/transcripts/");
const QString blobPrefix = QStringLiteral("/v1/blob/");

} // namespace

MeetingBackend::MeetingBackend(FakeBackend& backend) : backend_(backend) {
    backend.on("GET", "/v1/meeting", [this](const FakeBackend::Request& r) { return page(r); });
    backend.onPrefix("GET", meetingPrefix, [this](const FakeBackend::Request& r) { return one(r); });
    backend.onPrefix("PATCH", meetingPrefix, [this](const FakeBackend::Request& r) { return patch(r); });
    backend.onPrefix("DELETE", deletePrefix, [this](const FakeBackend::Request& r) { return remove(r); });
    backend.onPrefix("GET", blobPrefix, [this](const FakeBackend::Request& r) { return blob(r); });
}

MeetingBackend::~MeetingBackend() {
    // Replacing a route waits for a request being answered through it.
    backend_.on("GET", "/v1/meeting", notFound());
    const std::pair<const char*, QString> prefixes[] = {{"GET", meetingPrefix}, {"PATCH", meetingPrefix}, {"DELETE", deletePrefix}, {"GET", blobPrefix}};
    for (const auto& [method, prefix] : prefixes) backend_.onPrefix(method, prefix, [](const FakeBackend::Request&) { return notFound(); });
}

std::string MeetingBackend::timestampAfter(const std::string& startedAt, double seconds) {
    const QDateTime start = createDate(startedAt).value_or(QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    const QDateTime at = start.addMSecs(static_cast<qint64>(std::llround(seconds * 1000))).toTimeZone(QTimeZone::utc());
    return at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString() + "+0000";
}

JSON MeetingBackend::recordJSON(const Meeting& m) {
    auto names = [](const std::map<std::string, std::string>& map) {
        JSON::Dictionary d;
        for (const auto& [k, v] : map) d.emplace(k, JSON(v));
        return JSON(d);
    };
    JSON record = JSON::makeDictionary({{"id", m.id},
                                        {"title", m.title},
                                        {"manual", m.manual},
                                        {"state", m.state},
                                        {"platform", m.platform},
                                        {"started_at", m.startedAt},
                                        {"ended_at", timestampAfter(m.startedAt, m.duration)},
                                        {"user_speakers", names(m.userSpeakers)},
                                        {"system_speakers", names(m.systemSpeakers)},
                                        {"attendees", JSON(JSON::Array{})}});
    JSON::Array labels;
    if (m.transcript) {
        record.set({"source_id"}, m.id + "-source");
        std::vector<std::string> seen;
        for (const auto& message : *m.transcript) {
            if (std::find(seen.begin(), seen.end(), message.speaker) == seen.end()) seen.push_back(message.speaker);
        }
        for (const auto& s : seen) labels.emplace_back(s);
    }
    record.set({"speaker_labels"}, JSON(labels));
    if (m.summary) record.set({"summary_id"}, m.id + "-summary");
    if (m.notes) record.set({"notes_id"}, m.id + "-notes");
    if (m.audio) record.set({"audio_id"}, m.id + "-audio");
    return record;
}

QByteArray MeetingBackend::transcriptJSON(const std::vector<Message>& messages, const std::string& startedAt) {
    JSON::Array list;
    list.reserve(messages.size());
    for (const auto& m : messages) {
        list.push_back(JSON::makeDictionary(
            {{"duration", JSON::makeDictionary({{"start", timestampAfter(startedAt, m.start)}, {"end", timestampAfter(startedAt, m.end)}})},
             {"from", JSON::makeDictionary({{"name", m.speaker}})},
             {"payload", JSON::makeDictionary({{"content", m.content}})}}));
    }
    return bytesOf(JSON::makeDictionary({{"messages", JSON(std::move(list))}}));
}

QByteArray MeetingBackend::summaryJSON(const std::vector<Section>& sections) {
    JSON::Array list;
    for (const auto& s : sections) list.push_back(JSON::makeDictionary({{"title", s.title}, {"content", s.content}}));
    return bytesOf(JSON::makeDictionary({{"summary", JSON(std::move(list))}}));
}

std::vector<MeetingBackend::Message> MeetingBackend::cannedTranscript(double duration) {
    static const char* lines[] = {
        "Thanks for joining, everyone. Let's go through the agenda.",
        "Sounds good. I have an update on the release.",
        "The build is green and the installer is signed.",
        "Great. Any blockers for next week?",
        "None from my side. I'll send the notes after the call.",
    };
    std::vector<Message> out;
    const double step = std::max(duration / 5.0, 1.0);
    for (int i = 0; i < 5; ++i) {
        const double start = i * step;
        if (start >= duration && i > 0) break;
        out.push_back({i % 2 ? "Speaker_B" : "Speaker_A", start, std::min(start + step - 0.5, duration), lines[i]});
    }
    return out;
}

std::vector<MeetingBackend::Section> MeetingBackend::summaryOf(const std::vector<Message>& transcript) {
    // Who said it, as the summary names them: "Speaker_B" is Speaker B.
    auto said = [](const Message& m) {
        QString who = QString::fromStdString(m.speaker);
        who.replace('_', ' ');
        return who + ": " + QString::fromStdString(m.content);
    };
    QString all;
    for (const auto& m : transcript) all += QString::fromStdString(m.content) + "\n";
    std::vector<Section> out;
    if (const QStringList key = words::keySentences(all, 2); !key.isEmpty()) out.push_back({"Discussed", key.join(' ').toStdString()});
    // What someone said they would do (not what they asked).
    static const QRegularExpression promise(R"(\b(I'll|I will|we'll|we will|will)\b)", QRegularExpression::CaseInsensitiveOption);
    QStringList steps;
    for (const auto& m : transcript) {
        for (const QString& sentence : words::sentences(QString::fromStdString(m.content))) {
            if (promise.match(sentence).hasMatch() && !sentence.endsWith('?')) steps << said({m.speaker, 0, 0, sentence.toStdString()});
        }
    }
    if (!steps.isEmpty()) out.push_back({"Next steps", steps.join(' ').toStdString()});
    return out;
}

std::vector<MeetingBackend::Message> MeetingBackend::messagesOf(const QByteArray& transcript) {
    std::vector<Message> out;
    for (const JSON& m : JSON::parse(transcript)["messages"].arrayValue()) {
        out.push_back({m["from"]["name"].stringValue(), 0, 0, m["payload"]["content"].stringValue()});
    }
    return out;
}

std::vector<MeetingBackend::Section> MeetingBackend::sectionsOf(const QByteArray& summary) {
    std::vector<Section> out;
    for (const JSON& s : JSON::parse(summary)["summary"].arrayValue()) out.push_back({s["title"].stringValue(), s["content"].stringValue()});
    return out;
}

JSON MeetingBackend::add(const Meeting& m) {
    const JSON record = recordJSON(m);
    addRecord(record);
    if (m.transcript) putBlob(m.id + "-source", transcriptJSON(*m.transcript, m.startedAt));
    if (m.summary) putBlob(m.id + "-summary", summaryJSON(*m.summary));
    if (m.notes) putBlob(m.id + "-notes", QByteArray::fromStdString(*m.notes));
    if (m.audio) putBlob(m.id + "-audio", *m.audio);
    return record;
}

void MeetingBackend::addRecord(const JSON& record) {
    std::lock_guard guard(lock_);
    const auto id = record["id"].stringValue();
    std::erase_if(records_, [&](const JSON& r) { return r["id"].stringValue() == id; });
    records_.push_back(record);
    // Last among the kept ones too, as it is here.
    if (state_) state_->transaction([&] {
            state_->remove(meetingRecordKind, id);
            state_->put(meetingRecordKind, id, bytesOf(record));
        });
}

void MeetingBackend::putBlob(const std::string& id, QByteArray bytes) {
    std::lock_guard guard(lock_);
    if (state_) state_->put(meetingFileKind, id, bytes);
    blobs_[id] = std::move(bytes);
}

void MeetingBackend::keepIn(StackState& state) {
    std::lock_guard guard(lock_);
    state_ = &state;
    state.transaction([&] {
        if (!state.seeded(meetingSeed)) {
            for (const auto& record : records_) state.put(meetingRecordKind, record["id"].stringValue(), bytesOf(record));
            for (const auto& [id, bytes] : blobs_) state.put(meetingFileKind, id, bytes);
            for (const auto& [id, bytes] : uploadedBlobs_) state.put(uploadedBlobKind, id, bytes);
            state.markSeeded(meetingSeed);
            return;
        }
        records_.clear();
        for (const auto& row : state.rows(meetingRecordKind)) {
            JSON record = JSON::parse(row.value);
            if (record.type() == JSON::Type::dictionary) records_.push_back(std::move(record));
        }
        blobs_.clear();
        for (auto& row : state.rows(meetingFileKind)) blobs_[row.id] = std::move(row.value);
        uploadedBlobs_.clear();
        for (auto& row : state.rows(uploadedBlobKind)) uploadedBlobs_[row.id] = std::move(row.value);
    });
}

void MeetingBackend::acceptRecordings(UploadBackend& uploads, std::function<void(const Meeting&)> added) {
    uploads.onAccepted([this, added = std::move(added)](const UploadBackend::Received& r) {
        if (r.ids.empty()) return;
        // Notes arrive first as a blob, which the transcription then names.
        if (r.route == UploadBackend::Route::blob) {
            std::lock_guard guard(lock_);
            for (const auto& id : r.ids) {
                uploadedBlobs_[id] = r.body;
                if (state_) state_->put(uploadedBlobKind, id, r.body);
            }
            return;
        }
        if (r.route != UploadBackend::Route::transcription) return;
        auto decoded = [&](const char* key) {
            return QByteArray::fromBase64(QByteArray::fromStdString(UploadBackend::queryValue(r.query, key))).toStdString();
        };
        Meeting m;
        m.id = r.ids.front();
        const auto start = createDate(decoded("start"));
        const auto end = createDate(decoded("end"));
        m.startedAt = timestampAfter(start ? decoded("start") : "1970-01-01T00:00:00.000+0000",
                                     start ? 0 : static_cast<double>(QDateTime::currentSecsSinceEpoch()));
        m.duration = start && end ? std::max(0.0, (end->toMSecsSinceEpoch() - start->toMSecsSinceEpoch()) / 1000.0)
                                  : std::stod("0" + UploadBackend::queryValue(r.query, "duration"));
        m.platform = UploadBackend::queryValue(r.query, "platform");
        m.manual = UploadBackend::queryValue(r.query, "manual") == "true";
        const auto name = UploadBackend::queryValue(r.query, "name");
        const auto platform = MeetingPlatform::fromRaw(m.platform).value_or(MeetingPlatform::all);
        m.title = !name.empty() ? name : std::string(platform.fullName()) + " Recording";
        m.transcript = cannedTranscript(m.duration);
        m.summary = summaryOf(*m.transcript);
        m.audio = r.body;
        if (const auto notesId = UploadBackend::queryValue(r.query, "notes_id"); !notesId.empty()) {
            std::lock_guard guard(lock_);
            if (auto it = uploadedBlobs_.find(notesId); it != uploadedBlobs_.end()) m.notes = it->second.toStdString();
        }
        add(m);
        if (added) added(m);
    });
}

std::optional<JSON> MeetingBackend::record(const std::string& id) const {
    std::lock_guard guard(lock_);
    for (const auto& r : records_) {
        if (r["id"].stringValue() == id) return r;
    }
    return std::nullopt;
}

std::vector<std::string> MeetingBackend::deletedIds() const {
    std::lock_guard guard(lock_);
    return deleted_;
}

std::vector<MeetingBackend::Held> MeetingBackend::held() const {
    std::lock_guard guard(lock_);
    std::vector<Held> out;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        Held h{*it, {}, {}, {}};
        auto file = [&](const char* key) -> const QByteArray* {
            const auto found = blobs_.find((*it)[key].stringValue());
            return found == blobs_.end() ? nullptr : &found->second;
        };
        if (const auto* source = file("source_id")) h.transcript = messagesOf(*source);
        if (const auto* summary = file("summary_id")) h.summary = sectionsOf(*summary);
        if (const auto* notes = file("notes_id")) h.notes = notes->toStdString();
        out.push_back(std::move(h));
    }
    return out;
}

std::vector<std::string> MeetingBackend::ids() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> out;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) out.push_back((*it)["id"].stringValue());
    return out;
}

Reply MeetingBackend::page(const FakeBackend::Request& r) const {
    bool limitOk = false, offsetOk = false;
    const qint64 limit = r.query.queryItemValue("limit").toLongLong(&limitOk);
    const qint64 offset = r.query.queryItemValue("offset").toLongLong(&offsetOk);
    if (!limitOk || !offsetOk || limit < 0 || offset < 0) return Reply::json(400, R"({"error":"bad paging"})");
    std::lock_guard guard(lock_);
    JSON::Array list;
    const auto count = static_cast<qint64>(records_.size());
    for (qint64 i = offset; i < count && i < offset + limit; ++i) list.push_back(records_[static_cast<std::size_t>(count - 1 - i)]);
    return Reply::json(200, bytesOf(JSON::makeDictionary({{"transcripts", JSON(std::move(list))}})));
}

Reply MeetingBackend::one(const FakeBackend::Request& r) const {
    if (auto found = record(lastSegment(r, meetingPrefix))) return Reply::json(200, bytesOf(JSON::makeDictionary({{"transcript", *found}})));
    return notFound();
}

Reply MeetingBackend::patch(const FakeBackend::Request& r) {
    const auto id = lastSegment(r, meetingPrefix);
    const JSON attrs = JSON::parse(r.body);
    if (attrs.type() != JSON::Type::dictionary) return Reply::json(400, R"({"error":"bad body"})");
    std::optional<JSON> changed;
    decltype(changed_) tell;
    {
        std::lock_guard guard(lock_);
        for (auto& record : records_) {
            if (record["id"].stringValue() != id) continue;
            for (const auto& [k, v] : attrs.dictionaryValue()) record.set({k}, v);
            if (state_) state_->put(meetingRecordKind, id, bytesOf(record));
            changed = record;
            tell = changed_;
            break;
        }
    }
    if (!changed) return notFound();
    if (tell) tell(id, changed);
    return Reply::json(200, bytesOf(JSON::makeDictionary({{"transcript", *changed}})));
}

Reply MeetingBackend::remove(const FakeBackend::Request& r) {
    const auto id = lastSegment(r, deletePrefix);
    decltype(changed_) tell;
    {
        std::lock_guard guard(lock_);
        const auto found = std::find_if(records_.begin(), records_.end(), [&](const JSON& record) { return record["id"].stringValue() == id; });
        if (found == records_.end()) return notFound();
        // Its files go with it from what is kept; a stack that restarts no longer has them.
        if (state_) state_->transaction([&] {
                state_->remove(meetingRecordKind, id);
                for (const char* key : {"source_id", "summary_id", "notes_id", "audio_id"}) {
                    if (const auto file = (*found)[key].string()) state_->remove(meetingFileKind, *file);
                }
            });
        records_.erase(found);
        deleted_.push_back(id);
        tell = changed_;
    }
    if (tell) tell(id, std::nullopt);
    return Reply::json(200, "{}");
}

void MeetingBackend::onChanged(std::function<void(const std::string&, const std::optional<JSON>&)> changed) {
    std::lock_guard guard(lock_);
    changed_ = std::move(changed);
}

Reply MeetingBackend::blob(const FakeBackend::Request& r) const {
    const auto id = lastSegment(r, blobPrefix);
    std::lock_guard guard(lock_);
    auto it = blobs_.find(id);
    if (it == blobs_.end()) return notFound();
    return Reply::text(200, it->second, "application/octet-stream");
}

} // namespace velmora::test
