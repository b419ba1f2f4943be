#pragma once
// Work items of the upload queue: a moment or a batch of events, each kept in
// a file of the queue directory ("<serial>.txt", the data's JSON alone) from
// the moment it is made until it is finished or given up, so that nothing
// captured is lost when the application quits before the upload.
//
//   auto item = EventWorkItem::make(events, 7);      // writes 7.txt
//   auto back = BaseWorkItem::unmarshal(7);           // whichever kind decodes
#include <cstdint>
#include <filesystem>
#include <functional>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace zudevoz {

class Collection;
class Event;

class BaseWorkItem : public std::enable_shared_from_this<BaseWorkItem> {
public:
    enum class State : int { incomplete = 0, succeeded = 1, failed = 2 };
    static std::optional<State> stateFromRaw(int raw);
    static std::string_view description(State state);

    static constexpr int maxWorkItemRetries = 5;
    using Completion = std::function<void()>;

    virtual ~BaseWorkItem() = default;

    // Identity of this in-memory item; an item read back from its file gets a new one.
    const std::string id;

    State state() const;
    // Every assignment is sent on the upload queue's publisher.
    void setState(State state);
    std::int64_t serial() const { return serial_; }
    int tries() const;
    bool canRetry() const;
    // "MomentWorkItem" or "EventWorkItem".
    virtual std::string_view className() const = 0;

    void locked(const std::function<void()>& block);
    // Uploads the item; nothing here.
    virtual void process() {}
    // One more try: tries + 1, incomplete.
    void retry();
    // As retry(), then the completion; the kinds also forget their backend ids.
    virtual void reset(Completion completion = {});
    void fail(Completion completion, bool canRetry);
    bool failed() const;
    // Succeeded, then abandoned (file and local data deleted), then the completion.
    void complete(Completion completion = {});
    // The give-up rule, checked when the queue takes the item back.
    bool shouldAbandon();
    // Deletes the item's file; the kinds also delete their data's local files.
    virtual void abandon();
    // Writes the item's file; true when written.
    virtual bool marshal() { return true; }

    // The file of a serial read back as the first kind that decodes (moment,
    // then event batch); none, with the file deleted, when none does.
    static std::shared_ptr<BaseWorkItem> unmarshal(std::int64_t serial);

    // "<queue directory>/<serial>.txt"; none without a queue directory.
    static std::optional<std::filesystem::path> fileFor(std::int64_t serial);
    // Deletes the file of a serial; false (logged) when that failed.
    static bool removeFile(std::int64_t serial);
    // Writes the text atomically when the home volume has room; false (logged) otherwise.
    static bool writeText(const std::filesystem::path& file, std::string_view text);

protected:
    explicit BaseWorkItem(std::int64_t serial);
    mutable std::recursive_mutex lock_;

private:
    void publish();

    const std::int64_t serial_;
    State state_ = State::incomplete;
    int tries_ = 0;
    bool canRetry_ = true;
};

// How each kind's data goes to and from its file.
template <class T> struct WorkItemData;

template <> struct WorkItemData<std::shared_ptr<Collection>> {
    static constexpr std::string_view kind = "moment";
    static constexpr std::string_view typeName = "Collection";
    static velmora::JSON encode(const std::shared_ptr<Collection>& value);
    static std::expected<std::shared_ptr<Collection>, std::string> decode(const velmora::JSON& json);
    static std::string describe(const std::shared_ptr<Collection>& value);
};

template <> struct WorkItemData<std::vector<std::shared_ptr<Event>>> {
    static constexpr std::string_view kind = "event";
    static constexpr std::string_view typeName = "Array<Event>";
    static velmora::JSON encode(const std::vector<std::shared_ptr<Event>>& value);
    static std::expected<std::vector<std::shared_ptr<Event>>, std::string> decode(const velmora::JSON& json);
    static std::string describe(const std::vector<std::shared_ptr<Event>>& value);
};

// A work item with its data.
template <class T> class WorkItem : public BaseWorkItem {
public:
    using Data = WorkItemData<T>;

    // Guarded by the item's lock.
    T item;

    // The JSON text of the data; none (logged "toStringFailed") when there is none.
    std::optional<std::string> toString() const;
    static std::optional<std::string> toString(const T& data);
    // The text parsed again; none (logged "toJSONFailed") when it holds no element.
    std::optional<velmora::JSON> toJSON() const;
    static std::optional<velmora::JSON> toJSON(const T& data);
    std::optional<velmora::JSON::Dictionary> toDictionary() const;
    static std::optional<velmora::JSON::Dictionary> toDictionary(const T& data);

    bool marshal() override;

    // The data of a serial's file read as this kind; none (logged) when it is
    // missing or does not decode.
    static std::optional<T> readData(std::int64_t serial);

protected:
    WorkItem(T data, std::int64_t serial) : BaseWorkItem(serial), item(std::move(data)) {}
};

class MomentWorkItem final : public WorkItem<std::shared_ptr<Collection>> {
public:
    // Writes the item's file at once; a failed write is only logged.
    static std::shared_ptr<MomentWorkItem> make(std::shared_ptr<Collection> moment, std::int64_t serial);
    // Only as a moment; the file is kept when it is something else.
    static std::shared_ptr<MomentWorkItem> unmarshal(std::int64_t serial);

    std::string_view className() const override { return "MomentWorkItem"; }
    // Starts the moment over: blob ids, the trigger's ids and the moment's ids forgotten.
    void reset(Completion completion = {}) override;
    // The file, then every snapshot's local files.
    void abandon() override;

private:
    using WorkItem::WorkItem;
};

class EventWorkItem final : public WorkItem<std::vector<std::shared_ptr<Event>>> {
public:
    static std::shared_ptr<EventWorkItem> make(std::vector<std::shared_ptr<Event>> events, std::int64_t serial);
    static std::shared_ptr<EventWorkItem> unmarshal(std::int64_t serial);

    std::string_view className() const override { return "EventWorkItem"; }
    // Appends under the item's lock; the file is not rewritten.
    void accumulate(const std::shared_ptr<Event>& event);
    void accumulate(const std::vector<std::shared_ptr<Event>>& events);
    // Forgets the events' backend ids; their snapshot ids stay.
    void reset(Completion completion = {}) override;
    // The file, then the local files of the events' snapshots.
    void abandon() override;

private:
    using WorkItem::WorkItem;
};

} // namespace zudevoz
