#include "Zudevoz/accessibility/AccessibilityNavigator.h"

#include <QDateTime>
#include <QString>
#include <QTextBoundaryFinder>
#include <chrono>
#include <fmt/format.h>
#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/AtomicFile.h"
#include "VelmoraKit/system/System.h"
#include "VelmoraKit/system/VelmoraKit.h"

namespace zudevoz {

using velmora::Log;
using Clock = std::chrono::steady_clock;

namespace {

// Shortest exact decimal form with at least one digit after the point.
std::string decimal(double seconds) {
    auto text = fmt::format("{}", seconds);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Text lengths count user-perceived characters.
std::vector<qsizetype> graphemeBoundaries(const QString& text) {
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() != -1) ends.push_back(finder.position());
    return ends;
}

SelectorPtr secureTextFields() { return StringSelectorDescriptor::subrole(AXSubrole::secureTextField).toSelector(); }

} // namespace

int AccessibilityNavigator::Scope::minDepth() const { return std::holds_alternative<Selected>(kind) ? 0 : 1; }

int AccessibilityNavigator::Scope::maxDepth() const {
    if (std::holds_alternative<Selected>(kind)) return 0;
    if (std::holds_alternative<Children>(kind)) return 1;
    if (auto d = std::get_if<DescendantsToDepth>(&kind)) return d->depth;
    return MAX_DEPTH_DEFAULT;
}

std::optional<AXElement> AccessibilityNavigator::toElement() const {
    if (elements_.empty()) return std::nullopt;
    return elements_.front();
}

std::string AccessibilityNavigator::toText(const std::string& separator, int maxChars) const {
    long long budget = std::max(maxChars, 0);
    std::vector<QString> pieces;
    for (const auto& element : elements_) {
        std::optional<std::string> text;
        for (const char* name : {"AXValue", "AXTitle", "AXDescription"}) {
            text = element.read<std::string>(name);
            if (text) break;
        }
        if (!text) continue;
        const auto trimmed = QString::fromStdString(*text).trimmed();
        if (trimmed.isEmpty()) continue;
        const auto ends = graphemeBoundaries(trimmed);
        const auto length = static_cast<long long>(ends.size());
        QString piece;
        long long pieceLength;
        if (length > budget) {
            piece = trimmed.left(budget == 0 ? 0 : ends[static_cast<std::size_t>(budget) - 1]) + QStringLiteral("...");
            pieceLength = budget + 3;
        } else {
            piece = trimmed;
            pieceLength = length;
        }
        pieces.push_back(piece);
        budget -= pieceLength;
        if (budget < 0) break;
    }
    QString joined;
    const auto sep = QString::fromStdString(separator);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) joined += sep;
        joined += pieces[i];
    }
    return joined.toStdString();
}

AccessibilityNavigator AccessibilityNavigator::first(const StringSelectorDescriptor& descriptor, Scope scope, int maxBreadth,
                                                     int maxTraversal) const {
    return find(descriptor, scope, 1, maxBreadth, maxTraversal, std::nullopt, std::nullopt);
}

AccessibilityNavigator AccessibilityNavigator::traverse(const SelectorPtr& selector, int limit, int minDepth, int maxDepth,
                                                        int maxBreadth, int maxTraversal, const SelectorPtr& filterDescendantsOf,
                                                        std::optional<double> timeout) const {
    const auto start = Clock::now();
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*timeout));
    const auto exclusion = secureTextFields();

    std::vector<LeafNode> queue;
    queue.reserve(elements_.size());
    for (const auto& e : elements_) queue.push_back({0, e});
    std::vector<AXElement> results;
    if (queue.empty() || maxTraversal < 1) return AccessibilityNavigator(std::vector<AXElement>{});

    const auto traversalBound = static_cast<std::size_t>(maxTraversal);
    std::size_t index = 0;
    while (index < queue.size()) {
        const LeafNode entry = queue[index++];
        const auto n = index;
        const bool skipped = exclusion->matches(entry.node) || (filterDescendantsOf && filterDescendantsOf->matches(entry.node));
        if (!skipped) {
            if (entry.depth < maxDepth && queue.size() < traversalBound) {
                if (auto children = entry.node.children(); children && !children->empty() && maxBreadth >= 0) {
                    const auto count = std::min(children->size(), static_cast<std::size_t>(maxBreadth) + 1);
                    for (std::size_t i = 0; i < count; ++i) queue.push_back({entry.depth + 1, (*children)[i]});
                }
            }
            if (entry.depth >= minDepth && selector->matches(entry.node)) {
                results.push_back(entry.node);
                if (static_cast<long long>(results.size()) >= limit) break;
            }
        }
        // Skipped entries count as visited: a run of them must not outlast the deadline.
        if (n % INTERVAL_BETWEEN_TIMEOUT_CHECK == 0 && deadline) {
            const auto now = Clock::now();
            if (now > *deadline) {
                const double overrun = std::chrono::duration<double>(now - *deadline).count();
                Log::error("navigatorTimeout", [&] { return "Exceeded max max timeout " + decimal(*timeout) + ") by " + decimal(overrun); });
                break;
            }
        }
        if (n == traversalBound) break;
    }
    return AccessibilityNavigator(std::move(results));
}

// ---- Graph dumps

namespace {

struct GraphNode;
using GraphValue = std::variant<std::string, bool, std::vector<std::string>, std::vector<GraphNode>>;
struct GraphNode {
    std::map<std::string, GraphValue> entries;
};

struct GraphWalk {
    SelectorPtr exclusion = secureTextFields();
    Clock::time_point deadline;
    int visited = 0;
    bool truncated = false;

    bool mayContinue() {
        if (visited >= AccessibilityNavigator::MAX_TRAVERSAL_DEFAULT) truncated = true;
        if (visited % AccessibilityNavigator::INTERVAL_BETWEEN_TIMEOUT_CHECK == 0 && Clock::now() > deadline) truncated = true;
        return !truncated;
    }

    GraphNode graph(const AXElement& element, int depth) {
        ++visited;
        GraphNode node;
        auto names = element.attributeNames();
        if (!names) return node;
        for (const auto& name : *names) {
            if (!fromRaw<AXAttribute>(name)) continue;
            auto v = element.attribute(name);
            if (!v) continue;
            if (auto s = v->get<std::string>()) {
                node.entries[name] = *s;
            } else if (auto u = v->get<velmora::platform::AXURL>()) {
                node.entries[name] = u->absoluteString;
            } else if (auto b = v->get<bool>()) {
                node.entries[name] = *b;
            } else if (v->is<AXArray>()) {
                if (auto strings = element.readStrings(name); strings && !strings->empty()) node.entries[name] = *strings;
            }
        }
        if (auto classes = element.readStrings("AXDOMClassList"); classes && !classes->empty()) node.entries["AXDOMClassList"] = *classes;
        if (auto domId = element.read<std::string>("AXDOMIdentifier")) node.entries["AXDOMIdentifier"] = *domId;
        if (depth >= AccessibilityNavigator::MAX_DEPTH_DEFAULT) return node;
        std::vector<GraphNode> children;
        if (auto kids = element.children()) {
            for (const auto& child : *kids) {
                if (!mayContinue()) break;
                // Password fields and what they hold stay out of the dump.
                if (exclusion->matches(child)) continue;
                children.push_back(graph(child, depth + 1));
            }
        }
        if (!children.empty()) node.entries["AXChildren"] = std::move(children);
        return node;
    }
};

QString escaped(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

void writePlist(QString& out, const GraphNode& node, int indent);

void writeValue(QString& out, const GraphValue& value, int indent) {
    const QString pad(indent, QLatin1Char('\t'));
    if (auto s = std::get_if<std::string>(&value)) {
        out += pad + "<string>" + escaped(*s) + "</string>\n";
    } else if (auto b = std::get_if<bool>(&value)) {
        out += pad + (*b ? "<true/>\n" : "<false/>\n");
    } else if (auto list = std::get_if<std::vector<std::string>>(&value)) {
        out += pad + "<array>\n";
        for (const auto& item : *list) out += pad + "\t<string>" + escaped(item) + "</string>\n";
        out += pad + "</array>\n";
    } else if (auto nodes = std::get_if<std::vector<GraphNode>>(&value)) {
        out += pad + "<array>\n";
        for (const auto& child : *nodes) writePlist(out, child, indent + 1);
        out += pad + "</array>\n";
    }
}

void writePlist(QString& out, const GraphNode& node, int indent) {
    const QString pad(indent, QLatin1Char('\t'));
    if (node.entries.empty()) {
        out += pad + "<dict/>\n";
        return;
    }
    out += pad + "<dict>\n";
    for (const auto& [key, value] : node.entries) {
        out += pad + "\t<key>" + escaped(key) + "</key>\n";
        writeValue(out, value, indent + 1);
    }
    out += pad + "</dict>\n";
}

bool isInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code ec;
    const auto parent = std::filesystem::weakly_canonical(file, ec).parent_path();
    if (ec) return false;
    const auto dir = std::filesystem::weakly_canonical(folder, ec);
    return !ec && parent == dir && !file.filename().empty() && file.filename() != "..";
}

} // namespace

std::optional<std::filesystem::path> AccessibilityNavigator::graphsDirectory() {
    const auto dir = velmora::System::getApplicationSupportDirectory() / "Velmora" / "AccessibilityGraphs";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || std::filesystem::is_symlink(dir) || !std::filesystem::is_directory(dir)) return std::nullopt;
    ::chmod(dir.c_str(), 0700);
    return dir;
}

std::optional<std::filesystem::path> AccessibilityNavigator::newGraphURL() {
    auto dir = graphsDirectory();
    if (!dir) return std::nullopt;
    const auto stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss").toStdString();
    return *dir / ("graph-" + stamp + "-" + velmora::VelmoraKit::Util::generateBase62(4) + ".plist");
}

void AccessibilityNavigator::printAccessibilityGraph(const std::filesystem::path& url, const AXElement& root) {
    const auto fail = [&](const std::string& reason) {
        Log::error("couldNotPrintAccessibiltyGraph",
                   [&] { return "could not print the accessibility graph for " + root.title().value_or("unknown") + " error " + reason; });
    };
    const auto dir = graphsDirectory();
    if (!dir || !isInside(url, *dir)) {
        fail("the file must lie in the accessibility graphs folder");
        return;
    }
    if (secureTextFields()->matches(root)) {
        fail("the root is a secure text field");
        return;
    }
    GraphWalk walk;
    walk.deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(GRAPH_TIMEOUT_DEFAULT));
    const auto graph = walk.graph(root, 0);
    if (walk.truncated) {
        Log::warn("accessibilityGraphTruncated", [&] { return fmt::format("graph stopped after {} elements", walk.visited); });
    }
    QString text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                   "<plist version=\"1.0\">\n";
    writePlist(text, graph, 0);
    text += "</plist>\n";
    if (auto written = velmora::AtomicFile::write(url, text.toStdString()); !written) fail(written.error().message());
    pruneGraphs(*dir);
}

void AccessibilityNavigator::pruneGraphs(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<std::pair<fs::file_time_type, fs::path>> dumps;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || it->path().extension() != ".plist") continue;
        const auto written = it->last_write_time(entryError);
        if (!entryError) dumps.emplace_back(written, it->path());
    }
    std::sort(dumps.begin(), dumps.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const auto oldest = fs::file_time_type::clock::now() - MAX_GRAPH_AGE;
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        if (i < MAX_GRAPH_DUMPS && dumps[i].first >= oldest) continue;
        fs::remove(dumps[i].second, ec);
    }
}

} // namespace zudevoz
