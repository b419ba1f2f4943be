#pragma once
// Reading a JSON text straight into records, for large answers where building
// `JSON` values first costs more than the parse itself. The text is parsed by
// the rules of JSON::parse (the same parser, integers beyond 64 bits widened
// the same way), and record readers (JSONNode.h) walk the parser's document
// while it lives:
//
//   auto t = JSONDocument::read(text, [](const JSONDocumentNode& root) { return readTranscript(root); });
//   // std::expected<..., JSONError>: invalidJSON when the text is no JSON
//
// Include it only where such readers are instantiated: the parser's header is
// large.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <QByteArray>
#include <simdjson.h>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/JSONNode.h"

namespace velmora {

// One value of a parsed document; valid while the document lives.
class JSONDocumentNode {
public:
    using Element = simdjson::dom::element;
    explicit JSONDocumentNode(Element e) noexcept : e_(e) {}

    bool isObject() const noexcept { return e_.type() == simdjson::dom::element_type::OBJECT; }
    bool isArray() const noexcept { return e_.type() == simdjson::dom::element_type::ARRAY; }
    bool isString() const noexcept { return e_.type() == simdjson::dom::element_type::STRING; }
    bool isNull() const noexcept { return e_.type() == simdjson::dom::element_type::NULL_VALUE; }
    std::string_view string() const noexcept {
        if (!isString()) return {};
        const std::string_view text = e_.get_string().value_unsafe();
        return text;
    }
    // As JSON::stringValue gives it for the same value.
    std::string stringValue() const;
    // Values of a document carry no look-up errors.
    JSONError kindError() const noexcept { return JSONError::wrongType; }

    std::size_t elementCount() const noexcept {
        if (!isArray()) return 0;
        const simdjson::dom::array items = e_.get_array().value_unsafe();
        return items.size();
    }
    template <class F> void forEachElement(F&& visit) const {
        if (!isArray()) return;
        const simdjson::dom::array items = e_.get_array().value_unsafe(); // a copy: the result holding it is a temporary
        for (Element item : items) visit(JSONDocumentNode(item));
    }
    template <class F> void forEachMember(F&& visit) const {
        if (!isObject()) return;
        const simdjson::dom::object members = e_.get_object().value_unsafe();
        for (simdjson::dom::key_value_pair kv : members) visit(kv.key, JSONDocumentNode(kv.value));
    }
    // The members named by `keys` of an object: `place(i, slot)` for each
    // one present; a repeated key is placed again, so its last value wins, as
    // in a parsed `JSON` value.
    using Slot = Element;
    template <std::size_t N, class Place>
    void collect(const std::array<std::string_view, N>& keys, Place&& place) const noexcept {
        const simdjson::dom::object members = e_.get_object().value_unsafe();
        // Answers list their members in one order: the key after the last
        // one found is tried first, so a member usually costs one comparison.
        std::size_t next = 0;
        for (simdjson::dom::key_value_pair kv : members) {
            std::size_t i = next;
            if (!sameKey(kv.key, keys[i])) {
                for (i = 0; i < N && !sameKey(kv.key, keys[i]); ++i) {
                }
                if (i == N) continue;
            }
            place(i, kv.value);
            next = i + 1 == N ? 0 : i + 1;
        }
    }
    static JSONDocumentNode of(const Slot& slot) noexcept { return JSONDocumentNode(slot); }

    // The value as a `JSON` value.
    JSON toJSON() const;

private:
    // Keys are short: up to 16 bytes they are compared by two overlapping
    // loads each instead of a call to memcmp.
    static bool sameKey(std::string_view a, std::string_view b) noexcept {
        const std::size_t n = a.size();
        if (n != b.size()) return false;
        if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
        auto load = []<class T>(const char* p, T) {
            T v;
            std::memcpy(&v, p, sizeof v);
            return v;
        };
        if (n >= 8) {
            const std::uint64_t w{};
            return ((load(a.data(), w) ^ load(b.data(), w)) | (load(a.data() + n - 8, w) ^ load(b.data() + n - 8, w))) == 0;
        }
        if (n >= 4) {
            const std::uint32_t w{};
            return ((load(a.data(), w) ^ load(b.data(), w)) | (load(a.data() + n - 4, w) ^ load(b.data() + n - 4, w))) == 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }

    Element e_;
};

class JSONDocument {
public:
    // Parses `text` as JSON::parse does and gives `read(root)`. The root and
    // every node reached from it live until `read` returns.
    template <class F>
    static auto read(std::string_view text, F&& read) -> std::expected<std::invoke_result_t<F&, const JSONDocumentNode&>, JSONError> {
        return readText(text, false, read);
    }
    // The same for a body as the network hands it over: parsed where it lies
    // when the room after its bytes can serve as the parser's padding
    // (QIODevice::readAll leaves room for a further chunk).
    template <class F>
    static auto readBody(const QByteArray& body, F&& read) -> std::expected<std::invoke_result_t<F&, const JSONDocumentNode&>, JSONError> {
        return readText(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), hasPadding(body), read);
    }

    // The parse behind JSON::parse: calls `visit(context, root)` and gives
    // true, or gives false (logged) when the text is no JSON. `padded`:
    // readable spare bytes follow the text.
    static bool parse(std::string_view text, bool padded, void (*visit)(void*, simdjson::dom::element), void* context);
    // Whether the room allocated after `data`'s bytes is enough padding.
    static bool hasPadding(const QByteArray& data) noexcept;

private:
    template <class F>
    static auto readText(std::string_view text, bool padded, F& read)
        -> std::expected<std::invoke_result_t<F&, const JSONDocumentNode&>, JSONError> {
        using R = std::invoke_result_t<F&, const JSONDocumentNode&>;
        std::optional<R> out;
        auto visit = [&](const JSONDocumentNode& root) { out.emplace(read(root)); };
        using Visit = decltype(visit);
        const bool parsed = parse(text, padded, [](void* context, simdjson::dom::element root) {
            (*static_cast<Visit*>(context))(JSONDocumentNode(root));
        }, &visit);
        if (!parsed) return std::unexpected(JSONError::invalidJSON);
        return std::move(*out);
    }
};

} // namespace velmora
