#include "Velmora/memory/MemoryViewModel.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include <fmt/format.h>

#include "Velmora/app/OutsideLinks.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "VelmoraKit/cloud/Cloud.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/core/Telemetry.h"
#include "VelmoraKit/system/AppKitHelpers.h"
#include "VelmoraKit/system/KnownAppIds.h"
#include "Zudevoz/events/Blocklist.h"

namespace velmora::app {

namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr std::array<FilterType, 3> kFilterTypes{FilterType::apps, FilterType::people, FilterType::organizations};

std::vector<QString> selectedKeys(const MemoryViewModel::Filters& filters, FilterType type) {
    std::vector<QString> keys;
    if (auto it = filters.find(type); it != filters.end()) {
        for (const auto& option : it->second)
            if (option.selected) keys.push_back(option.key);
    }
    return keys;
}

std::vector<std::string> utf8(const std::vector<QString>& texts) {
    std::vector<std::string> out;
    out.reserve(texts.size());
    for (const auto& t : texts) out.push_back(t.toStdString());
    return out;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", \"" : "\"") + texts[i] + "\"";
    return out + "]";
}

} // namespace

bool openMemoryLink(const QUrl& url) { return openOutsideLink(url, "refusedMemoryLink") == LinkOutcome::opened; }

// ---- navigation ----

std::string_view MemoryNavigationViewModel::title(Page page) { return page == Page::all ? "All Memory" : "Meetings"; }

std::optional<std::string> MemoryNavigationViewModel::memoryType(Page page) {
    if (page == Page::meetings) return "transcript";
    return std::nullopt;
}

void MemoryNavigationViewModel::setCurrentPage(Page page) {
    const bool changed = currentPage_.value() != page;
    currentPage_.send(page);
    if (changed) recordPageOpened();
}

void MemoryNavigationViewModel::recordPageOpened() const {
    Telemetry::recordV2(currentPage_.value() == Page::all ? Command::memory_all_memory_opened : Command::memory_meetings_opened, {});
}

// ---- memory search ----

MemoryViewModel::MemoryViewModel(Page page, bool fromDot)
    : contentType(page), isFromDot(fromDot),
      queryDebouncer_(queryDebounceSeconds,
                      [this](const QString& text) {
                          // A text searched last time is not searched again.
                          if (text == lastPassedQuery_) return;
                          lastPassedQuery_ = text;
                          fetchResults(true, query.value().isEmpty());
                      }),
      self_(std::make_shared<MemoryViewModel*>(this)) {
    fetchResults(true, true);
    fetchFilters();
    lastPassedQuery_ = query.value();
    // The value at subscription is the one just searched.
    queryCancellable_ = query.sink([this](const QString& text) {
        if (queryValuesSeen_++ == 0) return;
        queryDebouncer_.send(text);
    });
}

MemoryViewModel::~MemoryViewModel() {
    queryCancellable_.cancel();
    queryDebouncer_.cancel();
    // A block the user chose is made even when the page goes first.
    if (const auto& notice = blockNotice.value(); notice && notice->url && !notice->made) zudevoz::Blocklist::add(*notice->url);
    blockTimer_.invalidate();
    noticeTimer_.invalidate();
    self_.reset();
}

std::string MemoryViewModel::logName() const { return MemoryNavigationViewModel::memoryType(contentType).value_or("All"); }

std::string MemoryViewModel::cursorText(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

void MemoryViewModel::setFilters(Filters next) {
    recordFilterSelection(next);
    filters_.send(std::move(next));
}

void MemoryViewModel::setFilterOptions(FilterType type, std::vector<FilterOption> options) {
    Filters next = filters_.value();
    next[type] = std::move(options);
    setFilters(std::move(next));
}

void MemoryViewModel::refresh() { fetchResults(true, true); }

void MemoryViewModel::fetchResults(bool reset, bool silent) {
    std::optional<std::vector<std::string>> cursorTexts;
    if (!reset) {
        // Without a cursor the last page is in; a page already asked for is not asked again.
        if (!cursor_) return;
        if (pageUnderWay_ == cursor_) return;
        cursorTexts.emplace();
        for (double v : *cursor_) cursorTexts->push_back(cursorText(v));
    }
    resultsLoadingState.send(reset ? LoadingState::loading() : LoadingState::backgroundLoading());
    if (reset) results.send({});
    pageUnderWay_ = reset ? std::nullopt : cursor_;

    const Filters current = filters_.value();
    const auto apps = utf8(selectedKeys(current, FilterType::apps));
    const auto people = utf8(selectedKeys(current, FilterType::people));
    const auto organizations = utf8(selectedKeys(current, FilterType::organizations));
    const std::string text = query.value().toStdString();
    Log::debug([&] {
        return "content type: " + std::string(MemoryNavigationViewModel::title(contentType)) + " | query: " + text +
               " | cursor: " + (cursorTexts ? joined(*cursorTexts) : "nil") + " | platforms: " + joined(apps);
    });

    fetchResultsCancellable_.cancel();
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<MemoryViewModel*> weak = self_;
    const std::string name = logName();
    fetchResultsCancellable_ =
        Cloud::memory(text, MemoryNavigationViewModel::memoryType(contentType),
                      apps.empty() ? std::nullopt : std::optional(apps), people.empty() ? std::nullopt : std::optional(people),
                      organizations, cursorTexts, pageSize)
            .callAsync([weak, generation, reset, silent, name, searched = query.value()](const Cloud::Result& r) {
                if (!r) {
                    Log::error("failLoadMemory_" + name, [&] {
                        return "failed to load memory type " + name + ": " + r.error().description() + ". " + r.error().description();
                    });
                    DispatchQueue::main().async([weak, generation, error = r.error()] {
                        auto self = weak.lock();
                        if (!self || (*self)->generation_ != generation) return;
                        (*self)->pageUnderWay_.reset();
                        (*self)->resultsLoadingState.send(LoadingState::error(error));
                    });
                    return;
                }
                // Decoding and screening stay off the main thread; the list itself changes there.
                auto items = decodeResults(*r);
                auto cursor = decodeCursor(*r);
                DispatchQueue::main().async([weak, generation, reset, silent, searched, items = std::move(items), cursor]() mutable {
                    if (auto self = weak.lock()) (*self)->resultsArrived(generation, reset, silent, searched, std::move(items), cursor);
                });
            });
}

void MemoryViewModel::resultsArrived(std::uint64_t generation, bool reset, bool silent, QString searched, Results items,
                                     std::optional<Cursor> cursor) {
    if (generation != generation_) return;
    pageUnderWay_.reset();
    if (reset) resultsQuery_ = std::move(searched);
    cursor_ = std::move(cursor);
    Results held = reset ? Results{} : results.value();
    const std::size_t heldCount = held.size();
    Results list = merged(std::move(held), std::move(items));
    if (heldCount) {
        // The views were built for the ids held; only a grown list needs publishing.
        if (list.size() > heldCount) results.send(std::move(list));
    } else {
        if (reset && !silent) recordRecall();
        results.send(std::move(list));
    }
    resultsLoadingState.send(LoadingState::success());
}

MemoryViewModel::Results MemoryViewModel::merged(Results held, Results page) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(held.size());
    for (const auto& item : held) ids.insert(item->id);
    // The page's items are checked against `ids` as they stand before it, so
    // two equal ids of one page both stay.
    for (auto& item : page)
        if (!ids.contains(item->id)) held.push_back(std::move(item));
    return held;
}

MemoryViewModel::Results MemoryViewModel::decodeResults(const JSON& answer) {
    Results out;
    const JSON items = answer["hits"]["items"];
    if (items.type() != JSON::Type::array) return out;
    out.reserve(items.elementCount());
    for (const JSON& hit : decoding::elements(items)) {
        const JSON data = hit["item"]["data"];
        const auto kind = MemoryItem::kindFromRaw(data["type"].stringView());
        if (!kind) continue;
        auto item = MemoryMeetingItem::decodeResult(data, *kind);
        if (!item) {
            Log::error("failDecodeVelmoraSource", [&] { return "failed to decode velmora response source: " + item.error().description(); });
            continue;
        }
        if (!zudevoz::Blocklist::keepBundleIdentifier((*item)->bundleIdentifier) || !zudevoz::Blocklist::keep((*item)->deepLink)) continue;
        out.push_back(std::move(*item));
    }
    return out;
}

std::optional<MemoryViewModel::Cursor> MemoryViewModel::decodeCursor(const JSON& answer) {
    const JSON until = answer["hits"]["search_until"];
    if (until.type() != JSON::Type::array || until.elementCount() == 0) return std::nullopt;
    const auto values = decoding::elements(until);
    const JSON& first = values.front();
    const JSON& last = values.back();
    if (first.type() != JSON::Type::number || last.type() != JSON::Type::number) return std::nullopt;
    return Cursor{first.doubleValue(), last.doubleValue()};
}

void MemoryViewModel::cancelFetch() {
    fetchResultsCancellable_.cancel();
    ++generation_;
    pageUnderWay_.reset();
}

void MemoryViewModel::fetchFilters() {
    filtersLoadingState.send(LoadingState::loading());
    const std::uint64_t generation = ++filtersGeneration_;
    std::weak_ptr<MemoryViewModel*> weak = self_;
    const std::string name = logName();
    const Page page = contentType;
    fetchFiltersCancellable_ = Cloud::getFilters(MemoryNavigationViewModel::memoryType(contentType))
                                   .callAsync([weak, generation, name, page](const Cloud::Result& r) {
                                       if (!r) {
                                           Log::error("failLoadAppFilters_" + name, [&] {
                                               return "failed to load app filters for type " + name + ": " + r.error().description();
                                           });
                                           DispatchQueue::main().async([weak, generation, error = r.error()] {
                                               auto self = weak.lock();
                                               if (!self || (*self)->filtersGeneration_ != generation) return;
                                               (*self)->filtersLoadingState.send(LoadingState::error(error));
                                           });
                                           return;
                                       }
                                       auto options = decodeFilters(*r, page);
                                       DispatchQueue::main().async([weak, generation, options = std::move(options)] {
                                           auto self = weak.lock();
                                           if (!self || (*self)->filtersGeneration_ != generation) return;
                                           (*self)->filtersArrived(options);
                                       });
                                   });
}

MemoryViewModel::RawFilters MemoryViewModel::decodeFilters(const JSON& answer, Page page) {
    RawFilters out;
    for (FilterType type : kFilterTypes) {
        if (type == FilterType::apps && page == Page::meetings) continue;
        auto& options = out[type];
        const JSON list = answer["hits"][std::string(rawValue(type))];
        if (list.type() != JSON::Type::array) continue;
        for (const JSON& element : decoding::elements(list)) {
            auto key = element["key"].string();
            if (!key) {
                Log::error("failDecodeVelmoraSource", [] { return std::string("failed to decode velmora response source: invalidData"); });
                continue;
            }
            // Blocked applications are not offered as filters either.
            if (type == FilterType::apps && !zudevoz::Blocklist::keepBundleIdentifier(*key)) continue;
            const QString k = QString::fromStdString(*key);
            auto name = element["name"].string();
            options.push_back({k, name ? QString::fromStdString(*name) : k});
        }
    }
    return out;
}

void MemoryViewModel::filtersArrived(const RawFilters& raw) {
    const Filters current = filters_.value();
    Filters next;
    for (const auto& [type, options] : raw) {
        std::unordered_set<QString> chosen;
        for (const auto& key : selectedKeys(current, type)) chosen.insert(key);
        auto& list = next[type];
        list.reserve(options.size());
        for (const auto& o : options) list.push_back(FilterOption{o.key, o.name, chosen.contains(o.key), std::nullopt});
    }
    setFilters(std::move(next));
    filtersLoadingState.send(LoadingState::success());
}

void MemoryViewModel::block(const QUrl& url) {
    zudevoz::Blocklist::add(url);
    fetchResults(true, query.value().isEmpty());
}

std::uint64_t MemoryViewModel::announceBlock(std::optional<QUrl> url, QString text) {
    if (const auto shown = blockNotice.value(); shown && shown->url && !shown->made) {
        blockTimer_.invalidate();
        zudevoz::Blocklist::add(*shown->url);
    }
    const std::uint64_t id = ++blockNotices_;
    const bool blocks = url.has_value();
    blockNotice.send(BlockNotice{id, std::move(text), std::move(url), false});
    std::weak_ptr<MemoryViewModel*> weak = self_;
    if (blocks) {
        blockTimer_ = ClockTimer::scheduled(blockDelaySeconds, false, DispatchQueue::main(), [weak, id] {
            if (auto self = weak.lock()) (*self)->makeBlock(id);
        });
    } else {
        blockTimer_.invalidate();
    }
    noticeTimer_ = ClockTimer::scheduled(blockNoticeSeconds, false, DispatchQueue::main(), [weak, id] {
        if (auto self = weak.lock()) (*self)->endNotice(id);
    });
    return id;
}

void MemoryViewModel::makeBlock(std::uint64_t id) {
    auto notice = blockNotice.value();
    if (!notice || notice->id != id || !notice->url || notice->made) return;
    notice->made = true;
    blockNotice.send(notice);
    block(*notice->url);
}

void MemoryViewModel::endNotice(std::uint64_t id) {
    const auto notice = blockNotice.value();
    if (!notice || notice->id != id) return;
    // A notice never outlasts its block's delay unmade; should it, the block is made first.
    if (notice->url && !notice->made) makeBlock(id);
    blockNotice.send(std::nullopt);
}

void MemoryViewModel::undoBlock(std::uint64_t id) {
    const auto notice = blockNotice.value();
    if (!notice || notice->id != id) return;
    blockTimer_.invalidate();
    noticeTimer_.invalidate();
    blockNotice.send(std::nullopt);
    if (!notice->url) return;
    // Unmade, the address may still be on the list: the notice this one
    // replaced made its block at once, and it may have been the same address
    // (the same item chosen again, or "Block all" on a second tile of the
    // application).
    if (!notice->made) {
        const auto listed = zudevoz::Blocklist::read();
        if (std::find(listed.begin(), listed.end(), *notice->url) == listed.end()) return;
    }
    // The address leaves the list, and the search brings the item back.
    zudevoz::Blocklist::remove(*notice->url);
    fetchResults(true, true);
}

std::optional<QString> MemoryViewModel::applicationName(const std::string& bundleIdentifier) const {
    const QString key = QString::fromStdString(bundleIdentifier);
    const auto filters = filters_.value();
    if (auto it = filters.find(FilterType::apps); it != filters.end()) {
        for (const auto& option : it->second)
            if (option.key == key && !option.name.isEmpty() && option.name != key) return option.name;
    }
    if (auto bundle = Bundle::init(bundleIdentifier)) {
        if (auto name = bundle->name(); name && !name->empty()) return QString::fromStdString(*name);
    }
    if (auto known = getAppName(bundleIdentifier)) return QString::fromStdString(*known);
    return std::nullopt;
}

bool MemoryViewModel::open(const QUrl& url) {
    Telemetry::recordV2(contentType == Page::all ? Command::all_memory_item_opened : Command::meetings_item_opened,
                        {{MDKeys::is_after_recall, query.value().isEmpty() ? MDValues::false_ : MDValues::true_}});
    return openMemoryLink(url);
}

void MemoryViewModel::recordDotItemOpened() {
    Telemetry::recordV2(Command::velmora_dot_memory_item_opened,
                        {{MDKeys::is_after_recall, query.value().isEmpty() ? MDValues::false_ : MDValues::true_}});
}

void MemoryViewModel::recordRecall() {
    const MDValues source = isFromDot ? MDValues::invoked_dot : contentType == Page::all ? MDValues::all_memory : MDValues::meetings;
    Telemetry::recordV2(Command::memory_recalled, {{MDKeys::source, source}});
}

void MemoryViewModel::recordFilterSelection(const Filters& next) {
    const Filters& current = filters_.value();
    for (FilterType type : kFilterTypes) {
        const auto before = selectedKeys(current, type);
        std::vector<FilterOption> added;
        if (auto it = next.find(type); it != next.end()) {
            for (const auto& option : it->second)
                if (option.selected) added.push_back(option);
        }
        if (added.size() < before.size()) continue;
        std::erase_if(added, [&](const FilterOption& o) { return std::find(before.begin(), before.end(), o.key) != before.end(); });
        if (added.empty()) continue;
        const FilterOption& option = added.front();
        if (contentType == Page::all) {
            Telemetry::record(Command::all_memory_filtered,
                              {{MDKeys::source, JSON("applications")}, {MDKeys::value, JSON(option.name.toStdString())}});
        } else {
            const MDValues source = type == FilterType::apps ? MDValues::platforms
                                    : type == FilterType::people ? MDValues::people
                                                                 : MDValues::organizations;
            std::map<MDKeys, JSON> data{{MDKeys::source, JSON(telemetry::rawValue(source))}};
            if (type == FilterType::apps) data[MDKeys::value] = JSON(option.name.toStdString());
            Telemetry::record(Command::meetings_filtered, data);
        }
    }
}

} // namespace velmora::app
