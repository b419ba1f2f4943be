#include "fuzz/FuzzTargets.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QTextBlock>
#include <QTextDocument>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "Velmora/ask/AskVelmoraThread.h"
#include "Velmora/ask/VelmoraResponseText.h"
#include "Velmora/meetings/MeetingV2.h"
#include "Velmora/meetings/RecordingJournal.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/ui/controls/InlineMarkdown.h"

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/accounts/PropertyList.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Config.h"
#include "Zudevoz/databases/TypedStream.h"
#include "fuzz/HeapUse.h"
#include "support/MemoryBackend.h"
#include "support/TypedStreamArchive.h"

namespace velmora::fuzz {

namespace {

// A broken property: the process ends with a message, which the driver reports.
void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz: %s\n", what);
        std::abort();
    }
}

std::string_view textOf(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Runs `body` within the time and memory one input may take.
template <class Body> void withinLimits(std::size_t size, Body&& body) {
    const std::size_t before = heapHeld();
    resetHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    require(took.count() <= secondsPerInput, "an input took longer than its limit");
    require(heapPeak() - before <= heapLimit(size), "an input held more memory than its limit");
}

// An answer's shown lines, each its text and runs.
std::vector<std::pair<QString, std::vector<app::MarkdownRun>>> looksOf(const app::VelmoraResponseText& text) {
    std::vector<std::pair<QString, std::vector<app::MarkdownRun>>> out;
    for (const auto& line : text.lines()) out.emplace_back(line.text, line.runs);
    return out;
}

} // namespace

int jsonValue(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = textOf(data, size);
    const JSON fromView = JSON::parse(text);
    // The same bytes in a buffer with spare room before and after read the same.
    QByteArray buffer(64, ' ');
    buffer.append(text.data(), static_cast<qsizetype>(text.size()));
    buffer.remove(0, 64);
    const JSON fromBytes = JSON::parse(buffer);
    require(fromView == fromBytes && fromView.error() == fromBytes.error(), "byte array parse differs");
    if (fromView.error()) return 0;
    // What was read writes out as text that reads back to the same value.
    if (auto written = fromView.rawData()) {
        const JSON again = JSON::parse(*written);
        require(!again.error(), "written text does not parse");
        require(again == fromView, "written text parses to another value");
    }
    (void)JSON::stringify(fromView);
    (void)fromView["a"][0]["b"].stringValue();
    return 0;
}

int propertyList(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto decoded = decodeBinaryPropertyList(bytes);
    if (!decoded) return 0;
    const QByteArray encoded = encodeBinaryPropertyList(*decoded);
    auto again = decodeBinaryPropertyList(encoded);
    require(again.has_value(), "re-encoded property list does not decode");
    // Compared as bytes: a real that is NaN is not equal to itself.
    require(encodeBinaryPropertyList(*again) == encoded, "re-encoded property list decodes to another value");
    (void)decoded->toJSON().rawData();
    return 0;
}

int eventStream(const std::uint8_t* data, std::size_t size) {
    using cloud::EventStreamParser;
    using cloud::WebsocketsEvent;
    if (size == 0) return 0;
    // The first byte chooses where the rest is cut; every split gives the same events.
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view text = textOf(data + 1, size - 1);
    std::vector<WebsocketsEvent> whole, pieces;
    EventStreamParser once(1 << 16);
    const bool fits = once.append(text, [&](std::string_view e) { whole.push_back(WebsocketsEvent::parse(e)); });
    EventStreamParser cut(1 << 16);
    bool cutFits = true;
    for (std::size_t at = 0; at < text.size(); at += step) {
        cutFits &= cut.append(text.substr(at, step), [&](std::string_view e) { pieces.push_back(WebsocketsEvent::parse(e)); });
    }
    // With carriage returns the blank line that is searched first may arrive
    // after another kind, so only a stream of line feeds alone must come out
    // the same however it is split.
    if (fits && cutFits && text.find('\r') == std::string_view::npos) {
        require(whole == pieces, "events depend on how the bytes are split");
    }
    for (const auto& e : whole) (void)e.retryTime();
    return 0;
}

int configuration(const std::uint8_t* data, std::size_t size) {
    auto root = YamlNode::parse(textOf(data, size));
    if (!root) return 0;
    for (const auto& key : root->keys()) {
        const YamlNode node = (*root)[key];
        (void)node.text();
        (void)node.integer();
        (void)Config::number(node);
        for (const auto& item : node.items()) (void)item.keys();
    }
    return 0;
}

int scenario(const std::uint8_t* data, std::size_t size) {
    const auto document = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    if (!document.isObject()) return 0;
    auto& loader = platform::sim::SimulatedScenario::shared();
    // Includes are looked up in a folder that holds nothing.
    (void)loader.load(document.object(), "/nonexistent-velmora-fuzz");
    if (document.object().contains("event")) (void)loader.apply(document.object());
    platform::sim::SimulatedDesktop::shared().reset();
    return 0;
}

int typedStream(const std::uint8_t* data, std::size_t size) {
    const std::size_t before = heapHeld();
    resetHeapPeak();
    {
        const auto text = zudevoz::typedstream::decode({data, size});
        require(!text || text->size() <= size, "more text than the input held");
    }
    require(heapPeak() - before <= typedStreamHeapLimit, "a typed stream held more memory than its limit");
    return 0;
}

int answerMarkdown(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 64;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    withinLimits(size, [&] {
        const auto lines = app::parseInlineMarkdown(text);
        require(lines.size() == std::size_t(text.count(u'\n')) + 1, "not one shown line per line");
        require(lines.front().freshStart, "the first line does not start afresh");
        qsizetype shown = 0;
        for (const auto& line : lines) {
            qsizetype runs = 0;
            for (const auto& run : line.runs) {
                require(run.length > 0, "an empty run");
                runs += run.length;
            }
            require(runs == line.text.size(), "runs and text differ in length");
            shown += line.text.size() + 1;
        }
        require(shown <= text.size() + 1, "more shown than written");
        // The text streamed in pieces, laid out as each comes, looks as it does at once.
        const QFont font(QStringLiteral("Inter"), 15);
        app::VelmoraResponseText streamed(QString(), 400, font, Qt::black);
        for (qsizetype at = 0; at < text.size(); at += qsizetype(step)) {
            streamed.setText(text.left(at + qsizetype(step)));
            streamed.layOutAll();
        }
        app::VelmoraResponseText whole(text, 400, font, Qt::black);
        whole.layOutAll();
        require(looksOf(streamed) == looksOf(whole), "a streamed answer looks other than the whole one");
        require(streamed.laidOutLines() == whole.laidOutLines(), "a streamed answer wraps other than the whole one");
        require(std::abs(streamed.textHeight() - whole.textHeight()) < 0.01, "a streamed answer is not as high as the whole one");
        require(streamed.toPlainText() == whole.toPlainText(), "a streamed answer copies other than the whole one");
    });
    return 0;
}

int threadDetails(const std::uint8_t* data, std::size_t size) {
    withinLimits(size, [&] {
        const JSON json = JSON::parse(textOf(data, size));
        if (json.error()) return;
        auto thread = app::AskVelmoraThread::decode(json);
        if (!thread) {
            require(thread.error().description().size() <= 4 * size + 256, "a failure that says more than its answer held");
            return;
        }
        // Errors carry member paths only, so they may be logged.
        require((*thread)->id.size() <= size, "a thread id longer than its answer");
    });
    return 0;
}

int memoryPage(const std::uint8_t* data, std::size_t size) {
    withinLimits(size, [&] {
        const JSON json = JSON::parse(textOf(data, size));
        if (json.error()) return;
        for (const auto& item : app::MemoryViewModel::decodeResults(json)) require(item != nullptr, "a null memory item");
        if (const auto cursor = app::MemoryViewModel::decodeCursor(json)) (void)cursor;
    });
    return 0;
}

int meetingRecord(const std::uint8_t* data, std::size_t size) {
    withinLimits(size, [&] {
        const JSON json = JSON::parse(textOf(data, size));
        if (json.error()) return;
        const auto meeting = app::MeetingV2::decode(json);
        if (meeting) require(meeting->speakerLabels.size() <= size, "more speakers than the record held");
    });
    return 0;
}

int recordingJournal(const std::uint8_t* data, std::size_t size) {
    withinLimits(size, [&] {
        const auto content = app::RecordingJournal::decode(textOf(data, size));
        if (!content) return;
        const auto text = app::RecordingJournal::toJSON(*content).rawString(WritingOptions{});
        require(text.has_value(), "a decoded journal does not write");
        const auto again = app::RecordingJournal::decode(*text);
        require(again && *again == *content, "a decoded journal does not read back the same");
    });
    return 0;
}

std::vector<std::string> seeds(Target target) {
    if (target == answerMarkdown) {
        return {"\x0aThe **quarterly plan** moves the launch to May [1](citation:ref-s1).\n\n# Not a heading\n- item with `code`\n"
                "Notes from *the standup\nacross lines* and <https://a.example> or <ada@velmora.example> &amp; &#35;\\\nend",
                "\x03**See [the guide](https://g.example/\\(1\\) \"title\")** [not a `link](/foo`) ~~gone~~ _under_score_",
                "\x01[[[[a](u)](u)](u) ***x** y* `` a ` b `` [link](<a b> 'c') \\* &nosuch; *a*b_c_"};
    }
    if (target == threadDetails) {
        return {R"json({"thread": {"id": "t1", "title": "Trip", "u_at": "2024-05-01T10:00:00Z", "pinned": false,
                   "owner": {"name": "Ada", "is_me": true}, "references": [],
                   "messages": [{"id": "m1", "role": "user", "text": "What changed?", "date": "2024-05-01T10:00:00.000Z",
                                 "owner": {"name": "Ada", "is_me": true}},
                                {"id": "m2", "role": "assistant", "text": "The **plan** [1](citation:ref-s1)",
                                 "date": "2024-05-01T10:00:01.000Z", "owner": {"name": "Ada", "is_me": true},
                                 "sources": [{"id": "s1", "type": "snapshot", "title": "Doc", "date": "2024-05-01T10:00:00.000Z",
                                              "application": "com.apple.Safari", "deep_link": "https://example.com/s1",
                                              "reference_id": "ref-s1", "screenshot_blob_id": "b1"}]}]},
                   "invites": [], "links": {"share": "https://example.com/share"}})json"};
    }
    if (target == memoryPage) {
        test::MemoryBackend::Item web{.id = "w1", .title = "Plan", .content = "The plan"};
        test::MemoryBackend::Item meeting{.id = "m1", .title = "Standup", .type = "transcription", .content = "Notes"};
        meeting.people = {"Ada"};
        return {test::MemoryBackend::hits({web, meeting}, std::make_pair(1714550000.0, 1714560000.0)).toStdString()};
    }
    if (target == recordingJournal) {
        return {R"json({"id": "R1", "platform": "zoom", "start_type": "automatic", "recorder": "application",
                   "start_time": "2024-03-05T15:07:00-08:00", "duration": 130.5, "owner": "user-1", "name": "Weekly sync",
                   "notes": "Agenda\n[00:42] Bookmarked\n", "calendar_event_id": null})json"};
    }
    if (target == meetingRecord) {
        return {R"json({"id": "m1", "title": "Weekly sync", "manual": false, "state": "summarized", "platform": "zoom",
                   "started_at": "2024-03-05T15:07:00.000+0000", "ended_at": "2024-03-05T16:09:05.000+0100",
                   "user_speakers": {"0": "Ada"}, "speaker_labels": ["0", "1"],
                   "attendees": [{"email": "a@b.c", "name": "Ada"}]})json"};
    }
    if (target == jsonValue) {
        return {R"({"results": [{"id": "m1", "title": "Weekly", "attendees": [{"email": "a@b.c"}]}], "next": null})",
                R"([1, -2.5e3, true, false, null, "é\u00e9\ud83d\ude00", {"a": {"b": []}}])", "18446744073709551616", R"("\"\\\/\b")"};
    }
    if (target == propertyList) {
        PropertyListValue::Array list{PropertyListValue(1), PropertyListValue("two"), PropertyListValue("trois ✓"),
                                      PropertyListValue(2.5), PropertyListValue(QByteArray("\x00\x01", 2))};
        const PropertyListValue value(PropertyListValue::Dictionary{
            {"access_token", PropertyListValue("abc")},
            {"expires", PropertyListValue(PropertyListValue::Date{700000000.0})},
            {"flags", PropertyListValue(list)},
            {"none", PropertyListValue()}});
        const QByteArray bytes = encodeBinaryPropertyList(value);
        return {bytes.toStdString()};
    }
    if (target == eventStream) {
        return {std::string("\x05") + "event: ask_velmora_response\ndata: {\"a\":1}\nid: 7\n\n: comment\nretry: 3000\n\n",
                std::string("\x02") + "data: x\r\n\r\ndata:y\r\rdata\n\n"};
    }
    if (target == configuration) {
        return {"default: local\nlocal:\n  api: http://127.0.0.1:1\n  approot: dev\nlogging:\n  level: info\n  path: /tmp\n",
                "a: &x [1, 2]\nb: *x\nc: {d: \"quoted\", e: 2.5, f: true}\n"};
    }
    if (target == typedStream) {
        std::vector<std::string> out;
        auto bodies = test::TypedStreamArchive::seeds();
        // One shared class name of 1.5 MiB named again by 31 superclasses.
        bodies.push_back(test::TypedStreamArchive::sharedNameChain(1536 * 1024, 31));
        for (const auto& b : bodies) out.emplace_back(b.begin(), b.end());
        return out;
    }
    return {R"({"applications": [{"bundleIdentifier": "com.apple.mail", "pid": 41, "name": "Mail", "active": true,
                "windows": [{"number": 31, "title": "Inbox", "bounds": {"x": 0, "y": 25, "width": 800, "height": 600},
                             "element": {"children": [{"role": "AXTable", "ref": "list"}]}}]}]})",
            R"({"event": "focus", "ref": "list"})", R"({"include": ["a.json"], "defaultBrowser": null})"};
}

} // namespace velmora::fuzz
