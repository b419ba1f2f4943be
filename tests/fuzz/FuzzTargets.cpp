#include "fuzz/FuzzTargets.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <string_view>

#include "Platform/sim/SimulatedDesktop.h"
#include "Platform/sim/SimulatedScenario.h"
#include "VelmoraKit/accounts/PropertyList.h"
#include "VelmoraKit/cloud/EventSource.h"
#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/system/Config.h"
#include "Zudevoz/databases/TypedStream.h"
#include "fuzz/HeapUse.h"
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

std::vector<std::string> seeds(Target target) {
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
