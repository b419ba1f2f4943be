// JSON values to JSON text.
#include <algorithm>
#include <cstdio>
#include <numeric>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/JSONStorage.h"

namespace velmora {

namespace {

// 0: copy as is; 1: escape. Control characters, '"', '\\' and '/' (the last
// only when slashes are escaped).
struct EscapeTable {
    bool escape[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c) escape[c] = true;
        escape[static_cast<unsigned char>('"')] = true;
        escape[static_cast<unsigned char>('\\')] = true;
        escape[static_cast<unsigned char>('/')] = true;
    }
};
constexpr EscapeTable kEscape;

void appendQuoted(std::string& out, std::string_view s, bool escapeSlashes) {
    out.push_back('"');
    const char* p = s.data();
    const char* end = p + s.size();
    const char* run = p;
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!kEscape.escape[c] || (c == '/' && !escapeSlashes)) continue;
        out.append(run, p);
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, 6);
        }
        }
    }
    out.append(run, end);
    out.push_back('"');
}

// The writer behind rawData: compact or pretty-printed (two spaces of indent,
// "key" : value), members in their stored order or sorted by key bytes.
class Writer {
public:
    explicit Writer(const WritingOptions& o) : opts_(o) {}

    // False when the value has no JSON text (NaN, infinity, unknown).
    bool write(const JSON& v, int level) {
        switch (v.type()) {
        case JSON::Type::number: {
            const JSONNumber n = JSONTree::number(v);
            if (!n.isFinite()) return false;
            appendNumberText(out, n);
            return true;
        }
        case JSON::Type::string: appendQuoted(out, v.stringView(), !opts_.withoutEscapingSlashes); return true;
        case JSON::Type::boolean: out += JSONTree::truth(v) ? "true" : "false"; return true;
        case JSON::Type::null: out += "null"; return true;
        case JSON::Type::unknown: return false;
        case JSON::Type::array: {
            const auto& items = JSONTree::items(v);
            out.push_back('[');
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) out.push_back(',');
                newline(level + 1);
                if (!write(items[i], level + 1)) return false;
            }
            if (!items.empty()) newline(level);
            out.push_back(']');
            return true;
        }
        case JSON::Type::dictionary: {
            const auto& members = JSONTree::members(v);
            out.push_back('{');
            auto one = [&](std::size_t i, bool first) {
                if (!first) out.push_back(',');
                newline(level + 1);
                appendQuoted(out, members[i].key.stringView(), !opts_.withoutEscapingSlashes);
                out += opts_.prettyPrinted ? " : " : ":";
                return write(members[i].value, level + 1);
            };
            if (opts_.sortedKeys) {
                std::vector<std::size_t> order(members.size());
                std::iota(order.begin(), order.end(), std::size_t{0});
                std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                    return members[a].key.stringView() < members[b].key.stringView();
                });
                for (std::size_t i = 0; i < order.size(); ++i) {
                    if (!one(order[i], i == 0)) return false;
                }
            } else {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (!one(i, i == 0)) return false;
                }
            }
            if (!members.empty()) newline(level);
            out.push_back('}');
            return true;
        }
        }
        return false;
    }

    std::string out;

private:
    void newline(int level) {
        if (!opts_.prettyPrinted) return;
        out.push_back('\n');
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    }

    WritingOptions opts_;
};

bool isContainer(const JSON& v) {
    return v.type() == JSON::Type::array || v.type() == JSON::Type::dictionary;
}

std::optional<std::string> writeText(const JSON& v, const WritingOptions& options) {
    if (!options.fragmentsAllowed && !isContainer(v)) return std::nullopt;
    Writer w(options);
    if (!w.write(v, 0)) return std::nullopt;
    return std::move(w.out);
}

struct Failed {};

// The compact writer of the options-map form: "[a,b]" and {"k": v}, with a
// depth limit. Throws Failed only for a depth below 1, which the caller of the
// top level reports; inside a container any failure makes it absent.
std::optional<std::string> serialise(const JSON& v, const WritingOptions& platform, bool compact, std::int64_t depth);

std::optional<std::string> compactContainer(const JSON& v, const WritingOptions& platform, std::int64_t depth) {
    std::string out;
    auto element = [&](const JSON& e) -> bool {
        std::optional<std::string> text;
        try {
            text = serialise(e, platform, true, depth - 1);
        } catch (const Failed&) {
            return false;
        }
        if (!text) return false;
        if (e.type() == JSON::Type::string) {
            appendQuoted(out, *text, false);
        } else if (e.type() == JSON::Type::number && !JSONTree::number(e).isFinite()) {
            return false;
        } else {
            out += *text;
        }
        return true;
    };
    if (v.type() == JSON::Type::array) {
        out.push_back('[');
        const auto& items = JSONTree::items(v);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out.push_back(',');
            if (!element(items[i])) return std::nullopt;
        }
        out.push_back(']');
    } else {
        out.push_back('{');
        const auto& members = JSONTree::members(v);
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i) out.push_back(',');
            appendQuoted(out, members[i].key.stringView(), false);
            out += ": ";
            if (!element(members[i].value)) return std::nullopt;
        }
        out.push_back('}');
    }
    return out;
}

std::optional<std::string> serialise(const JSON& v, const WritingOptions& platform, bool compact, std::int64_t depth) {
    if (depth < 1) throw Failed{};
    switch (v.type()) {
    case JSON::Type::number: return JSONTree::number(v).stringValue();
    case JSON::Type::string: return std::string(v.stringView());
    case JSON::Type::boolean: return std::string(JSONTree::truth(v) ? "true" : "false");
    case JSON::Type::null: return std::string("null");
    case JSON::Type::unknown: return std::nullopt;
    default: break;
    }
    if (compact) return compactContainer(v, platform, depth);
    return writeText(v, platform);
}

std::optional<std::string> serialiseTop(const JSON& v, const WritingOptions& platform, bool compact, std::int64_t depth) {
    try {
        return serialise(v, platform, compact, depth);
    } catch (const Failed&) {
        std::printf("Could not serialize object to JSON because: %s\n",
                    std::string(localizedDescription(JSONError::invalidJSON)).c_str());
        std::fflush(stdout);
        return std::nullopt;
    }
}

} // namespace

std::expected<QByteArray, JSONError> JSON::rawData(WritingOptions options) const {
    auto text = writeText(*this, options);
    if (!text) return std::unexpected(JSONError::invalidJSON);
    return QByteArray(text->data(), static_cast<qsizetype>(text->size()));
}

std::optional<std::string> JSON::rawString(WritingOptions options) const {
    return serialiseTop(*this, options, false, 10);
}

std::optional<std::string> JSON::rawString(const WritingOptionsMap& options) const {
    WritingOptions platform{.prettyPrinted = true};
    bool compact = false;
    std::int64_t depth = 10;
    if (auto it = options.find(writingOptionsKeys::jsonSerialization);
        it != options.end() && it->second.metaType() == QMetaType::fromType<WritingOptions>()) {
        platform = it->second.value<WritingOptions>();
    }
    if (auto it = options.find(writingOptionsKeys::castNilToNSNull);
        it != options.end() && it->second.metaType().id() == QMetaType::Bool) {
        compact = it->second.toBool();
    }
    if (auto it = options.find(writingOptionsKeys::maxObjextDepth); it != options.end()) {
        const int id = it->second.metaType().id();
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Long || id == QMetaType::Short) {
            depth = it->second.toLongLong();
        }
    }
    // Output is always UTF-8; the encoding key has nothing else to select.
    return serialiseTop(*this, platform, compact, depth);
}

std::string JSON::description() const {
    auto text = rawString(WritingOptions{.prettyPrinted = true});
    return text ? std::move(*text) : std::string("unknown");
}

std::string JSON::stringify(const JSON& value) {
    auto text = value.rawString(WritingOptions{.prettyPrinted = true});
    return text ? std::move(*text) : std::string();
}

} // namespace velmora
