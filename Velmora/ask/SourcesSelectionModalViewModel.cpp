#include "Velmora/ask/SourcesSelectionModalViewModel.h"

#include <algorithm>

#include "Velmora/memory/MemoryMeetingItem.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/ui/helpers/RichText.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/ClockTimer.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {
namespace sources_selection_modal_view_model {
namespace {

constexpr double kQueryDebounceSeconds = 0.3;
constexpr double kRecountSeconds = 0.1;

using Kind = SourceCategoryViewModel::Kind;

bool sameId(const std::shared_ptr<MemoryItem>& item, const std::string& id) { return item->id == id; }

SourceItems::iterator findId(SourceItems& items, const std::string& id) {
    return std::find_if(items.begin(), items.end(), [&](const auto& item) { return sameId(item, id); });
}

std::string_view failKey(Kind kind) {
    switch (kind) {
    case Kind::webPages: return "failLoadMemory_web";
    case Kind::files: return "failLoadMemory_file";
    case Kind::meetings: return "failLoadMemory_transcript";
    case Kind::emails: return "failLoadMemory_thread";
    }
    return "failLoadMemory_";
}

Cloud::Source wireRecord(const std::string& id, MemoryItem::Kind kind, const std::string& name) {
    return Cloud::Source{id, std::string(MemoryItem::rawValue(kind)), name};
}

} // namespace
} // namespace sources_selection_modal_view_model

// ---- the kinds ----

std::string_view SourceCategoryViewModel::rawValue(sources_selection_modal_view_model::Kind kind) {
    switch (kind) {
    case sources_selection_modal_view_model::Kind::webPages: return "Web Pages";
    case sources_selection_modal_view_model::Kind::files: return "Files";
    case sources_selection_modal_view_model::Kind::meetings: return "Meetings";
    case sources_selection_modal_view_model::Kind::emails: return "Emails";
    }
    return {};
}

std::optional<sources_selection_modal_view_model::Kind> SourceCategoryViewModel::fromRaw(std::string_view title) {
    for (sources_selection_modal_view_model::Kind kind : allKinds) {
        if (rawValue(kind) == title) return kind;
    }
    return std::nullopt;
}

std::string_view SourceCategoryViewModel::memoryType(sources_selection_modal_view_model::Kind kind) {
    switch (kind) {
    case sources_selection_modal_view_model::Kind::webPages: return "web";
    case sources_selection_modal_view_model::Kind::files: return "file";
    case sources_selection_modal_view_model::Kind::meetings: return "transcript";
    case sources_selection_modal_view_model::Kind::emails: return "thread";
    }
    return {};
}

bool SourceCategoryViewModel::takes(sources_selection_modal_view_model::Kind kind, MemoryItem::Kind itemKind) {
    using K = MemoryItem::Kind;
    switch (kind) {
    case sources_selection_modal_view_model::Kind::webPages: return itemKind == K::web || itemKind == K::web_history;
    case sources_selection_modal_view_model::Kind::files: return itemKind == K::file;
    case sources_selection_modal_view_model::Kind::meetings: return itemKind == K::transcription;
    case sources_selection_modal_view_model::Kind::emails: return itemKind == K::abstract;
    }
    return false;
}

// ---- the search of one category ----

SourceCategoryViewModel::SourceCategoryViewModel(sources_selection_modal_view_model::Kind kind)
    : contentType(kind),
      debouncer_(sources_selection_modal_view_model::kQueryDebounceSeconds, [this](const std::string& text) { passQuery(text); }),
      self_(std::make_shared<SourceCategoryViewModel*>(this)) {
    queryCancellable_ = query.sink([this](const std::string& text) {
        // The empty text held at the start is not a search.
        if (firstQueryValue_) {
            firstQueryValue_ = false;
            return;
        }
        debouncer_.send(text);
    });
}

SourceCategoryViewModel::~SourceCategoryViewModel() {
    queryCancellable_.cancel();
    debouncer_.cancel();
    fetchResultsCancellable_.cancel();
    self_.reset();
}

void SourceCategoryViewModel::passQuery(const std::string& text) {
    if (lastPassed_ == text) return;
    lastPassed_ = text;
    if (text.empty()) {
        results.send({});
        return;
    }
    fetch(true);
}

void SourceCategoryViewModel::searchNow(const std::string& text) {
    lastPassed_ = text;
    query.send(text);
    fetch(true);
}

void SourceCategoryViewModel::cancelFetch() {
    ++generation_;
    fetchResultsCancellable_.cancel();
    fetchResultsCancellable_ = Cancellable();
}

void SourceCategoryViewModel::fetch(bool reset) {
    resultsLoadingState.send(reset ? SourcesLoadingState::loading() : SourcesLoadingState::backgroundLoading());
    // A new query starts from its first page: an older query's cursor is not sent with it.
    if (reset) cursor_.reset();
    std::optional<std::vector<std::string>> cursorTexts;
    if (!reset && cursor_) {
        cursorTexts.emplace();
        for (double v : *cursor_) cursorTexts->push_back(MemoryViewModel::cursorText(v));
    }
    cancelFetch();
    const std::uint64_t generation = generation_;
    const sources_selection_modal_view_model::Kind kind = contentType;
    std::weak_ptr<SourceCategoryViewModel*> weak = self_;
    ++requestsSent_;
    fetchResultsCancellable_ =
        Cloud::memory(query.value(), std::string(memoryType(kind)), std::nullopt, std::nullopt, std::nullopt, std::move(cursorTexts), pageSize)
            .callAsync([weak, generation, kind, reset](const Cloud::Result& r) {
                if (!r) {
                    Log::error(sources_selection_modal_view_model::failKey(kind), [&] {
                        return "failed to load memory type " + std::string(memoryType(kind)) + ": " + r.error().description();
                    });
                    DispatchQueue::main().async([weak, generation, error = r.error()] {
                        auto self = weak.lock();
                        if (!self || (*self)->generation_ != generation) return;
                        (*self)->resultsLoadingState.send(SourcesLoadingState::error(error));
                    });
                    return;
                }
                Page page = readPage(*r, kind);
                // The cursor goes with its page, on the main thread, so a later fetch reads the one of the page shown.
                DispatchQueue::main().async([weak, generation, reset, page = std::move(page)]() mutable {
                    auto self = weak.lock();
                    if (!self || (*self)->generation_ != generation) return;
                    SourceCategoryViewModel& model = **self;
                    model.cursor_ = std::move(page.cursor);
                    if (reset) {
                        model.results.send(std::move(page.items));
                    } else {
                        auto all = model.results.value();
                        all.insert(all.end(), page.items.begin(), page.items.end());
                        model.results.send(std::move(all));
                    }
                    model.resultsLoadingState.send(SourcesLoadingState::success());
                });
            });
}

SourceCategoryViewModel::Page SourceCategoryViewModel::readPage(const JSON& answer, sources_selection_modal_view_model::Kind kind) {
    Page page;
    const JSON hits = answer["hits"]["items"];
    std::size_t index = 0;
    std::size_t unknown = 0;
    if (hits.type() == JSON::Type::array) {
        for (const JSON& hit : decoding::elements(hits)) {
            const JSON data = hit["item"]["data"];
            const std::string type = data["type"].stringValue();
            const auto itemKind = MemoryItem::kindFromRaw(type);
            if (!itemKind) {
                // A kind this version does not know is left out; the other hits still show.
                ++unknown;
            } else {
                auto item = MemoryMeetingItem::decodeResult(data, *itemKind);
                if (!item) {
                    Log::error("failDecodeVelmoraSource", [&] { return "failed to decode velmora response source: " + item.error().description(); });
                } else if (zudevoz::Blocklist::keepBundleIdentifier((*item)->bundleIdentifier) && zudevoz::Blocklist::keep((*item)->deepLink)) {
                    page.items.push_back(std::move(*item));
                }
            }
            ++index;
        }
    }
    if (unknown > 0) {
        Log::error("unknownMemoryKind",
                   [&] { return std::string(memoryType(kind)) + ": skipped " + std::to_string(unknown) + " of " + std::to_string(index) + " memory hits of unknown kind"; });
    }
    const JSON until = answer["hits"]["search_until"];
    if (until.type() == JSON::Type::array) {
        const auto elements = decoding::elements(until);
        if (!elements.empty() && elements.front().type() == JSON::Type::number && elements.back().type() == JSON::Type::number) {
            page.cursor = std::vector<double>{elements.front().doubleValue(), elements.back().doubleValue()};
        }
    }
    return page;
}

// ---- one category ----

SourcesCategory::SourcesCategory(sources_selection_modal_view_model::Kind k, SourceItems s, SourceItems selected)
    : sources(std::move(s)), selectedSources(std::move(selected)), kind(k), viewModel(std::make_unique<SourceCategoryViewModel>(k)) {
    cancellable_ = viewModel->resultsLoadingState.sink(DispatchQueue::main(), [this](const SourcesLoadingState& state) {
        if (state.is<SourcesLoadingState::Success>()) sources.send(withoutSelected(viewModel->results.value()));
    });
}

void SourcesCategory::select(const std::string& id) {
    auto list = sources.value();
    auto at = sources_selection_modal_view_model::findId(list, id);
    if (at == list.end()) return;
    auto chosen = selectedSources.value();
    chosen.push_back(*at);
    list.erase(at);
    selectedSources.send(std::move(chosen));
    sources.send(std::move(list));
}

void SourcesCategory::deselect(const std::string& id) {
    auto chosen = selectedSources.value();
    auto at = sources_selection_modal_view_model::findId(chosen, id);
    if (at == chosen.end()) return;
    if (!viewModel->query.value().empty()) {
        auto list = sources.value();
        list.insert(list.begin(), *at);
        sources.send(std::move(list));
    }
    chosen.erase(at);
    selectedSources.send(std::move(chosen));
}

bool SourcesCategory::isSelected(const std::string& id) const {
    const auto chosen = selectedSources.value();
    return std::any_of(chosen.begin(), chosen.end(), [&](const auto& item) { return sources_selection_modal_view_model::sameId(item, id); });
}

SourceItems SourcesCategory::withoutSelected(const SourceItems& items) const {
    const auto chosen = selectedSources.value();
    SourceItems out;
    out.reserve(items.size());
    for (const auto& item : items) {
        if (std::none_of(chosen.begin(), chosen.end(), [&](const auto& c) { return c->id == item->id; })) out.push_back(item);
    }
    return out;
}

// ---- the selection model ----

std::shared_ptr<SourcesSelectionModalViewModel> SourcesSelectionModalViewModel::make(AskVelmoraViewModel& askVelmoraViewModel,
                                                                                     AskVelmoraThreadPtr thread) {
    std::shared_ptr<SourcesSelectionModalViewModel> model(new SourcesSelectionModalViewModel(askVelmoraViewModel, std::move(thread)));
    model->observeSelectedSources();
    return model;
}

SourcesSelectionModalViewModel::SourcesSelectionModalViewModel(AskVelmoraViewModel& askVelmoraViewModel, AskVelmoraThreadPtr t)
    : thread(std::move(t)),
      askVelmoraViewModel_(askVelmoraViewModel),
      debouncer_(sources_selection_modal_view_model::kQueryDebounceSeconds, [this](const std::string& text) { queryPassed(text); }) {
    setupCategories();
    loadInitialSources();
    queryCancellable_ = query.sink([this](const std::string& text) {
        if (firstQueryValue_) {
            firstQueryValue_ = false;
            return;
        }
        debouncer_.send(text);
    });
}

SourcesSelectionModalViewModel::~SourcesSelectionModalViewModel() {
    queryCancellable_.cancel();
    debouncer_.cancel();
    cancellables_.clear();
    cancellablesSelectedEvents_.clear();
}

std::shared_ptr<MemoryItem> SourcesSelectionModalViewModel::item(const AskVelmoraThread::Reference& reference) {
    MemoryItem::Fields fields;
    fields.id = reference.id;
    fields.title = reference.name;
    fields.bundleIdentifier = reference.application;
    fields.kind = reference.type;
    fields.deepLink = reference.deepLink;
    fields.createdAt = clockNow();
    return std::make_shared<MemoryItem>(std::move(fields));
}

AskVelmoraThread::Reference SourcesSelectionModalViewModel::reference(const MemoryItem& item) {
    return AskVelmoraThread::Reference{item.id, RichTextView::plainText(QString::fromStdString(item.title)).toStdString(), item.bundleIdentifier,
                                       item.kind, item.deepLink};
}

void SourcesSelectionModalViewModel::setupCategories() {
    categories.clear();
    for (sources_selection_modal_view_model::Kind kind : SourceCategoryViewModel::allKinds) categories.push_back(std::make_unique<SourcesCategory>(kind));
}

void SourcesSelectionModalViewModel::observeSelectedSources() {
    std::weak_ptr<SourcesSelectionModalViewModel> weak = weak_from_this();
    for (const auto& category : categories) {
        cancellablesSelectedEvents_.push_back(category->selectedSources.sink([weak](const SourceItems&) {
            // The count is taken from the lists as they are then.
            ClockTimer::after(sources_selection_modal_view_model::kRecountSeconds, DispatchQueue::main(), [weak] {
                if (auto self = weak.lock()) self->updateSelectedSourcesNumber();
            });
        }));
    }
}

void SourcesSelectionModalViewModel::loadInitialSources() {
    initialSelectedSourcesIds.clear();
    if (thread) {
        for (const auto& reference : thread->references.value()) {
            if (std::find(initialSelectedSourcesIds.begin(), initialSelectedSourcesIds.end(), reference.id) != initialSelectedSourcesIds.end()) continue;
            initialSelectedSourcesIds.push_back(reference.id);
            selectedSources.push_back(item(reference));
        }
    }
    initialItems_ = selectedSources;
    distributeSelectedSources();
}

void SourcesSelectionModalViewModel::distributeSelectedSources() {
    for (const auto& category : categories) {
        auto chosen = category->selectedSources.value();
        for (const auto& source : selectedSources) {
            if (SourceCategoryViewModel::takes(category->kind, source->kind)) chosen.push_back(source);
        }
        category->selectedSources.send(std::move(chosen));
    }
}

void SourcesSelectionModalViewModel::updateSelectedSourcesNumber() {
    int count = 0;
    for (const auto& category : categories) count += static_cast<int>(category->selectedSources.value().size());
    if (count != selectedSourcesNumber.value()) selectedSourcesNumber.send(count);
}

void SourcesSelectionModalViewModel::queryPassed(const std::string& text) {
    if (lastPassed_ == text) return;
    lastPassed_ = text;
    if (!text.empty()) {
        search(text);
        return;
    }
    // A search still running ends quietly: the cleared table stays cleared.
    cancellables_.clear();
    ++searchGeneration_;
    for (const auto& category : categories) {
        category->viewModel->cancelFetch();
        category->viewModel->query.send(std::string());
        category->sources.send({});
    }
    resultsLoadingState.send(SourcesLoadingState::idle());
}

void SourcesSelectionModalViewModel::search(const std::string& text) {
    resultsLoadingState.send(SourcesLoadingState::loading());
    for (const auto& category : categories) category->viewModel->cancelFetch();
    cancellables_.clear();
    hasUploadSourcesMade = false;
    const std::uint64_t generation = ++searchGeneration_;
    auto waiting = std::make_shared<std::size_t>(categories.size());
    std::weak_ptr<SourcesSelectionModalViewModel> weak = weak_from_this();
    auto leave = [weak, generation, waiting] {
        if (--*waiting > 0) return;
        DispatchQueue::main().async([weak, generation] {
            auto self = weak.lock();
            if (!self || self->searchGeneration_ != generation) return;
            Telemetry::record(telemetry::Command::threads_source_recalled, {});
            if (self->query.value().empty()) {
                for (const auto& category : self->categories) category->sources.send({});
            }
            self->resultsLoadingState.send(SourcesLoadingState::success());
            self->cancellables_.clear();
        });
    };
    for (const auto& category : categories) {
        // One first page per category for the new query.
        category->viewModel->searchNow(text);
        auto left = std::make_shared<bool>(false);
        cancellables_.push_back(category->viewModel->resultsLoadingState.sink([left, leave](const SourcesLoadingState& state) {
            if (*left || !state.finishedLoading()) return;
            *left = true;
            leave();
        }));
    }
}

void SourcesSelectionModalViewModel::removeSource(const std::string& id) {
    Place place;
    if (auto at = sources_selection_modal_view_model::findId(selectedSources, id); at != selectedSources.end()) {
        place.item = *at;
        place.inSelected = static_cast<std::size_t>(at - selectedSources.begin());
        selectedSources.erase(at);
    }
    for (const auto& category : categories) {
        auto chosen = category->selectedSources.value();
        auto at = sources_selection_modal_view_model::findId(chosen, id);
        if (at == chosen.end()) continue;
        if (!place.item) place.item = *at;
        place.inCategories.emplace_back(category.get(), static_cast<std::size_t>(at - chosen.begin()));
        chosen.erase(at);
        category->selectedSources.send(std::move(chosen));
    }
    if (place.item) removed_[id] = std::move(place);
}

void SourcesSelectionModalViewModel::collectSelectedSources() {
    selectedSources.clear();
    for (const auto& category : categories) {
        const auto chosen = category->selectedSources.value();
        selectedSources.insert(selectedSources.end(), chosen.begin(), chosen.end());
    }
}

void SourcesSelectionModalViewModel::uploadSources() {
    collectSelectedSources();
    hasUploadSourcesMade = true;
    resultsLoadingState.send(SourcesLoadingState::loading());
    std::vector<AskVelmoraThread::Reference> references;
    std::vector<Cloud::Source> records;
    for (const auto& source : selectedSources) {
        references.push_back(reference(*source));
        records.push_back(sources_selection_modal_view_model::wireRecord(references.back().id, references.back().type, references.back().name));
    }
    // The thread's sources that were deselected here leave the thread too.
    SourceItems dropped;
    for (const auto& initial : initialItems_) {
        if (sources_selection_modal_view_model::findId(selectedSources, initial->id) == selectedSources.end() && threadHolds(initial->id)) dropped.push_back(initial);
    }

    const std::uint64_t generation = ++uploadGeneration_;
    struct Outcome {
        std::size_t waiting = 0;
        std::optional<cloud::CloudError> error;
    };
    auto outcome = std::make_shared<Outcome>();
    outcome->waiting = 1 + dropped.size();
    auto self = shared_from_this();
    auto finish = [self, generation, outcome](std::optional<cloud::CloudError> error) {
        if (error && !outcome->error) outcome->error = std::move(error);
        if (--outcome->waiting > 0) return;
        if (self->uploadGeneration_ != generation) return;
        self->resultsLoadingState.send(outcome->error ? SourcesLoadingState::error(outcome->error) : SourcesLoadingState::success());
    };
    const std::string id = thread ? thread->id : std::string();
    Cloud::addReferences(id, records).callAsyncUncancellable([self, references, finish](const Cloud::Result& r) {
        DispatchQueue::main().async([self, references, finish, ok = r.has_value(), error = r ? std::optional<cloud::CloudError>() : r.error()] {
            if (ok && self->thread) self->thread->addReferences(references);
            finish(error);
        });
    });
    for (const auto& source : dropped) {
        Cloud::deleteReferences(id, {sources_selection_modal_view_model::wireRecord(source->id, source->kind, source->title)})
            .callAsyncUncancellable([self, sourceId = source->id, finish](const Cloud::Result& r) {
                DispatchQueue::main().async([self, sourceId, finish, ok = r.has_value(), error = r ? std::optional<cloud::CloudError>() : r.error()] {
                    if (ok) self->dropFromThread(sourceId);
                    finish(error);
                });
            });
    }
}

void SourcesSelectionModalViewModel::deleteSource(const std::shared_ptr<MemoryItem>& source) {
    if (!source) return;
    auto self = shared_from_this();
    const std::string id = source->id;
    // Each removal runs to its end: a second one does not cancel the first.
    Cloud::deleteReferences(thread ? thread->id : std::string(), {sources_selection_modal_view_model::wireRecord(source->id, source->kind, source->title)})
        .callAsyncUncancellable([self, id](const Cloud::Result& r) {
            DispatchQueue::main().async([self, id, ok = r.has_value(), error = r ? std::optional<cloud::CloudError>() : r.error()] {
                if (ok) {
                    self->removed_.erase(id);
                    self->dropFromThread(id);
                    self->resultsLoadingState.send(SourcesLoadingState::success());
                    return;
                }
                // The thread keeps the source, so the list shows it again.
                self->putBack(id);
                self->resultsLoadingState.send(SourcesLoadingState::error(error));
            });
        });
}

bool SourcesSelectionModalViewModel::hasNoSources() const {
    return std::all_of(categories.begin(), categories.end(), [](const auto& c) { return c->sources.value().empty(); });
}

bool SourcesSelectionModalViewModel::hasNoSelectedSources() const {
    return std::all_of(categories.begin(), categories.end(), [](const auto& c) { return c->selectedSources.value().empty(); });
}

bool SourcesSelectionModalViewModel::containsOnlyInitialSources() const {
    for (const auto& category : categories) {
        for (const auto& source : category->selectedSources.value()) {
            if (std::find(initialSelectedSourcesIds.begin(), initialSelectedSourcesIds.end(), source->id) == initialSelectedSourcesIds.end()) return false;
        }
    }
    return true;
}

bool SourcesSelectionModalViewModel::threadHolds(const std::string& id) const {
    if (!thread) return false;
    const auto list = thread->references.value();
    return std::any_of(list.begin(), list.end(), [&](const auto& r) { return r.id == id; });
}

void SourcesSelectionModalViewModel::dropFromThread(const std::string& id) {
    if (!thread) return;
    auto list = thread->references.value();
    std::erase_if(list, [&](const AskVelmoraThread::Reference& r) { return r.id == id; });
    thread->references.send(std::move(list));
}

void SourcesSelectionModalViewModel::putBack(const std::string& id) {
    auto found = removed_.find(id);
    if (found == removed_.end()) return;
    Place place = std::move(found->second);
    removed_.erase(found);
    if (place.inSelected && sources_selection_modal_view_model::findId(selectedSources, id) == selectedSources.end()) {
        selectedSources.insert(selectedSources.begin() + static_cast<std::ptrdiff_t>(std::min(*place.inSelected, selectedSources.size())), place.item);
    }
    for (auto& [category, index] : place.inCategories) {
        auto chosen = category->selectedSources.value();
        if (sources_selection_modal_view_model::findId(chosen, id) != chosen.end()) continue;
        chosen.insert(chosen.begin() + static_cast<std::ptrdiff_t>(std::min(index, chosen.size())), place.item);
        category->selectedSources.send(std::move(chosen));
    }
}

} // namespace velmora::app
