#pragma once
// A WebSocket client on a plain blocking socket, writing frames byte by byte
// as a hostile client would: frames announcing any length, endless
// fragments, pings it never reads the answers to. Nothing is buffered on the
// client's side beyond the kernel's.
//
//   RawWebSocket ws(port, "/api/v1/message", ExtensionClient::extensionOrigin);
//   ASSERT_TRUE(ws.open());
//   ws.sendHeader(RawWebSocket::binary, 1ull << 30, true);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::test {

class RawWebSocket {
public:
    enum Opcode : std::uint8_t { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

    RawWebSocket(std::uint16_t port, std::string path, std::optional<std::string> origin);
    ~RawWebSocket();
    RawWebSocket(const RawWebSocket&) = delete;
    RawWebSocket& operator=(const RawWebSocket&) = delete;

    // Connects and completes the handshake; false when refused or cut.
    bool open();
    // A frame's head announcing `length` bytes, masked with a zero key, so the
    // payload goes as it is.
    static std::string frameHead(Opcode opcode, std::uint64_t length, bool fin);
    // The same, written; true when written.
    bool sendHeader(Opcode opcode, std::uint64_t length, bool fin);
    bool sendFrame(Opcode opcode, std::string_view payload, bool fin = true);
    // Raw bytes, without waiting more than a moment for room; false once
    // the connection is gone or the bytes did not fit in time.
    bool sendBytes(std::string_view bytes);

    // Reads what has arrived, waiting at most `timeoutMs` for something.
    void poll(int timeoutMs);
    // The close code of a close frame from the server, once one came.
    std::optional<int> closeCode() const { return closeCode_; }
    // The server reset or ended the connection.
    bool ended() const { return ended_; }
    // From now on nothing is read while sending: answers pile up at the server.
    void stopReading() { reading_ = false; }
    int fd() const { return fd_; }
    std::uint16_t localPort() const;

private:
    void parse();

    std::uint16_t port_;
    std::string path_;
    std::optional<std::string> origin_;
    int fd_ = -1;
    std::string in_;
    std::optional<int> closeCode_;
    bool ended_ = false;
    bool reading_ = true;
};

} // namespace velmora::test
