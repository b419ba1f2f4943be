#pragma once
// Record readers written once for two sources: a `JSON` value, and the
// parser's document of a JSON text (JSONDocument.h), which large answers are
// read from without building `JSON` values first. A reader is a template over
// the node type; `JSONFields` gives it the members it asks for.
//
//   template <class Node> std::expected<Speaker, JSONError> readSpeaker(const Node& node) {
//       static constexpr std::array<std::string_view, 1> keys{"name"};
//       JSONFields<Node, 1> f(node, keys);
//       Speaker s{.name = std::string(f.textView(0))};
//       return f.finish(std::move(s));
//   }
//
// The rules are JSONReader's: a repeated key takes its last value, a missing
// member fails with notExist, one of another kind with wrongType, and the
// first failure is kept.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "VelmoraKit/core/JSON.h"

namespace velmora {

// A `JSON` value as a node.
class JSONValueNode {
public:
    explicit JSONValueNode(const JSON& json) noexcept : json_(&json) {}

    bool isObject() const noexcept { return json_->type() == JSON::Type::dictionary; }
    bool isArray() const noexcept { return json_->type() == JSON::Type::array; }
    bool isString() const noexcept { return json_->type() == JSON::Type::string; }
    bool isNull() const noexcept { return json_->type() == JSON::Type::null; }
    // Empty unless a string.
    std::string_view string() const noexcept { return json_->stringView(); }
    // JSON::stringValue.
    std::string stringValue() const { return json_->stringValue(); }
    // Why this node is no object: the error it carries (a failed look-up), else wrongType.
    JSONError kindError() const noexcept { return json_->error().value_or(JSONError::wrongType); }

    std::size_t elementCount() const noexcept { return json_->elementCount(); }
    template <class F> void forEachElement(F&& visit) const {
        const JSON* items = json_->elementsData();
        const std::size_t n = json_->elementCount();
        for (std::size_t i = 0; i < n; ++i) visit(JSONValueNode(items[i]));
    }
    template <class F> void forEachMember(F&& visit) const {
        json_->forEachMember([&](std::string_view key, const JSON& value) { visit(key, JSONValueNode(value)); });
    }
    // The members named by `keys` of an object: `place(i, slot)` for each
    // one present.
    template <std::size_t N, class Place>
    void collect(const std::array<std::string_view, N>& keys, Place&& place) const noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            if (const JSON* member = json_->findMember(keys[i])) place(i, member);
        }
    }
    using Slot = const JSON*;
    static JSONValueNode of(Slot slot) noexcept { return JSONValueNode(*slot); }

private:
    const JSON* json_;
};

// The members of one object that a reader asks for, read under JSONReader's
// rules. Missing members and members of the wrong kind give default values and
// record the first failure; finish() gives the record or that failure.
template <class Node, std::size_t N> class JSONFields {
public:
    JSONFields(const Node& node, const std::array<std::string_view, N>& keys) {
        if (!node.isObject()) {
            error_ = node.kindError();
            return;
        }
        node.collect(keys, [this](std::size_t i, const typename Node::Slot& slot) noexcept {
            std::construct_at(&found_[i].slot, slot); // trivially destructible: may be placed again
            present_ |= std::uint32_t{1} << i;
        });
    }
    JSONFields(const JSONFields&) = delete;
    JSONFields& operator=(const JSONFields&) = delete;

    // The member, or none when missing.
    std::optional<Node> get(std::size_t i) const noexcept {
        if (!has(i)) return std::nullopt;
        return Node::of(found_[i].slot);
    }
    // A required text member, as a view of the node's text; empty when it
    // fails.
    std::string_view textView(std::size_t i) {
        if (!has(i)) {
            fail(JSONError::notExist);
            return {};
        }
        const Node m = Node::of(found_[i].slot);
        if (!m.isString()) {
            fail(JSONError::wrongType);
            return {};
        }
        return m.string();
    }
    // The text of a string member; none for a missing member or any other kind.
    std::optional<std::string_view> string(std::size_t i) const noexcept {
        if (!has(i)) return std::nullopt;
        const Node m = Node::of(found_[i].slot);
        if (!m.isString()) return std::nullopt;
        return m.string();
    }
    // A required member read by `read(node, out)`, which fills `out` and
    // gives its failure, if any.
    template <class ReadInto, class T> void recordInto(std::size_t i, ReadInto&& read, T& out) {
        if (!has(i)) {
            fail(JSONError::notExist);
            return;
        }
        if (const std::optional<JSONError> error = read(Node::of(found_[i].slot), out)) fail(*error);
    }

    bool ok() const noexcept { return !error_; }
    std::optional<JSONError> error() const noexcept { return error_; }
    void fail(JSONError e) noexcept {
        if (!error_) error_ = e;
    }
    template <class T> std::expected<T, JSONError> finish(T&& value) const {
        if (error_) return std::unexpected(*error_);
        return std::forward<T>(value);
    }

private:
    static_assert(N <= 32);
    bool has(std::size_t i) const noexcept { return (present_ >> i) & 1u; }

    // Written only where a member is present (`present_`): a page of
    // meetings reads thousands of objects.
    union Found {
        Found() noexcept {}
        typename Node::Slot slot;
    };
    std::array<Found, N> found_;
    std::uint32_t present_ = 0;
    std::optional<JSONError> error_;
};

} // namespace velmora
