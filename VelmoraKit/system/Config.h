#pragma once
// Read-only deployment settings from config.yaml, one of the program's own
// resources. Each reader picks the sub-keys and kinds it needs and supplies
// its own default:
//
//   auto retry = Config::number(Config::lookup("server_retry_interval")).value_or(10.0);
//   auto level = Config::lookup("logging")["level"].text();
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

// One immutable YAML value. Looking up a key on anything but a mapping that
// holds it gives null, so lookups chain safely.
class YamlNode {
public:
    enum class Kind { null, boolean, integer, real, text, sequence, mapping };

    YamlNode(); // null

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    bool isMapping() const { return kind() == Kind::mapping; }

    // The value under the text key of a mapping, else null.
    YamlNode operator[](std::string_view key) const;

    // Each gives a value only for a node of exactly that kind.
    std::optional<std::string> text() const;
    std::optional<std::int64_t> integer() const;
    std::optional<double> real() const;
    std::optional<bool> boolean() const;

    // A mapping's text keys in document order; empty for anything else.
    std::vector<std::string> keys() const;
    // A sequence's items; empty for anything else.
    std::vector<YamlNode> items() const;

    // Parses one YAML document; absent when the text is not valid UTF-8 or not YAML.
    static std::optional<YamlNode> parse(std::string_view document);

    struct Data;
    friend struct YamlConverter;

private:
    explicit YamlNode(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

class Config {
public:
    // The document's value under a top-level key, null when it holds none.
    // Loads "config.yaml" first while no document is held; a failed load is
    // logged and tried again by the next lookup.
    static YamlNode lookup(std::string_view key);

    // Loads the named resource of the running program as the document.
    // False (and an ERROR in the log) when it is missing, unreadable, not
    // UTF-8, not YAML or not a mapping; the document is then left as it was.
    static bool load(std::string_view name);

    // A number setting: an integer becomes a real, a real stays as it is,
    // anything else (quoted digits included) is absent.
    static std::optional<double> number(const YamlNode& node);

    // Forgets the document so the next lookup loads again (tests).
    static void resetForTesting();
};

} // namespace velmora
