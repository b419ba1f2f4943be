#include "VelmoraKit/system/Config.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <variant>

#include <QStringDecoder>
#include <yaml-cpp/yaml.h>

#include "Platform/Bundle.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

struct YamlNode::Data {
    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<YamlNode> items;
    std::vector<std::pair<YamlNode, YamlNode>> entries; // key node, value node
};

namespace {

const std::shared_ptr<const YamlNode::Data>& nullData() {
    static const auto data = std::make_shared<const YamlNode::Data>();
    return data;
}

bool isAny(std::string_view s, std::initializer_list<std::string_view> words) {
    for (auto w : words) {
        if (s == w) return true;
    }
    return false;
}

bool allDigits(std::string_view s, int base) {
    if (s.empty()) return false;
    for (char c : s) {
        const bool ok = base == 8    ? (c >= '0' && c <= '7')
                        : base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                     : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// YAML 1.2 core schema resolution of a plain scalar.
void resolvePlain(const std::string& s, YamlNode::Data& d) {
    using Kind = YamlNode::Kind;
    if (isAny(s, {"", "~", "null", "Null", "NULL"})) {
        d.kind = Kind::null;
        return;
    }
    if (isAny(s, {"true", "True", "TRUE"}) || isAny(s, {"false", "False", "FALSE"})) {
        d.kind = Kind::boolean;
        d.boolean = s[0] == 't' || s[0] == 'T';
        return;
    }
    std::string_view body(s);
    const bool negative = body.front() == '-';
    if (body.front() == '-' || body.front() == '+') body.remove_prefix(1);
    int base = 0;
    if (allDigits(body, 10)) base = 10;
    else if (body.size() > 2 && body.substr(0, 2) == "0o" && allDigits(body.substr(2), 8)) base = 8;
    else if (body.size() > 2 && body.substr(0, 2) == "0x" && allDigits(body.substr(2), 16)) base = 16;
    if (base != 0) {
        const std::string digits(base == 10 ? body : body.substr(2));
        errno = 0;
        const unsigned long long magnitude = std::strtoull(digits.c_str(), nullptr, base);
        const bool fits = errno != ERANGE && magnitude <= (negative ? 9223372036854775808ULL : 9223372036854775807ULL);
        if (fits) {
            d.kind = Kind::integer;
            d.integer = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
            return;
        }
        if (base == 10) {
            d.kind = Kind::real;
            d.real = std::strtod(s.c_str(), nullptr);
            return;
        }
    }
    if (isAny(body, {".inf", ".Inf", ".INF"})) {
        d.kind = Kind::real;
        d.real = negative ? -HUGE_VAL : HUGE_VAL;
        return;
    }
    if (isAny(s, {".nan", ".NaN", ".NAN"})) {
        d.kind = Kind::real;
        d.real = std::nan("");
        return;
    }
    // [-+]? ( . digits | digits [ . digits? ] ) ( [eE] [-+]? digits )?
    std::size_t i = 0;
    std::size_t mantissa = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++mantissa;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++mantissa;
    }
    bool ok = mantissa > 0;
    if (ok && i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
        ok = i < body.size();
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i;
    }
    if (ok && i == body.size()) {
        d.kind = Kind::real;
        d.real = std::strtod(s.c_str(), nullptr);
        return;
    }
    d.kind = Kind::text;
    d.text = s;
}

// Aliases may repeat a subtree many times over, or name a node inside
// itself; a settings file never needs this many nodes nor this depth.
constexpr std::size_t maximumNodes = 100000;
constexpr int maximumDepth = 64;

struct TooLarge {};

} // namespace

// Turns yaml-cpp's tree into our own immutable one, so that readers on any
// thread share it without touching the parser's internals.
struct YamlConverter {
    std::size_t nodes = 0;

    std::shared_ptr<const YamlNode::Data> convert(const YAML::Node& node, int depth = 0) {
        if (++nodes > maximumNodes || depth > maximumDepth) throw TooLarge{};
        auto d = std::make_shared<YamlNode::Data>();
        switch (node.Type()) {
        case YAML::NodeType::Scalar: {
            const std::string& tag = node.Tag();
            // "!" marks a quoted scalar: always text, even when it holds only digits.
            if (tag == "!" || tag == "tag:yaml.org,2002:str") {
                d->kind = YamlNode::Kind::text;
                d->text = node.Scalar();
            } else {
                resolvePlain(node.Scalar(), *d);
            }
            break;
        }
        case YAML::NodeType::Sequence:
            d->kind = YamlNode::Kind::sequence;
            for (const auto& item : node) d->items.push_back(YamlNode(convert(item, depth + 1)));
            break;
        case YAML::NodeType::Map:
            d->kind = YamlNode::Kind::mapping;
            for (const auto& entry : node) {
                d->entries.emplace_back(YamlNode(convert(entry.first, depth + 1)), YamlNode(convert(entry.second, depth + 1)));
            }
            break;
        case YAML::NodeType::Null:
        case YAML::NodeType::Undefined:
            break;
        }
        return d;
    }
};

YamlNode::YamlNode() : data_(nullData()) {}

YamlNode::Kind YamlNode::kind() const { return data_->kind; }

YamlNode YamlNode::operator[](std::string_view key) const {
    if (data_->kind != Kind::mapping) return {};
    for (const auto& [k, v] : data_->entries) {
        if (k.data_->kind == Kind::text && k.data_->text == key) return v;
    }
    return {};
}

std::optional<std::string> YamlNode::text() const {
    if (data_->kind != Kind::text) return std::nullopt;
    return data_->text;
}

std::optional<std::int64_t> YamlNode::integer() const {
    if (data_->kind != Kind::integer) return std::nullopt;
    return data_->integer;
}

std::optional<double> YamlNode::real() const {
    if (data_->kind != Kind::real) return std::nullopt;
    return data_->real;
}

std::optional<bool> YamlNode::boolean() const {
    if (data_->kind != Kind::boolean) return std::nullopt;
    return data_->boolean;
}

std::vector<std::string> YamlNode::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : data_->entries) {
        if (k.data_->kind == Kind::text) out.push_back(k.data_->text);
    }
    return out;
}

std::vector<YamlNode> YamlNode::items() const { return data_->items; }

std::optional<YamlNode> YamlNode::parse(std::string_view document) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(QByteArrayView(document.data(), static_cast<qsizetype>(document.size())));
    if (utf8.hasError()) return std::nullopt;
    try {
        const YAML::Node root = YAML::Load(std::string(document));
        YamlConverter converter;
        return YamlNode(converter.convert(root));
    } catch (const YAML::Exception&) {
        return std::nullopt;
    } catch (const TooLarge&) {
        return std::nullopt;
    }
}

namespace {

// The document is written at most a few times (first load, tests) and read
// often; the lock is never held while logging, so a failed load that logs
// cannot come back here through the log.
std::mutex documentLock;
std::optional<YamlNode> document;

std::optional<YamlNode> readResource(std::string_view name) {
    const auto dir = platform::Bundle::resourcesDirectory();
    if (!dir) return std::nullopt;
    std::ifstream in(*dir / std::string(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    auto root = YamlNode::parse(content.str());
    if (!root || !root->isMapping()) return std::nullopt;
    return root;
}

} // namespace

bool Config::load(std::string_view name) {
    auto root = readResource(name);
    if (!root) {
        Log::errorFormat("config: unable to load from %@", name);
        return false;
    }
    std::lock_guard guard(documentLock);
    document = std::move(root);
    return true;
}

YamlNode Config::lookup(std::string_view key) {
    {
        std::lock_guard guard(documentLock);
        if (document) return (*document)[key];
    }
    if (!load("config.yaml")) return {};
    std::lock_guard guard(documentLock);
    return document ? (*document)[key] : YamlNode();
}

std::optional<double> Config::number(const YamlNode& node) {
    if (auto i = node.integer()) return static_cast<double>(*i);
    return node.real();
}

void Config::resetForTesting() {
    std::lock_guard guard(documentLock);
    document.reset();
}

} // namespace velmora
