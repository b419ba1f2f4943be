// The connections read from Linux's /proc: the socket of the connection from
// /proc/net/tcp, then the processes that hold that socket open.
#include "Platform/LocalConnections.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>

namespace velmora::platform {
namespace fs = std::filesystem;
namespace local_connections {
namespace {


// "0100007F:A69A" is 127.0.0.1 port 42650 as /proc/net/tcp writes it.
std::string loopbackAddress(std::uint16_t port) {
    char text[16];
    std::snprintf(text, sizeof text, "0100007F:%04X", static_cast<unsigned>(port));
    return text;
}

// The inode of the client end's socket; 0 when the connection is not there.
std::uint64_t socketInode(std::uint16_t serverPort, std::uint16_t clientPort) {
    std::ifstream in("/proc/net/tcp");
    const std::string local = loopbackAddress(clientPort);
    const std::string remote = loopbackAddress(serverPort);
    std::string line;
    std::getline(in, line); // the column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, localAddress, remoteAddress, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> localAddress >> remoteAddress >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (localAddress != local || remoteAddress != remote || state != "01") continue; // 01: established
        std::uint64_t value = 0;
        std::from_chars(inode.data(), inode.data() + inode.size(), value);
        return value;
    }
    return 0;
}

// A process may end while it is looked at: its files then read as nothing,
// never as an exception out of the server's thread.
std::string commandLine(const fs::path& process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf(); // a failed read stops the copy; it does not throw
    std::string text = std::move(read).str();
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text) {
        if (c == '\0') c = ' ';
    }
    return text;
}

class ProcConnections final : public LocalConnections {
public:
    std::vector<std::string> clientCommands(std::uint16_t serverPort, std::uint16_t clientPort) const override {
        const std::uint64_t inode = socketInode(serverPort, clientPort);
        if (inode == 0) return {};
        const std::string target = "socket:[" + std::to_string(inode) + "]";
        std::vector<std::string> commands;
        std::error_code ec;
        for (fs::directory_iterator process("/proc", ec), end; !ec && process != end; process.increment(ec)) {
            const auto name = process->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code fdError;
            for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end; fd.increment(fdError)) {
                std::error_code linkError;
                if (fs::read_symlink(fd->path(), linkError).string() == target) {
                    commands.push_back(commandLine(process->path()));
                    break;
                }
            }
        }
        return commands;
    }
};

// Never destroyed: workers may ask for the facility while the process ends.
std::mutex& installLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::shared_ptr<LocalConnections>& installed() {
    static auto* connections = new std::shared_ptr<LocalConnections>;
    return *connections;
}

} // namespace
} // namespace local_connections

std::shared_ptr<LocalConnections> LocalConnections::shared() {
    std::lock_guard guard(local_connections::installLock());
    auto& current = local_connections::installed();
    if (!current) current = std::make_shared<local_connections::ProcConnections>();
    return current;
}

void LocalConnections::install(std::shared_ptr<LocalConnections> connections) {
    std::lock_guard guard(local_connections::installLock());
    local_connections::installed() = std::move(connections);
}

} // namespace velmora::platform
