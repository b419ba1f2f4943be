#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QLocalSocket>
#include <QTest>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "Platform/sim/SimulatedControlChannel.h"
#include "support/TempDir.h"

using namespace velmora::platform::sim;
namespace fs = std::filesystem;

namespace {

constexpr int patience = 30000; // ms; only a failing test waits this long

// A client as the command-line tool is one: Qt's local socket.
struct Client {
    QLocalSocket socket;
    std::vector<QJsonObject> received;

    explicit Client(const std::string& path) { socket.connectToServer(QString::fromStdString(path)); }
    bool connected() {
        return QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, patience);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // All answers so far, once there are at least `count`.
    const std::vector<QJsonObject>& answers(std::size_t count) {
        (void)QTest::qWaitFor(
            [&] {
                while (socket.canReadLine()) received.push_back(QJsonDocument::fromJson(socket.readLine()).object());
                return received.size() >= count;
            },
            patience);
        return received;
    }
};

std::string error(const QJsonObject& answer) { return answer["error"].toString().toStdString(); }

std::size_t openDescriptors() {
    return std::size_t(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

struct SimulatedControlChannelTest : ::testing::Test {
    velmora::test::TempDir dir;
    std::string path = (dir / "ctl" / "control").string();
    std::vector<std::pair<std::string, std::string>> problems; // key, message
    std::unique_ptr<SimulatedControlChannel> channel;

    void SetUp() override {
        auto started = SimulatedControlChannel::start(path);
        ASSERT_TRUE(started) << started.error();
        channel = std::move(*started);
        channel->setProblemHandler([this](const std::string& key, const std::string& message) { problems.emplace_back(key, message); });
    }
    bool reported(const std::string& key) {
        return QTest::qWaitFor([&] { return std::ranges::any_of(problems, [&](const auto& p) { return p.first == key; }); }, patience);
    }
};

} // namespace

TEST_F(SimulatedControlChannelTest, AnswersEachClientsLinesInOrderWhateverWritesTheyArriveIn) {
    Client a(path), b(path);
    ASSERT_TRUE(a.connected());
    ASSERT_TRUE(b.connected());

    // Half a request from one client holds up neither the other client ...
    a.send(R"({"event": "no-such-ev)");
    b.send("{}\n");
    ASSERT_EQ(b.answers(1).size(), 1u);
    EXPECT_EQ(error(b.received[0]), R"(expected an "event" or a "query")");

    // ... nor its own rest, which comes with two more requests in one write.
    a.send("ent\"}\n[1]\n{\"query\": \"state\"}\n");
    const auto& got = a.answers(3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(error(got[0]), "unknown event no-such-event");
    EXPECT_EQ(error(got[1]), "not a JSON object");
    EXPECT_TRUE(got[2]["ok"].toBool());
    EXPECT_TRUE(got[2]["applications"].isArray());
    // The audio system's part, though nothing here made the audio system.
    EXPECT_FALSE(got[2]["audio"].isUndefined());

    // A line from a client with CRLF endings and an empty line get answers too.
    b.send("{\"query\": \"state\"}\r\n\n");
    ASSERT_EQ(b.answers(3).size(), 3u);
    EXPECT_TRUE(b.received[1]["ok"].toBool());
    EXPECT_EQ(error(b.received[2]), "not a JSON object");
    EXPECT_TRUE(problems.empty());
}

TEST_F(SimulatedControlChannelTest, ClientsThatLeaveMidLineOrWithoutAWordAreClosedQuietly) {
    const auto before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        Client gone(path), probe(path);
        ASSERT_TRUE(gone.connected());
        ASSERT_TRUE(probe.connected());
        // Its answer shows the channel has the half line that came with it.
        gone.send("{}\n{\"query\": ");
        ASSERT_EQ(gone.answers(1).size(), 1u);
        // Both ends of both connections: the channel has taken the silent one too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return openDescriptors() == before + 4; }, patience)) << openDescriptors();
        gone.socket.abort();
    }
    // The channel closes its ends of the sockets.
    EXPECT_TRUE(QTest::qWaitFor([&] { return openDescriptors() == before; }, patience))
        << openDescriptors() << " descriptors, " << before << " before";

    // A newcomer's line starts afresh: nothing of a departed client's half line.
    Client next(path);
    ASSERT_TRUE(next.connected());
    next.send("{}\n");
    ASSERT_EQ(next.answers(1).size(), 1u);
    EXPECT_EQ(error(next.received[0]), R"(expected an "event" or a "query")");
    EXPECT_TRUE(problems.empty());
}

TEST_F(SimulatedControlChannelTest, AnEndlessLineDropsItsClientWithALogLineAndOthersKeepWorking) {
    Client good(path), flood(path);
    ASSERT_TRUE(good.connected());
    ASSERT_TRUE(flood.connected());
    flood.send(QByteArray(4 * 1024 * 1024 + 64 * 1024, 'x'));
    ASSERT_TRUE(reported("controlChannelLongLine"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.socket.state() == QLocalSocket::UnconnectedState; }, patience));

    good.send("[]\n");
    ASSERT_EQ(good.answers(1).size(), 1u);
    EXPECT_EQ(error(good.received[0]), "not a JSON object");
}

TEST_F(SimulatedControlChannelTest, AClientThatDoesNotReadItsAnswersIsDroppedWithoutHoldingUpTheProgram) {
    Client lazy(path);
    ASSERT_TRUE(lazy.connected());
    // It takes one byte of its answers and no more.
    lazy.socket.setReadBufferSize(1);
    // Each answer repeats the megabyte-long event name.
    const QByteArray request = R"({"event": ")" + QByteArray(1024 * 1024, 'e') + "\"}\n";
    for (int i = 0; i < 24; ++i) lazy.socket.write(request);
    lazy.socket.flush();
    // The test runs on the channel's thread: it gets here only if the channel never blocked.
    ASSERT_TRUE(reported("controlChannelUnread"));

    Client next(path);
    ASSERT_TRUE(next.connected());
    next.send("{}\n");
    ASSERT_EQ(next.answers(1).size(), 1u);
    EXPECT_EQ(error(next.received[0]), R"(expected an "event" or a "query")");
}

TEST_F(SimulatedControlChannelTest, TheSocketIsTheUsersAloneAndGoesWithTheChannel) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
    EXPECT_EQ(::stat((dir / "ctl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;

    // No socket of the channel or its clients outlives an exec.
    Client client(path);
    ASSERT_TRUE(client.connected());
    client.send("{}\n");
    ASSERT_EQ(client.answers(1).size(), 1u);
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = fs::read_symlink(fd.path(), ec).string();
        if (target.starts_with("socket:")) {
            EXPECT_TRUE(::fcntl(std::stoi(fd.path().filename().string()), F_GETFD) & FD_CLOEXEC) << target;
        }
    }

    // A second program on the same path is refused while the first answers there.
    auto again = SimulatedControlChannel::start(path);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("another program is running there"), std::string::npos) << again.error();
    Client still(path);
    ASSERT_TRUE(still.connected());
    still.send("[]\n");
    ASSERT_EQ(still.answers(1).size(), 1u);

    channel.reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    QLocalSocket late;
    late.connectToServer(QString::fromStdString(path));
    EXPECT_FALSE(late.waitForConnected(patience));
}

TEST_F(SimulatedControlChannelTest, AChannelRemovesOnlyTheSocketFileItMade) {
    // The first program's file went (removed by hand), and a second program listens there now.
    fs::remove(path);
    auto second = SimulatedControlChannel::start(path);
    ASSERT_TRUE(second) << second.error();
    channel.reset();
    ASSERT_TRUE(fs::exists(fs::symlink_status(path)));
    Client client(path);
    ASSERT_TRUE(client.connected());
    client.send("[]\n");
    ASSERT_EQ(client.answers(1).size(), 1u);
    EXPECT_EQ(error(client.received[0]), "not a JSON object");
    second->reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(SimulatedControlChannelStaleTest, ASocketNoProgramAnswersIsReplaced) {
    velmora::test::TempDir dir;
    fs::create_directory(dir / "ctl");
    fs::permissions(dir / "ctl", fs::perms(0700));
    const auto path = (dir / "ctl" / "control").string();
    // A program that ended without removing its socket: bound, never listening, closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(fs::is_socket(path));

    auto started = SimulatedControlChannel::start(path);
    ASSERT_TRUE(started) << started.error();
    Client client(path);
    ASSERT_TRUE(client.connected());
}

TEST(SimulatedControlChannelFolderTest, RefusesAFolderOthersMayEnterOrThatIsNotOne) {
    velmora::test::TempDir dir;
    fs::create_directory(dir / "open");
    fs::permissions(dir / "open", fs::perms(0755));
    dir.write("file", "");
    fs::create_directory(dir / "private");
    fs::permissions(dir / "private", fs::perms(0700));
    fs::create_directory_symlink(dir / "private", dir / "link");
    // A plain file where the socket goes: not the channel's to remove.
    fs::create_directory(dir / "taken");
    fs::permissions(dir / "taken", fs::perms(0700));
    dir.write("taken/control", "left over");

    const struct {
        std::string folder;
        std::string refusal; // empty: accepted
    } cases[] = {
        {"open", "is open to other users"},
        {"file", "is not a folder"},
        {"link", "is not a folder"},
        {"new/nested", ""},
        {"taken", "something other than a socket is there"},
        {"private/" + std::string(120, 'n'), "the path is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto path = (dir / c.folder / "control").string();
        auto started = SimulatedControlChannel::start(path);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(started);
            EXPECT_NE(started.error().find(c.refusal), std::string::npos) << started.error();
            continue;
        }
        ASSERT_TRUE(started) << started.error();
        struct stat st {};
        ASSERT_EQ(::stat((dir / c.folder).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
        Client client(path);
        ASSERT_TRUE(client.connected());
        client.send("[]\n");
        ASSERT_EQ(client.answers(1).size(), 1u);
        EXPECT_EQ(error(client.received[0]), "not a JSON object");
    }
}

// Another user's folder cannot be made here: the decision is checked on the
// details a folder reports, and on the real one the program meets in
// TheRuntimeFolderIsTheUsersOwnAndPrivate.
TEST(SimulatedControlChannelFolderTest, ARuntimeFolderIsPrivateOnlyWhenTheUsersOwnWithMode0700) {
    const uid_t me = ::getuid();
    const struct {
        const char* title;
        mode_t mode;
        uid_t owner;
        bool accepted;
    } cases[] = {
        {"the user's own, private", S_IFDIR | 0700, me, true},
        {"another user's, private", S_IFDIR | 0700, me + 1, false},
        {"root's", S_IFDIR | 0700, 0, me == 0},
        {"readable by others", S_IFDIR | 0755, me, false},
        {"open to everyone", S_IFDIR | 0777, me, false},
        {"sticky", S_IFDIR | 01700, me, false},
        {"a link", S_IFLNK | 0700, me, false},
        {"a file", S_IFREG | 0700, me, false},
    };
    for (const auto& c : cases) {
        struct stat details {};
        details.st_mode = c.mode;
        details.st_uid = c.owner;
        EXPECT_EQ(SimulatedControlChannel::isPrivateFolder(details, me), c.accepted) << c.title;
    }
}

// The desktop tool speaks only to a program of the same user at the socket.
TEST(SimulatedControlChannelFolderTest, ThePeersUserIsTheOneAtTheOtherEnd) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    EXPECT_TRUE(SimulatedControlChannel::peerIsUser(ends[0], ::getuid()));
    EXPECT_FALSE(SimulatedControlChannel::peerIsUser(ends[0], ::getuid() + 1));
    ::close(ends[0]);
    ::close(ends[1]);
    // Not a socket at all.
    EXPECT_FALSE(SimulatedControlChannel::peerIsUser(-1, ::getuid()));
}
