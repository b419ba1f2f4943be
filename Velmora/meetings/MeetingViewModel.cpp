#include "Velmora/meetings/MeetingViewModel.h"

#include <filesystem>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include "Velmora/permissions/LearnVelmoraManager.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/CollectionHelpers.h"
#include "VelmoraKit/core/DateHelpers.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace velmora::app {

namespace meeting_view_model {
namespace {

constexpr FileId logFile{"Velmora/MeetingViewModel"};
constexpr double searchTelemetryDelay = 5;

// The plain texts are built here, off the main thread.
DispatchQueue& textQueue() {
    static auto* queue = new DispatchQueue(".MeetingViewModel.texts", DispatchQueue::Attributes::concurrent);
    return *queue;
}

std::string withSpaces(std::string label) {
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
}

// A downloaded blob's bytes; the file is removed once read.
std::expected<QByteArray, std::string> takeFile(const QUrl& url) {
    const QString path = url.toLocalFile();
    QFile file(path);
    std::expected<QByteArray, std::string> out = std::unexpected(std::string());
    if (file.open(QIODevice::ReadOnly)) {
        out = file.readAll();
        if (file.error() != QFileDevice::NoError) out = std::unexpected(file.errorString().toStdString());
    } else {
        out = std::unexpected(file.errorString().toStdString());
    }
    file.close();
    QFile::remove(path);
    return out;
}

std::string urlText(const QUrl& url) { return url.toString().toStdString(); }

} // namespace
} // namespace meeting_view_model

std::string MeetingLoadError::description() const {
    if (const auto* c = std::get_if<cloud::CloudError>(&value)) return c->description();
    if (const auto* v = std::get_if<VelmoraError>(&value)) return v->description();
    return std::get<std::string>(value);
}

LoadedTranscript::LoadedTranscript(Transcription t) : transcription(std::move(t)) {
    startMs.reserve(transcription.messages.size());
    endMs.reserve(transcription.messages.size());
    auto ms = [](std::string_view text) -> std::optional<std::int64_t> {
        if (auto date = createDate(text)) return date->toMSecsSinceEpoch();
        return std::nullopt;
    };
    for (const auto& m : transcription.messages) {
        startMs.push_back(ms(m.duration.start.view()));
        endMs.push_back(ms(m.duration.end.view()));
    }
}

std::optional<double> LoadedTranscript::startOffset(std::size_t index, std::int64_t startedAtMs) const {
    if (index >= startMs.size() || !startMs[index]) return std::nullopt;
    return static_cast<double>(*startMs[index] - startedAtMs) / 1000.0;
}

std::optional<double> LoadedTranscript::endOffset(std::size_t index, std::int64_t startedAtMs) const {
    if (index >= endMs.size() || !endMs[index]) return std::nullopt;
    return static_cast<double>(*endMs[index] - startedAtMs) / 1000.0;
}

std::shared_ptr<MeetingViewModel> MeetingViewModel::make(std::string meetingId) {
    return make(std::move(meetingId), LearnVelmoraManager::shared());
}

std::shared_ptr<MeetingViewModel> MeetingViewModel::make(std::string meetingId, LearnVelmoraManager& learn) {
    std::shared_ptr<MeetingViewModel> model(new MeetingViewModel(std::move(meetingId), learn));
    model->fetchMeeting(model->meetingId_);
    // The first value is the empty text the field starts with.
    auto first = std::make_shared<bool>(true);
    model->cancellables_.push_back(model->searchedText.sink([m = model.get(), first](const std::string& text) {
        if (std::exchange(*first, false)) return;
        m->searchTelemetry_.send(text);
    }));
    return model;
}

MeetingViewModel::MeetingViewModel(std::string meetingId, LearnVelmoraManager& learn)
    : meetingId_(std::move(meetingId)), learn_(learn), searchTelemetry_(meeting_view_model::searchTelemetryDelay, [](const std::string&) {
          Telemetry::record(telemetry::Command::meeting_detail_transcript_searched);
      }) {}

MeetingViewModel::~MeetingViewModel() = default;

void MeetingViewModel::retry() {
    if (!meeting.value().is<MeetingState::Error>()) return;
    fetchMeeting(meetingId_);
}

void MeetingViewModel::fetchMeeting(const std::string& id) {
    meeting.send(MeetingState::loading());
    auto self = shared_from_this();
    cancellables_.push_back(Cloud::getMeeting(id).callAsync([self, id](Cloud::Request::Result result) {
        if (!result) {
            Log::error("failFetchMeeting", [&] { return "failed to fetch meeting with id " + id; }, meeting_view_model::logFile);
            DispatchQueue::main().async([self, error = result.error()] { self->meeting.send(MeetingState::error(MeetingLoadError{error})); });
            return;
        }
        const JSON record = (*result)["transcript"];
        auto decoded = record.exists() ? MeetingV2::decode(record)
                                       : std::unexpected(MeetingV2::DecodingError{MeetingV2::DecodingError::Kind::keyNotFound,
                                                                                  {"transcript"},
                                                                                  "No value associated with key transcript"});
        if (!decoded) {
            Log::error("failDecodeMeetingV2", [&] { return "failed to decode meetingV2: " + decoded.error().text(); }, meeting_view_model::logFile);
            DispatchQueue::main().async(
                [self] { self->meeting.send(MeetingState::error(MeetingLoadError{VelmoraError::invalidData()})); });
            return;
        }
        DispatchQueue::main().async([self, m = std::move(*decoded)]() mutable { self->apply(std::move(m)); });
    }));
}

void MeetingViewModel::apply(MeetingV2 record) {
    // The names are in place before any file of the meeting can be applied.
    userSpeakers_ = record.userSpeakers;
    systemSpeakers_ = record.systemSpeakers;
    const auto sourceId = record.sourceId, summaryId = record.summaryId, notesId = record.notesId;
    meeting.send(MeetingState::success(std::move(record)));
    if (sourceId) loadTranscript(*sourceId);
    if (summaryId) loadSummary(*summaryId);
    if (notesId) loadNotes(*notesId);
}

void MeetingViewModel::loadTranscript(const std::string& blobId) {
    source.send(SourceState::loading());
    Cloud::downloadBLOB(blobId).intoUniqueFile().expecting(cloud::AnswerKind::transcript).callAsync([self = shared_from_this(), blobId](cloud::DownloadRequest::Result result) {
        if (!result) {
            Log::error("failLoadMeetingTranscription",
                       [&] { return "failed to load meeting transcription " + blobId + ": " + result.error().description(); }, meeting_view_model::logFile);
            DispatchQueue::main().async([self, error = result.error()] { self->source.send(SourceState::error(MeetingLoadError{error})); });
            return;
        }
        auto bytes = meeting_view_model::takeFile(*result);
        std::expected<Transcription, std::string> decoded = std::unexpected(bytes ? std::string() : bytes.error());
        if (bytes) {
            auto t = Transcription::fromData(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
            if (t) decoded = std::move(*t);
            else decoded = std::unexpected(std::string(localizedDescription(t.error())));
        }
        if (!decoded) {
            Log::error("failParseMeetingTranscription",
                       [&] { return "failed to parse meeting transcription " + blobId + ": " + decoded.error(); }, meeting_view_model::logFile);
            DispatchQueue::main().async(
                [self, error = decoded.error()] { self->source.send(SourceState::error(MeetingLoadError{error})); });
            return;
        }
        auto loaded = std::make_shared<const LoadedTranscript>(std::move(*decoded));
        DispatchQueue::main().async([self, loaded] {
            self->source.send(SourceState::success(loaded));
            std::vector<std::string> labels;
            labels.reserve(loaded->transcription.messages.size());
            for (const auto& m : loaded->transcription.messages) labels.push_back(m.from.name);
            std::vector<MeetingSpeaker> list;
            for (const auto& label : removeDuplicates(labels)) list.push_back(self->makeSpeaker(label));
            self->speakers.send(std::move(list));
            self->updateSourceText(loaded->transcription);
        });
    });
}

void MeetingViewModel::loadSummary(const std::string& blobId) {
    summary.send(SummaryState::loading());
    Cloud::downloadBLOB(blobId).intoUniqueFile().expecting(cloud::AnswerKind::summary).callAsync([self = shared_from_this(), blobId](cloud::DownloadRequest::Result result) {
        if (!result) {
            Log::error("failLoadMeetingSummary",
                       [&] { return "failed to load meeting summary " + blobId + ": " + result.error().description(); }, meeting_view_model::logFile);
            DispatchQueue::main().async([self, error = result.error()] { self->summary.send(SummaryState::error(MeetingLoadError{error})); });
            return;
        }
        auto bytes = meeting_view_model::takeFile(*result);
        std::expected<TranscriptionSummary, std::string> decoded = std::unexpected(bytes ? std::string() : bytes.error());
        if (bytes) {
            const JSON json = JSON::parse(*bytes);
            auto s = json.exists() ? decode<TranscriptionSummary>(json) : std::unexpected(JSONError::invalidJSON);
            if (s) decoded = std::move(*s);
            else decoded = std::unexpected(std::string(localizedDescription(s.error())));
        }
        if (!decoded) {
            Log::error("failParseMeetingSummary",
                       [&] { return "failed to parse meeting summary " + blobId + ": " + decoded.error(); }, meeting_view_model::logFile);
            DispatchQueue::main().async(
                [self, error = decoded.error()] { self->summary.send(SummaryState::error(MeetingLoadError{error})); });
            return;
        }
        auto loaded = std::make_shared<const TranscriptionSummary>(std::move(*decoded));
        DispatchQueue::main().async([self, loaded] {
            self->summary.send(SummaryState::success(loaded));
            self->updateSummaryText(*loaded);
        });
    });
}

void MeetingViewModel::loadNotes(const std::string& blobId) {
    notesLoadingState.send(NotesState::loading());
    Cloud::downloadBLOB(blobId).intoUniqueFile().expecting(cloud::AnswerKind::notes).callAsync([self = shared_from_this(), blobId](cloud::DownloadRequest::Result result) {
        if (!result) {
            Log::error("failFetchMeetingNotes", [&] { return "failed to fetch notes for " + blobId + " " + result.error().description(); },
                       meeting_view_model::logFile);
            DispatchQueue::main().async([self] { self->notesLoadingState.send(NotesState::error()); });
            return;
        }
        auto bytes = meeting_view_model::takeFile(*result);
        // Unreadable notes end in the error state, never in an endless spinner.
        if (!bytes) {
            Log::error("failFetchMeetingNotesFromURL",
                       [&] { return "failed fetching meeting notes from " + meeting_view_model::urlText(*result) + ": " + bytes.error(); }, meeting_view_model::logFile);
            DispatchQueue::main().async([self, error = bytes.error()] { self->notesLoadingState.send(NotesState::error(MeetingLoadError{error})); });
            return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(*bytes);
        if (utf8.hasError()) {
            Log::error("failFetchMeetingNotesText", [&] { return "failed retrieve meeting text notes from " + meeting_view_model::urlText(*result); }, meeting_view_model::logFile);
            DispatchQueue::main().async(
                [self] { self->notesLoadingState.send(NotesState::error(MeetingLoadError{std::string("the notes are not UTF-8 text")})); });
            return;
        }
        DispatchQueue::main().async([self, notes = text.toStdString()] { self->notesLoadingState.send(NotesState::success(notes)); });
    });
}

// ---- speakers ----

MeetingSpeaker MeetingViewModel::makeSpeaker(const std::string& label) const {
    const auto id = VelmoraKit::Util::generateBase62(12);
    const auto pieces = MeetingSpeaker::parts(label);
    if (pieces.size() < 2) return MeetingSpeaker(id, label, std::nullopt, std::nullopt, std::nullopt);
    const std::string key(pieces[1]);
    auto lookUp = [&](const std::optional<std::map<std::string, std::string>>& names) -> std::optional<std::string> {
        if (!names) return std::nullopt;
        auto it = names->find(key);
        return it == names->end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return MeetingSpeaker(id, label, lookUp(userSpeakers_), lookUp(systemSpeakers_), std::nullopt);
}

std::optional<MeetingSpeaker> MeetingViewModel::speaker(std::string_view label, const std::vector<MeetingSpeaker>& list) {
    for (const auto& s : list) {
        if (s.userProvidedLabel && *s.userProvidedLabel == label) return s;
    }
    const auto pieces = MeetingSpeaker::parts(label);
    if (pieces.size() != 2) return std::nullopt;
    for (const auto& s : list) {
        if (s.letter() == pieces[1]) return s;
    }
    return std::nullopt;
}

std::optional<MeetingSpeaker> MeetingViewModel::speaker(std::string_view label) const { return speaker(label, speakers.value()); }

std::string MeetingViewModel::replaceSpeakerLabels(std::string_view text, const std::vector<MeetingSpeaker>& list) {
    static const QRegularExpression pattern(QStringLiteral("Speaker[ _][A-Z]"));
    std::vector<std::string> labels;
    auto matches = pattern.globalMatch(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    while (matches.hasNext()) labels.push_back(matches.next().captured(0).toStdString());
    std::string out(text);
    for (const auto& label : removeDuplicates(labels)) {
        const auto found = speaker(label, list);
        if (!found) continue;
        const std::string name = found->userProvidedLabel     ? *found->userProvidedLabel
                                 : found->systemProvidedLabel ? *found->systemProvidedLabel
                                                              : "Speaker " + found->letter();
        std::string replaced;
        replaced.reserve(out.size());
        std::size_t from = 0;
        for (std::size_t at = out.find(label); at != std::string::npos; at = out.find(label, from)) {
            replaced.append(out, from, at - from);
            replaced += name;
            from = at + label.size();
        }
        replaced.append(out, from, std::string::npos);
        out = std::move(replaced);
    }
    return out;
}

std::string MeetingViewModel::replaceSpeakerLabels(std::string_view text) const { return replaceSpeakerLabels(text, speakers.value()); }

std::string MeetingViewModel::sourceTextOf(const Transcription& transcription, const std::vector<MeetingSpeaker>& list) {
    std::string out = "Transcript: \n\n";
    for (const auto& m : transcription.messages) {
        const std::string label = meeting_view_model::withSpaces(m.from.name);
        const auto found = speaker(label, list);
        const std::string& name = found && found->userProvidedLabel     ? *found->userProvidedLabel
                                  : found && found->systemProvidedLabel ? *found->systemProvidedLabel
                                                                        : label;
        out += name;
        out += " (";
        out += m.getFormattedMeetingDetailsTime();
        out += ")\n";
        out += m.payload.content.view();
        out += "\n\n";
    }
    return out;
}

std::string MeetingViewModel::summaryTextOf(const TranscriptionSummary& s, const std::vector<MeetingSpeaker>& list) {
    std::string out = "Summary: \n\n";
    for (const auto& item : s.summary) {
        out += item.title;
        out += '\n';
        out += replaceSpeakerLabels(item.content, list);
        out += "\n\n";
    }
    return out;
}

void MeetingViewModel::updateSourceText(const Transcription& transcription) {
    const auto generation = ++sourceTextGeneration_;
    auto copy = std::make_shared<const Transcription>(transcription);
    meeting_view_model::textQueue().async([self = shared_from_this(), copy, list = speakers.value(), generation] {
        std::string text = sourceTextOf(*copy, list);
        DispatchQueue::main().async([self, text = std::move(text), generation]() mutable {
            // A build started later publishes instead, whichever ends first.
            if (generation == self->sourceTextGeneration_) self->sourceText.send(std::move(text));
        });
    });
}

void MeetingViewModel::updateSummaryText(const TranscriptionSummary& s) {
    const auto generation = ++summaryTextGeneration_;
    meeting_view_model::textQueue().async([self = shared_from_this(), copy = s, list = speakers.value(), generation] {
        std::string text = summaryTextOf(copy, list);
        DispatchQueue::main().async([self, text = std::move(text), generation]() mutable {
            if (generation == self->summaryTextGeneration_) self->summaryText.send(std::move(text));
        });
    });
}

bool MeetingViewModel::assignSpeakerName(const MeetingSpeaker& given, const std::string& name, bool fromSuggestion) {
    auto list = speakers.value();
    auto it = std::find_if(list.begin(), list.end(), [&](const MeetingSpeaker& s) { return s.id == given.id; });
    if (it == list.end()) return false;
    if (it->letter() == MeetingSpeaker::noLetter) {
        // Names are stored by letter: this one would overwrite another's.
        Log::warn("speakerWithoutLetter", [&] { return "a speaker labelled '" + it->label + "' cannot be named"; }, meeting_view_model::logFile);
        return false;
    }
    const MeetingSpeaker before = *it;
    it->type = MeetingSpeaker::SpeakerType::confirmed;
    it->userProvidedLabel = name;
    speakers.send(std::move(list));
    std::weak_ptr<MeetingViewModel> weak = weak_from_this();
    patchUserSpeakers(given.label, name, [weak, before, name] {
        auto self = weak.lock();
        if (!self) return;
        // The backend kept the old names: so does the page, unless renamed again since.
        auto current = self->speakers.value();
        auto s = std::find_if(current.begin(), current.end(), [&](const MeetingSpeaker& x) { return x.id == before.id; });
        if (s == current.end() || s->userProvidedLabel != name) return;
        s->userProvidedLabel = before.userProvidedLabel;
        s->type = before.type;
        self->speakers.send(std::move(current));
    });
    learn_.markTutorialCompleted(LearnVelmoraTutorial::Name::speaker_label);
    Telemetry::recordV2(telemetry::Command::meeting_detail_speaker_assigned,
                        {{telemetry::MDKeys::source, fromSuggestion ? telemetry::MDValues::create : telemetry::MDValues::assign}});
    return true;
}

void MeetingViewModel::patchUserSpeakers(const std::string& label, const std::string& name, std::function<void()> onFailure) {
    const auto current = meeting.value();
    const auto* loaded = current.get<MeetingState::Success>();
    if (!loaded) return;
    JSON::Dictionary names;
    for (const auto& [letter, given] : MeetingSpeaker::userSpeakersMap(speakers.value())) names.emplace(letter, JSON(given));
    const JSON attrs = JSON::makeDictionary({{"user_speakers", JSON(names)}});
    cancellables_.push_back(Cloud::patchTranscript(loaded->value.id, attrs)
                                .callAsync([self = shared_from_this(), label, name, onFailure](Cloud::Request::Result result) {
                                    if (!result) {
                                        Log::error("patchTranscriptError",
                                                   [&] { return "failed to patch transcript " + result.error().description(); }, meeting_view_model::logFile);
                                        if (onFailure) DispatchQueue::main().async(onFailure);
                                        return;
                                    }
                                    Log::info([&] { return "Patch transcript success '" + label + "' => '" + name + "'"; }, meeting_view_model::logFile);
                                    DispatchQueue::main().async([self] {
                                        const auto s = self->source.value();
                                        if (const auto* t = s.get<SourceState::Success>()) self->updateSourceText(t->value->transcription);
                                        const auto y = self->summary.value();
                                        if (const auto* v = y.get<SummaryState::Success>()) self->updateSummaryText(*v->value);
                                    });
                                }));
}

} // namespace velmora::app
