#include "support/RawWebSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora::test {

RawWebSocket::RawWebSocket(std::uint16_t port, std::string path, std::optional<std::string> origin)
    : port_(port), path_(std::move(path)), origin_(std::move(origin)) {}

RawWebSocket::~RawWebSocket() {
    if (fd_ >= 0) ::close(fd_);
}

std::uint16_t RawWebSocket::localPort() const {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) return 0;
    return ntohs(address.sin_port);
}

bool RawWebSocket::open() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    std::string request = "GET " + path_ + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                          "Sec-WebSocket-Version: 13\r\n";
    if (origin_) request += "Origin: " + *origin_ + "\r\n";
    request += "\r\n";
    if (!sendBytes(request)) return false;
    // The answer's head; frames may follow it at once.
    for (int rounds = 0; rounds < 200 && in_.find("\r\n\r\n") == std::string::npos && !ended_; ++rounds) {
        char buffer[4096];
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) ended_ = true;
        else in_.append(buffer, static_cast<std::size_t>(n));
    }
    const auto end = in_.find("\r\n\r\n");
    if (end == std::string::npos || in_.rfind("HTTP/1.1 101", 0) != 0) return false;
    in_.erase(0, end + 4);
    parse();
    return true;
}

bool RawWebSocket::sendBytes(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // No room: whatever the server sent meanwhile is read, and the
            // write tried again once there is room, for a while.
            pollfd p{fd_, POLLOUT, 0};
            if (reading_) poll(0);
            if (ended_) return false;
            if (::poll(&p, 1, 2000) <= 0) return false;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        ended_ = true;
        if (reading_) poll(0);
        return false;
    }
    return true;
}

bool RawWebSocket::sendHeader(Opcode opcode, std::uint64_t length, bool fin) { return sendBytes(frameHead(opcode, length, fin)); }

std::string RawWebSocket::frameHead(Opcode opcode, std::uint64_t length, bool fin) {
    std::string head;
    head += static_cast<char>((fin ? 0x80 : 0) | opcode);
    if (length < 126) {
        head += static_cast<char>(0x80 | length);
    } else if (length <= 0xFFFF) {
        head += static_cast<char>(0x80 | 126);
        head += static_cast<char>(length >> 8);
        head += static_cast<char>(length & 0xFF);
    } else {
        head += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8) head += static_cast<char>((length >> shift) & 0xFF);
    }
    head.append(4, '\0'); // the mask key: zero leaves the payload as it is
    return head;
}

bool RawWebSocket::sendFrame(Opcode opcode, std::string_view payload, bool fin) {
    return sendHeader(opcode, payload.size(), fin) && sendBytes(payload);
}

void RawWebSocket::poll(int timeoutMs) {
    // Also once ended: what came before the end is still there to read.
    if (fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ended_ ? 0 : timeoutMs) <= 0) return;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            in_.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) ended_ = true;
        break;
    }
    parse();
}

void RawWebSocket::parse() {
    for (;;) {
        if (in_.size() < 2) return;
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(in_[i]); };
        const int opcode = byte(0) & 0x0F;
        std::uint64_t length = byte(1) & 0x7F;
        std::size_t at = 2;
        if (length == 126) {
            if (in_.size() < 4) return;
            length = (std::uint64_t(byte(2)) << 8) | byte(3);
            at = 4;
        } else if (length == 127) {
            if (in_.size() < 10) return;
            length = 0;
            for (int i = 0; i < 8; ++i) length = (length << 8) | byte(2 + i);
            at = 10;
        }
        if (in_.size() < at + length) return;
        if (opcode == close && !closeCode_) closeCode_ = length >= 2 ? (byte(at) << 8) | byte(at + 1) : 1005;
        in_.erase(0, at + length);
    }
}

} // namespace velmora::test
