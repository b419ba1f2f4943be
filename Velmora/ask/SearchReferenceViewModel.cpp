#include "Velmora/ask/SearchReferenceViewModel.h"

#include <QLocale>

#include "Velmora/memory/MemoryMeetingItem.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace search_reference_view_model {
namespace {

constexpr double kQueryDebounceSeconds = 0.3;
constexpr std::int64_t kResultLimit = 50;

} // namespace
} // namespace search_reference_view_model

std::string_view SearchReferenceViewModel::rawValue(From from) { return from == From::ws ? "ws" : "ask_velmora"; }

std::optional<SearchReferenceViewModel::From> SearchReferenceViewModel::fromRaw(std::string_view text) {
    if (text == "ws") return From::ws;
    if (text == "ask_velmora") return From::ask_velmora;
    return std::nullopt;
}

SearchReferenceViewModel::SearchReferenceViewModel(std::function<void(std::shared_ptr<MemoryItem>)> select, From origin)
    : selectItem(std::move(select)), from(origin),
      debouncer_(search_reference_view_model::kQueryDebounceSeconds,
                 [this](const std::string& text) {
                     // A text searched last time is not searched again.
                     if (lastSearched_ == text) return;
                     lastSearched_ = text;
                     fetchResults();
                 }),
      self_(std::make_shared<SearchReferenceViewModel*>(this)) {
    // The empty text at the start is searched too, once the quiet time passes.
    currentRequest_ = query.sink([this](const std::string& text) { debouncer_.send(text); });
}

SearchReferenceViewModel::~SearchReferenceViewModel() { debouncer_.cancel(); }

SearchReferenceViewModel::Items SearchReferenceViewModel::decodeHits(const JSON& answer) {
    Items items;
    const JSON hits = answer["hits"]["items"];
    if (hits.type() != JSON::Type::array) return items;
    std::size_t index = 0;
    for (const JSON& hit : decoding::elements(hits)) {
        const JSON data = hit["item"]["data"];
        const std::string type = data["type"].stringValue();
        const auto kind = MemoryItem::kindFromRaw(type);
        if (!kind) {
            // A kind this version does not know is left out; the rest still shows.
            Log::error("unknownMemoryKind", [&] { return "skipped memory hit [" + std::to_string(index) + "] of unknown kind " + type; });
        } else if (auto item = MemoryMeetingItem::decodeResult(data, *kind)) {
            items.push_back(std::move(*item));
        } else {
            Log::error("failDecodeVelmoraSource", [&] { return "failed to decode velmora response source: " + item.error().description(); });
        }
        ++index;
    }
    return items;
}

void SearchReferenceViewModel::fetchResults() {
    loadingState.send(LoadingState::loading());
    std::weak_ptr<SearchReferenceViewModel*> weak = self_;
    fetchResultsCancellable_ = Cloud::memory(query.value(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, search_reference_view_model::kResultLimit)
                                   .callAsync([weak, searched = query.value()](const Cloud::Result& r) {
                                       if (!r) {
                                           Log::error("failLoadMemory_All", [&] {
                                               return "failed to load memory type All: " + r.error().description() + ". " + r.error().description();
                                           });
                                           DispatchQueue::main().async([weak, error = r.error()] {
                                               if (auto self = weak.lock()) (*self)->loadingState.send(LoadingState::error(error));
                                           });
                                           return;
                                       }
                                       auto items = decodeHits(*r);
                                       DispatchQueue::main().async([weak, searched, items = std::move(items)] {
                                           auto self = weak.lock();
                                           if (!self) return;
                                           (*self)->resultsQuery_ = searched;
                                           (*self)->results.send(items);
                                           (*self)->loadingState.send(LoadingState::success());
                                       });
                                   });
}

void SearchReferenceViewModel::select(const std::shared_ptr<MemoryItem>& item) {
    if (selectItem) selectItem(item);
    Telemetry::record(telemetry::Command::item_referenced, {{telemetry::MDKeys::source, JSON(rawValue(from))}});
}

std::string SearchReferenceViewModel::subtitle(const MemoryItem& item) {
    if (item.kind != MemoryItem::Kind::transcription) return item.content;
    return QLocale().toString(item.createdAt.toLocalTime(), QStringLiteral("MMM d, yyyy")).toStdString();
}

} // namespace velmora::app
