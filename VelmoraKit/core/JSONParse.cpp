// JSON text to JSON values, through simdjson's DOM parser.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "VelmoraKit/core/JSON.h"
#include "VelmoraKit/core/JSONDocument.h"
#include "VelmoraKit/core/JSONStorage.h"
#include "VelmoraKit/core/Log.h"

namespace velmora {

namespace {

namespace dom = simdjson::dom;

// simdjson's counts stop at 0xFFFFFF; count larger containers by walking them.
template <class C> std::size_t exactSize(const C& c) {
    const std::size_t n = c.size();
    if (n < 0xFFFFFF) return n;
    std::size_t count = 0;
    for (auto it = c.begin(); it != c.end(); ++it) ++count;
    return count;
}

// Builds the value of `e` in `at`, a null node, so that no finished node is
// copied again.
// Where the blocks of one parse come from: the heap for small documents,
// shared regions for the rest.
class BlockSource {
public:
    explicit BlockSource(JSONRegionBuilder* region) : region_(region) {}
    JSONTree::ArrBlock* array(std::size_t capacity) {
        return region_ ? JSONTree::ArrBlocks::create(capacity, *region_) : JSONTree::ArrBlocks::create(capacity);
    }
    JSONTree::DictBlock* dictionary(std::size_t capacity) {
        return region_ ? JSONTree::DictBlocks::create(capacity, *region_) : JSONTree::DictBlocks::create(capacity);
    }
    // `at` is a null node.
    void text(JSON& at, std::string_view validUtf8) {
        if (region_) {
            JSONTree::setText(at, validUtf8, *region_);
        } else {
            JSONTree::setText(at, validUtf8);
        }
    }

private:
    JSONRegionBuilder* region_;
};

void convertInto(JSON* at, dom::element e, BlockSource& blocks) {
    switch (e.type()) {
    case dom::element_type::ARRAY: {
        const dom::array a = e.get_array().value_unsafe();
        auto* b = blocks.array(exactSize(a));
        new (at) JSON(JSONTree::arrayOf(b)); // owns the block from here on
        for (dom::element item : a) {
            JSON* slot = b->items.claim();
            new (slot) JSON();
            convertInto(slot, item, blocks);
        }
        return;
    }
    case dom::element_type::OBJECT: {
        const dom::object o = e.get_object().value_unsafe();
        auto* b = blocks.dictionary(exactSize(o));
        new (at) JSON(JSONTree::dictionaryOf(b));
        auto& members = b->members;
        for (dom::key_value_pair kv : o) {
            // A repeated key keeps its first place and takes the last value.
            std::ptrdiff_t same = -1;
            if (b->index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (JSONTree::keyEquals(members[i].key, kv.key)) {
                        same = static_cast<std::ptrdiff_t>(i);
                        break;
                    }
                }
            } else {
                same = b->find(kv.key);
            }
            if (same >= 0) {
                JSON& value = members[static_cast<std::size_t>(same)].value;
                value = JSON();
                convertInto(&value, kv.value, blocks);
                continue;
            }
            JSONTree::Member* m = members.claim();
            new (m) JSONTree::Member();
            blocks.text(m->key, kv.key);
            convertInto(&m->value, kv.value, blocks);
            b->indexLast();
        }
        return;
    }
    case dom::element_type::INT64: new (at) JSON(JSONNumber(e.get_int64().value_unsafe())); return;
    case dom::element_type::UINT64: new (at) JSON(JSONNumber(e.get_uint64().value_unsafe())); return;
    case dom::element_type::DOUBLE: new (at) JSON(JSONNumber(e.get_double().value_unsafe())); return;
    case dom::element_type::STRING: blocks.text(*at, e.get_string().value_unsafe()); return;
    case dom::element_type::BOOL: new (at) JSON(e.get_bool().value_unsafe()); return;
    case dom::element_type::NULL_VALUE: return;
    }
}

// Below this size a document's few blocks come from the heap, so that small
// values kept for long hold no region.
constexpr std::size_t kRegionFrom = 4096;
constexpr std::size_t kLargestRegion = 64u << 10;
constexpr std::size_t kSpareRegions = 48;

struct SpareRegions {
    std::mutex lock;
    std::vector<void*> free;
};

SpareRegions& spareRegions() {
    // Never destroyed: it outlives every thread's last document.
    static SpareRegions* spares = [] {
        auto* made = new SpareRegions();
        made->free.reserve(kSpareRegions);
        return made;
    }();
    return *spares;
}

JSON convert(dom::element e, std::size_t textSize) {
    JSON out;
    if (textSize < kRegionFrom) {
        BlockSource heap(nullptr);
        convertInto(&out, e, heap);
        return out;
    }
    // The value takes about twice the room of its text.
    JSONRegionBuilder region(std::min(kLargestRegion, textSize * 2));
    BlockSource blocks(&region);
    convertInto(&out, e, blocks);
    return out;
}

// Integers beyond 64 bits are valid JSON that simdjson refuses. Rewrites each
// such literal (outside strings) as a floating-point literal by appending
// ".0", so the number keeps its magnitude the way other readers keep it.
// Gives nullopt when there is nothing to rewrite.
std::optional<std::string> widenBigIntegers(std::string_view text) {
    std::string out;
    bool changed = false;
    std::size_t copied = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t j = i + (c == '-' ? 1 : 0);
        const std::size_t digitsStart = j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
        const std::size_t digits = j - digitsStart;
        const bool fraction = j < text.size() && (text[j] == '.' || text[j] == 'e' || text[j] == 'E');
        const bool big = digits > 20 ||
                         (digits == 20 && text.substr(digitsStart, 20) > std::string_view("18446744073709551615")) ||
                         (c == '-' && digits >= 19 &&
                          (digits > 19 || text.substr(digitsStart, 19) > std::string_view("9223372036854775808")));
        if (big && !fraction) {
            out.append(text.substr(copied, j - copied));
            out += ".0";
            copied = j;
            changed = true;
        }
        // Skip the rest of the number token.
        while (j < text.size() && (text[j] == '.' || text[j] == 'e' || text[j] == 'E' || text[j] == '+' ||
                                   text[j] == '-' || (text[j] >= '0' && text[j] <= '9'))) {
            ++j;
        }
        i = j - 1;
    }
    if (!changed) return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

// Documents above this size get a parser of their own, so that a thread does
// not keep a large buffer for the rest of its life: a parser keeps about
// fifteen bytes for each byte of the largest document it read. Answers of
// this size are most of what a thread reads; larger ones (a long thread list,
// a transcript) pay one allocation for their parse.
constexpr std::size_t kSharedParserLimit = 256u << 10;

} // namespace

void* JSONRegion::allocate(std::size_t size) {
    if (size == kLargestRegion) {
        SpareRegions& spares = spareRegions();
        std::lock_guard hold(spares.lock);
        if (!spares.free.empty()) {
            void* mem = spares.free.back();
            spares.free.pop_back();
            return mem;
        }
    }
    return ::operator new(size);
}

void JSONRegion::recycle(JSONRegion* region) noexcept {
    const std::size_t size = region->size;
    region->~JSONRegion();
    if (size == kLargestRegion) {
        SpareRegions& spares = spareRegions();
        std::lock_guard hold(spares.lock);
        if (spares.free.size() < kSpareRegions) {
            spares.free.push_back(region); // capacity reserved up front: no throw
            return;
        }
    }
    ::operator delete(region);
}

bool JSONDocument::parse(std::string_view bytes, bool padded, void (*visit)(void*, dom::element), void* context) {
    // One parser per thread keeps its buffers from document to document. A
    // reader that parses again while walking a document gets a parser of its
    // own, so the document it walks stays whole.
    thread_local dom::parser shared;
    thread_local bool sharedBusy = false;
    auto run = [&](dom::parser& parser) {
        dom::element root;
        auto error = parser.parse(bytes.data(), bytes.size(), !padded).get(root);
        std::optional<std::string> widened;
        if (error == simdjson::NUMBER_ERROR && (widened = widenBigIntegers(bytes))) {
            error = parser.parse(widened->data(), widened->size()).get(root);
        }
        if (error) {
            Log::debug([&] {
                return std::string("JSON: unreadable text of ") + std::to_string(bytes.size()) +
                       " bytes: " + simdjson::error_message(error);
            });
            return false;
        }
        visit(context, root);
        return true;
    };
    if (bytes.size() > kSharedParserLimit || sharedBusy) {
        dom::parser own;
        return run(own);
    }
    sharedBusy = true;
    struct Release {
        bool& busy;
        ~Release() { busy = false; }
    } release{sharedBusy};
    return run(shared);
}

std::expected<JSON, JSONError> JSON::readText(std::string_view bytes, bool padded) {
    JSON out;
    struct Target {
        JSON* out;
        std::size_t size;
    } target{&out, bytes.size()};
    const bool parsed = JSONDocument::parse(bytes, padded, [](void* context, dom::element root) {
        auto* t = static_cast<Target*>(context);
        *t->out = convert(root, t->size);
    }, &target);
    if (!parsed) return std::unexpected(JSONError::invalidJSON);
    return out;
}

bool JSONDocument::hasPadding(const QByteArray& data) noexcept {
    // Only the free room after the data counts: the capacity also counts room
    // before it (left by removing from the front). A buffer shared with other
    // arrays is as good: none of them writes into it while it is shared.
    // data_ptr() only looks here; it needs a non-const object.
    const auto spare = const_cast<QByteArray&>(data).data_ptr().freeSpaceAtEnd();
    return spare >= static_cast<qsizetype>(simdjson::SIMDJSON_PADDING);
}

std::string JSONDocumentNode::stringValue() const {
    switch (e_.type()) {
    case dom::element_type::STRING: return std::string(e_.get_string().value_unsafe());
    case dom::element_type::INT64: return JSONNumber(e_.get_int64().value_unsafe()).stringValue();
    case dom::element_type::UINT64: return JSONNumber(e_.get_uint64().value_unsafe()).stringValue();
    case dom::element_type::DOUBLE: return JSONNumber(e_.get_double().value_unsafe()).stringValue();
    case dom::element_type::BOOL: return e_.get_bool().value_unsafe() ? "true" : "false";
    default: return {};
    }
}

JSON JSONDocumentNode::toJSON() const { return convert(e_, 0); }

JSON JSON::parse(std::string_view text) {
    auto result = readText(text, false);
    if (!result) return failure(result.error());
    return std::move(*result);
}

JSON JSON::parse(const std::string& text) {
    auto result = readText(text, text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING);
    if (!result) return failure(result.error());
    return std::move(*result);
}

JSON JSON::parse(const QByteArray& data) {
    // Only the free room after the data can serve as padding: the capacity
    // also counts room before it (left by removing from the front).
    // data_ptr() only looks here; it needs a non-const object.
    const auto spare = static_cast<std::size_t>(const_cast<QByteArray&>(data).data_ptr().freeSpaceAtEnd());
    auto result = readText(std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
                           data.isDetached() && spare >= simdjson::SIMDJSON_PADDING);
    if (!result) return failure(result.error());
    return std::move(*result);
}

JSON::JSON(const QByteArray& data) : JSON(parse(data)) {}

} // namespace velmora
