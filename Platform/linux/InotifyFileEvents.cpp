#include "Platform/linux/InotifyFileEvents.h"
#include "Platform/ThreadName.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace velmora::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::uint32_t flagsOf(std::uint32_t mask) {
    std::uint32_t flags = 0;
    if (mask & IN_CREATE) flags |= kFileEventItemCreated;
    if (mask & IN_DELETE) flags |= kFileEventItemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO)) flags |= kFileEventItemRenamed;
    if (mask & IN_CLOSE_WRITE) flags |= kFileEventItemModified;
    if (mask & IN_ATTRIB) flags |= kFileEventItemInodeMetaMod;
    if (flags == 0) return 0;
    return flags | ((mask & IN_ISDIR) ? kFileEventItemIsDir : kFileEventItemIsFile);
}

bool below(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue; // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

} // namespace

struct InotifyFileEvents::Core : std::enable_shared_from_this<Core> {
    struct Stream {
        std::uint64_t id = 0;
        fs::path root;
        Clock::duration latency{};
        Descend descend;
        Callback callback;
        std::vector<FileEvent> pending;
        Clock::time_point due{};
        std::atomic<bool> stopped{false};
        // Held while a batch of this stream is delivered.
        std::mutex delivery;
    };
    struct Watch {
        fs::path folder;
        std::set<std::uint64_t> streams;
    };

    int fd = -1;
    int wake = -1;
    mutable std::mutex lock;
    std::map<std::uint64_t, std::shared_ptr<Stream>> streams;
    std::map<int, Watch> watches;
    std::uint64_t nextStream = 1;
    std::atomic<std::uint64_t> nextEvent{1};
    std::atomic<std::thread::id> loopThread{};
    bool started = false;

    ~Core() {
        if (fd >= 0) ::close(fd);
        if (wake >= 0) ::close(wake);
    }

    // Opens the instance and starts the loop once; false when the system refuses.
    bool start() {
        if (started) return fd >= 0;
        started = true;
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0 || wake < 0) return false;
        // The loop owns a reference: the facility is never destroyed, and the
        // loop must outlive any handle that still points here.
        std::thread([self = shared_from_this()] {
            nameThisThread("FileEvents");
            self->run();
        }).detach();
        return true;
    }

    void poke() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake, &one, sizeof one);
    }

    // Locked. Watches `folder` for the stream; false when it cannot be watched.
    bool addWatch(const fs::path& folder, std::uint64_t stream) {
        const int wd = inotify_add_watch(fd, folder.c_str(), kWatchMask);
        if (wd < 0) return false;
        auto& w = watches[wd];
        if (w.folder.empty()) w.folder = folder;
        w.streams.insert(stream);
        return true;
    }

    // Locked. Watches the folders below `folder` that the stream descends into;
    // with `found`, also reports what is there already (a folder that has just
    // appeared may have been filled before its watch existed).
    void addTree(Stream& s, const fs::path& folder, std::vector<FileEvent>* found) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
             it.increment(ec)) {
            const bool isDir = it->is_directory(ec) && !it->is_symlink(ec);
            if (found)
                found->push_back({it->path().string(), kFileEventItemCreated | (isDir ? kFileEventItemIsDir : kFileEventItemIsFile), 0});
            if (!isDir) continue;
            if ((s.descend && !s.descend(it->path())) || !addWatch(it->path(), s.id)) it.disable_recursion_pending();
        }
    }

    // Locked. Forgets the stream's interest in the folders at or below `folder`.
    void dropTree(const fs::path& folder, std::uint64_t stream) {
        for (auto it = watches.begin(); it != watches.end();) {
            if (below(it->second.folder, folder) && it->second.streams.erase(stream) && it->second.streams.empty()) {
                inotify_rm_watch(fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    void removeStream(std::uint64_t id) {
        std::lock_guard g(lock);
        streams.erase(id);
        for (auto it = watches.begin(); it != watches.end();) {
            if (it->second.streams.erase(id) && it->second.streams.empty()) {
                inotify_rm_watch(fd, it->first);
                it = watches.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Locked. Adds a change to the batch of every stream watching its folder.
    void record(const Watch& w, const inotify_event& e, Clock::time_point now) {
        const std::uint32_t flags = flagsOf(e.mask);
        if (!flags) return;
        const fs::path path = e.len > 0 ? w.folder / std::string(e.name) : w.folder;
        const bool dir = e.mask & IN_ISDIR;
        for (auto id : std::set<std::uint64_t>(w.streams)) {
            auto found = streams.find(id);
            if (found == streams.end()) continue;
            auto& s = *found->second;
            std::vector<FileEvent> batch{{path.string(), flags, 0}};
            if (dir && (e.mask & IN_MOVED_FROM)) dropTree(path, id);
            if (dir && (e.mask & (IN_CREATE | IN_MOVED_TO)) && (!s.descend || s.descend(path)) && addWatch(path, id))
                addTree(s, path, &batch);
            for (auto& event : batch) {
                event.id = nextEvent++;
                if (s.pending.empty()) s.due = now + s.latency;
                s.pending.push_back(std::move(event));
            }
        }
    }

    void overflowed(Clock::time_point now) {
        for (auto& [id, s] : streams) {
            if (s->pending.empty()) s->due = now + s->latency;
            s->pending.push_back({s->root.string(), kFileEventMustScanSubDirs, nextEvent++});
        }
    }

    void readEvents() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const auto n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            const auto now = Clock::now();
            std::lock_guard g(lock);
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW) {
                    overflowed(now);
                    continue;
                }
                auto w = watches.find(e->wd);
                if (w == watches.end()) continue;
                if (e->mask & IN_IGNORED) {
                    watches.erase(w);
                    continue;
                }
                const Watch copy = w->second;
                record(copy, *e, now);
            }
        }
    }

    void deliverDue() {
        std::vector<std::pair<std::shared_ptr<Stream>, std::vector<FileEvent>>> due;
        {
            std::lock_guard g(lock);
            const auto now = Clock::now();
            for (auto& [id, s] : streams) {
                if (!s->pending.empty() && s->due <= now) due.emplace_back(s, std::exchange(s->pending, {}));
            }
        }
        for (auto& [s, batch] : due) {
            std::lock_guard g(s->delivery);
            if (!s->stopped.load()) s->callback(batch);
        }
    }

    int pollTimeout() const {
        std::lock_guard g(lock);
        std::optional<Clock::time_point> next;
        for (const auto& [id, s] : streams) {
            if (!s->pending.empty() && (!next || s->due < *next)) next = s->due;
        }
        if (!next) return -1;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return wait < 0 ? 0 : static_cast<int>(std::min<long long>(wait, 60'000));
    }

    void run() {
        loopThread.store(std::this_thread::get_id());
        pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        for (;;) {
            const int ready = ::poll(fds, 2, pollTimeout());
            if (ready < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) {
                std::uint64_t count;
                [[maybe_unused]] auto n = ::read(wake, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN) readEvents();
            deliverDue();
        }
    }
};

namespace {

class Handle final : public FileEventStream {
public:
    Handle(std::weak_ptr<InotifyFileEvents::Core> core, std::shared_ptr<InotifyFileEvents::Core::Stream> stream)
        : core_(std::move(core)), stream_(std::move(stream)) {}
    ~Handle() override { stop(); }

    void stop() override {
        if (stream_->stopped.exchange(true)) return;
        auto core = core_.lock();
        if (!core) return;
        core->removeStream(stream_->id);
        // Waits out a delivery in progress; from the loop itself (a delivery
        // stopping a stream) there is nothing to wait for.
        if (std::this_thread::get_id() != core->loopThread.load()) {
            std::lock_guard g(stream_->delivery);
        }
    }

private:
    std::weak_ptr<InotifyFileEvents::Core> core_;
    std::shared_ptr<InotifyFileEvents::Core::Stream> stream_;
};

} // namespace

InotifyFileEvents::InotifyFileEvents() : core_(std::make_shared<Core>()) {}

InotifyFileEvents::~InotifyFileEvents() = default;

std::shared_ptr<FileEventStream> InotifyFileEvents::createStream(const fs::path& folder, double latencySeconds, std::uint32_t,
                                                                 Descend descend, Callback callback) {
    std::error_code ec;
    const auto root = fs::weakly_canonical(folder, ec);
    if (ec || !fs::is_directory(root, ec) || !callback) return nullptr;
    auto stream = std::make_shared<Core::Stream>();
    stream->root = root;
    stream->latency = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(latencySeconds, 0.0)));
    stream->descend = std::move(descend);
    stream->callback = std::move(callback);
    {
        std::lock_guard g(core_->lock);
        if (!core_->start()) return nullptr;
        stream->id = core_->nextStream++;
        if (!core_->addWatch(root, stream->id)) return nullptr;
        core_->addTree(*stream, root, nullptr);
        core_->streams[stream->id] = stream;
    }
    core_->poke();
    return std::make_shared<Handle>(core_, stream);
}

std::size_t InotifyFileEvents::watchedFolders() const {
    std::lock_guard g(core_->lock);
    return core_->watches.size();
}

} // namespace velmora::platform
