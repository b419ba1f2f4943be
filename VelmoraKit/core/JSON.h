#pragma once
// The dynamic JSON value of the system: every backend answer, persisted work
// item and extension message travels as a `JSON`.
//
// Reading never throws. A look-up that finds nothing gives a null value that
// carries a `JSONError`; later look-ups pass that first error on, so a caller
// writes the whole chain and tests once at the end:
//
//   JSON body = JSON::parse(bytes);              // invalid text: null + invalidJSON
//   std::string title = body["results", 0, "title"].stringValue();
//   if (!body["results"].exists()) ...           // error(): notExist, wrongType, ...
//
// Values are cheap to copy: containers and long strings are shared and copied
// on the first write (a copy never sees changes made to its source). In hot
// loops prefer the path form j["a", 0, "b"] over j["a"][0]["b"]: it walks
// without copying and copies only the result.
//
// Storage: one node is 16 bytes. Strings up to 13 bytes live inside the node.
// Numbers keep their kind: integers as signed or unsigned 64-bit, floating
// point as float or double; booleans are their own kind and never equal a
// number. Strings are always valid UTF-8 (invalid bytes become U+FFFD when a
// value is built).
//
// Dictionary order: members keep the order in which they were first added
// (the order of the text for parsed values); replacing a member keeps its
// place. Output follows that order unless `sortedKeys` is asked for.
// Look-up by key is a scan for small dictionaries and a hash index above 16.
//
// Accessor names: the optional readers are `boolean()`, `integer()`,
// `float32()` and `float64()` (the other widths keep their names: `int8()`,
// `uInt64()`, ...); the defaulting readers end in `Value` (`boolValue()`,
// `intValue()`, `doubleValue()`). Writers are `setX(...)`; giving nullopt to an
// optional writer makes the value null.
#include <atomic>
#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace velmora {

// Failures recorded in a `JSON`; the raw value is the error code.
enum class JSONError : int {
    unsupportedType = 999,
    indexOutOfBounds = 900,
    elementTooDeep = 902,
    wrongType = 901,
    notExist = 500,
    invalidJSON = 490,
};

int rawValue(JSONError error);
template <class E> std::optional<E> fromRaw(int raw);
template <> std::optional<JSONError> fromRaw<JSONError>(int raw);
// The same for every case: names the JSON component.
std::string_view errorDomain(JSONError error);
int errorCode(JSONError error);
std::string_view localizedDescription(JSONError error);
// {"NSLocalizedDescription": localizedDescription(error)}
std::map<std::string, std::string> errorUserInfo(JSONError error);

// A JSON number that remembers how it was made: a boolean, a signed or
// unsigned 64-bit integer, a float or a double. Unsigned values that fit a
// signed 64-bit integer are kept signed, so only values above INT64_MAX are
// `uint64`.
class JSONNumber {
public:
    enum class Kind : std::uint8_t { boolean, int64, uint64, float32, float64 };

    constexpr JSONNumber() noexcept : kind_(Kind::int64), i_(0) {}
    static constexpr JSONNumber boolean(bool b) noexcept {
        JSONNumber n;
        n.kind_ = Kind::boolean;
        n.i_ = b ? 1 : 0;
        return n;
    }
    template <std::integral T>
        requires(!std::is_same_v<T, bool>)
    constexpr JSONNumber(T v) noexcept : kind_(Kind::int64), i_(0) {
        if constexpr (std::is_signed_v<T>) {
            i_ = static_cast<std::int64_t>(v);
        } else if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(INT64_MAX)) {
            kind_ = Kind::uint64;
            u_ = static_cast<std::uint64_t>(v);
        } else {
            i_ = static_cast<std::int64_t>(v);
        }
    }
    constexpr JSONNumber(double v) noexcept : kind_(Kind::float64), d_(v) {}
    constexpr JSONNumber(float v) noexcept : kind_(Kind::float32), f_(v) {}

    Kind kind() const noexcept { return kind_; }
    bool isBoolean() const noexcept { return kind_ == Kind::boolean; }
    bool isInteger() const noexcept { return kind_ == Kind::int64 || kind_ == Kind::uint64; }
    bool isFinite() const noexcept;

    // Non-zero is true.
    bool boolValue() const noexcept;
    double doubleValue() const noexcept;
    float floatValue() const noexcept;
    // Integer readers: floating point is truncated toward zero (saturating at
    // the 64-bit bounds, NaN gives 0), then narrowed by wrapping.
    template <std::integral T> T value() const noexcept {
        if constexpr (std::is_same_v<T, bool>) {
            return boolValue();
        } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
            return static_cast<T>(toUInt64());
        } else {
            return static_cast<T>(toInt64());
        }
    }
    std::int64_t integerValue() const noexcept { return toInt64(); }

    // Integers in decimal; floating point in the shortest text that reads back
    // the same, with whole numbers below 1e21 written without a fraction or
    // exponent ("3", "100000000000000000000"); booleans as "1" or "0".
    std::string stringValue() const;

    // Orders by numeric value across kinds (1 == 1.0, a boolean as 0 or 1).
    // NaN is treated as below every other number and equal to itself.
    std::strong_ordering compare(const JSONNumber& other) const noexcept;

    // Same kind and the same stored bits-for-value.
    bool identical(const JSONNumber& other) const noexcept;

    std::int64_t rawInt() const noexcept { return i_; }
    std::uint64_t rawUInt() const noexcept { return u_; }
    double rawDouble() const noexcept { return d_; }
    float rawFloat() const noexcept { return f_; }

private:
    std::int64_t toInt64() const noexcept;
    std::uint64_t toUInt64() const noexcept;

    Kind kind_;
    union {
        std::int64_t i_;
        std::uint64_t u_;
        double d_;
        float f_;
    };
};

// One step of a path: a position in an array or a member of a dictionary.
class JSONKey {
public:
    struct Index { std::int64_t value; };
    struct Key { std::string value; };

    template <std::integral T>
        requires(!std::is_same_v<T, bool>)
    JSONKey(T position) : v_(Index{static_cast<std::int64_t>(position)}) {}
    JSONKey(std::string_view key) : v_(Key{std::string(key)}) {}
    JSONKey(const char* key) : v_(Key{std::string(key)}) {}
    JSONKey(std::string key) : v_(Key{std::move(key)}) {}

    const std::variant<Index, Key>& jsonKey() const noexcept { return v_; }
    bool isIndex() const noexcept { return v_.index() == 0; }
    std::int64_t index() const noexcept { return std::get<Index>(v_).value; }
    const std::string& key() const noexcept { return std::get<Key>(v_).value; }

private:
    std::variant<Index, Key> v_;
};
using JSONPath = std::vector<JSONKey>;

// Options of the text writer.
struct WritingOptions {
    bool prettyPrinted = false;
    bool sortedKeys = false;
    // Allow a number, string, boolean or null on its own at the top level.
    bool fragmentsAllowed = false;
    // Without it "/" is written as "\/".
    bool withoutEscapingSlashes = false;
};

// Keys of the options map of `JSON::rawString(const WritingOptionsMap&)`.
enum class writingOptionsKeys { jsonSerialization, castNilToNSNull, maxObjextDepth, encoding };
using WritingOptionsMap = std::map<writingOptionsKeys, QVariant>;

class JSON {
public:
    enum class Type : std::uint8_t { number = 0, string = 1, boolean = 2, array = 3, dictionary = 4, null = 5, unknown = 6 };
    using Array = std::vector<JSON>;
    using Dictionary = std::map<std::string, JSON, std::less<>>;

    // ---- construction -----------------------------------------------------
    JSON() noexcept { initNull(); }
    JSON(std::nullptr_t) noexcept { initNull(); }
    JSON(bool b) noexcept;
    template <std::integral T>
        requires(!std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    JSON(T v) noexcept : JSON(JSONNumber(v)) {}
    JSON(char c) : JSON(std::string_view(&c, 1)) {}
    JSON(double v) noexcept : JSON(JSONNumber(v)) {}
    JSON(float v) noexcept : JSON(JSONNumber(v)) {}
    JSON(JSONNumber n) noexcept; // a boolean number gives kind bool
    JSON(std::string_view text);
    JSON(const std::string& text) : JSON(std::string_view(text)) {}
    JSON(const char* text) : JSON(std::string_view(text)) {}
    JSON(const QString& text);
    template <class T>
        requires(!std::is_same_v<std::remove_cv_t<T>, char>)
    JSON(T*) = delete; // no silent pointer-to-bool
    JSON(const Array& elements);
    JSON(Array&& elements);
    JSON(const Dictionary& members);
    // A byte buffer is parsed as JSON text (as `parse`).
    explicit JSON(const QByteArray& data);
    // A dynamic value: classified by what it holds (bool, integer and floating
    // point types, QString, QByteArray (parsed), QVariantList, QStringList,
    // QVariantMap, QVariantHash, std::nullptr_t, an invalid QVariant (null),
    // a JSON). Anything else gives kind unknown with `unsupportedType`.
    explicit JSON(const QVariant& value);

    // An array literal; a dictionary literal whose later duplicate keys replace
    // earlier ones.
    static JSON makeArray(std::initializer_list<JSON> elements);
    static JSON makeDictionary(std::initializer_list<std::pair<std::string_view, JSON>> members);

    // Parses JSON text (any value may stand at the top level). Text that is not
    // valid JSON gives a null value carrying `invalidJSON`, so it can never be
    // mistaken for a valid "null".
    static JSON parse(std::string_view text);
    static JSON parse(const char* text) { return parse(std::string_view(text)); }
    // These two read in place when the buffer has spare capacity behind the
    // text, instead of copying it first.
    static JSON parse(const std::string& text);
    static JSON parse(const QByteArray& data);
    // The same parse, with the failure as the result.
    static std::expected<JSON, JSONError> fromData(std::string_view bytes) { return readText(bytes, false); }
    // Like JSON(QVariant), but nullopt instead of an unknown value.
    static std::optional<JSON> fromRawValue(const QVariant& value);
    // A new null value without an error.
    static JSON nullJSON() noexcept { return JSON(); }
    // A null value carrying `error`.
    static JSON failure(JSONError error) noexcept;

    JSON(const JSON& other) noexcept {
        __builtin_memcpy(static_cast<void*>(this), &other, sizeof(JSON));
        if (owns()) retainShared();
    }
    JSON(JSON&& other) noexcept {
        __builtin_memcpy(static_cast<void*>(this), &other, sizeof(JSON));
        other.initNull();
    }
    // `other` may live inside this value's own storage, so it is taken
    // before this value lets go of anything.
    JSON& operator=(const JSON& other) noexcept {
        if (this != &other) {
            alignas(8) unsigned char taken[sizeof(JSON)];
            __builtin_memcpy(taken, &other, sizeof(JSON));
            if (other.owns()) other.retainShared();
            release();
            __builtin_memcpy(static_cast<void*>(this), taken, sizeof(JSON));
        }
        return *this;
    }
    JSON& operator=(JSON&& other) noexcept {
        if (this != &other) {
            alignas(8) unsigned char taken[sizeof(JSON)];
            __builtin_memcpy(taken, &other, sizeof(JSON));
            other.initNull();
            release();
            __builtin_memcpy(static_cast<void*>(this), taken, sizeof(JSON));
        }
        return *this;
    }
    ~JSON() { release(); }

    // ---- kind, error, dynamic value ---------------------------------------
    Type type() const noexcept { return static_cast<Type>(type_); }
    std::optional<JSONError> error() const noexcept {
        if (err_ == 0) return std::nullopt;
        return storedError();
    }
    // True when no error is recorded (a null member that is present exists).
    bool exists() const noexcept { return err_ == 0; }
    bool isNull() const noexcept { return type() == Type::null; }

    // The stored value as a dynamic value: qint64/quint64/double/float for
    // numbers, bool, QString, QVariantList, QVariantMap, and std::nullptr_t for
    // null and unknown.
    QVariant object() const;
    QVariant rawValue() const { return object(); }
    // Classifies `value` as the constructor does and clears the error.
    void setObject(const QVariant& value);
    // Takes `value`'s content without its error; an unknown value becomes null.
    void setObject(const JSON& value);

    // ---- look-ups ----------------------------------------------------------
    // A failed step gives null with the error of the first failing step
    // (`wrongType`, `indexOutOfBounds` or `notExist`).
    JSON operator[](const JSONKey& key) const;
    template <std::integral T>
        requires(!std::is_same_v<T, bool>)
    JSON operator[](T index) const {
        if constexpr (std::is_unsigned_v<T>) {
            if (static_cast<std::uint64_t>(index) > static_cast<std::uint64_t>(INT64_MAX)) return element(-1);
        }
        return element(static_cast<std::int64_t>(index));
    }
    JSON operator[](std::string_view key) const { return member(key); }
    JSON operator[](const char* key) const { return member(key); }
    JSON operator[](const std::string& key) const { return member(key); }
    JSON operator[](const JSONPath& path) const;
    // j["a", 0, "b"]: walks without copying and copies only the result.
    template <class A, class B, class... R> JSON operator[](A&& a, B&& b, R&&... rest) const {
        const JSON* cur = this;
        std::uint8_t err = 0;
        walk(cur, err, a);
        walk(cur, err, b);
        (walk(cur, err, rest), ...);
        if (err) return failureFromSlot(err);
        return *cur;
    }

    // Writes through a path. Only the innermost member may be added; missing
    // intermediate members, positions out of range and values of the wrong
    // kind leave the value unchanged, and arrays never grow.
    //   j.set({"a", 0, "b"}, value);   j.set({"key"}, value);
    void set(const JSONPath& path, const JSON& value);
    // Read, change, write back.
    template <class F> void modify(const JSONPath& path, F&& change) {
        JSON v = (*this)[path];
        std::forward<F>(change)(v);
        set(path, v);
    }

    // ---- typed accessors -----------------------------------------------------
    std::optional<Array> array() const;
    Array arrayValue() const;
    std::optional<QVariantList> arrayObject() const;
    void setArrayObject(const std::optional<QVariantList>& value);

    std::optional<Dictionary> dictionary() const;
    Dictionary dictionaryValue() const;
    std::optional<QVariantMap> dictionaryObject() const;
    void setDictionaryObject(const std::optional<QVariantMap>& value);

    std::optional<bool> boolean() const;
    // Numbers by their truth; texts "true", "y", "t", "yes", "1" in any case.
    bool boolValue() const;
    void setBoolean(std::optional<bool> value);
    void setBoolValue(bool value) { setBoolean(value); }

    std::optional<std::string> string() const;
    // Numbers as JSONNumber::stringValue, booleans as "true"/"false".
    std::string stringValue() const;
    void setString(const std::optional<std::string>& value);
    void setStringValue(const std::string& value) { setString(value); }
    // The stored text without a copy; empty unless the kind is string. Valid
    // while this value lives and is not changed.
    std::string_view stringView() const noexcept {
        if (type_ != static_cast<std::uint8_t>(Type::string)) return {};
        if (tag_ == kHeap) {
            const StrBlock* b = ptr<StrBlock>();
            return {b->data(), b->size};
        }
        return {buf_, tag_};
    }

    // Kind number, or a boolean as the integer 1 or 0.
    std::optional<JSONNumber> number() const;
    // Also parses a text ("42", "-1.5e3"; leading and trailing blanks allowed,
    // anything else gives 0); other kinds give 0.0.
    JSONNumber numberValue() const;
    void setNumber(std::optional<JSONNumber> value);
    void setNumberValue(JSONNumber value) { setNumber(value); }

    std::optional<std::nullptr_t> null() const;
    // Any write makes the value null.
    void setNull() { *this = JSON(); }

    // Kind string: the URL of the text, percent-encoded unless it already holds
    // a percent escape.
    std::optional<QUrl> url() const;
    void setUrl(const std::optional<QUrl>& value);

#define VELMORA_JSON_NUMERIC(optName, valueName, setOpt, setVal, T)                     \
    std::optional<T> optName() const { return optionalNumber<T>(); }                    \
    T valueName() const { return numberValue().value<T>(); }                            \
    void setOpt(std::optional<T> v) { setNumber(v ? std::optional<JSONNumber>(JSONNumber(*v)) : std::nullopt); } \
    void setVal(T v) { setNumber(JSONNumber(v)); }
    VELMORA_JSON_NUMERIC(integer, intValue, setInteger, setIntValue, std::int64_t)
    VELMORA_JSON_NUMERIC(uInt, uIntValue, setUInt, setUIntValue, std::uint64_t)
    VELMORA_JSON_NUMERIC(int8, int8Value, setInt8, setInt8Value, std::int8_t)
    VELMORA_JSON_NUMERIC(uInt8, uInt8Value, setUInt8, setUInt8Value, std::uint8_t)
    VELMORA_JSON_NUMERIC(int16, int16Value, setInt16, setInt16Value, std::int16_t)
    VELMORA_JSON_NUMERIC(uInt16, uInt16Value, setUInt16, setUInt16Value, std::uint16_t)
    VELMORA_JSON_NUMERIC(int32, int32Value, setInt32, setInt32Value, std::int32_t)
    VELMORA_JSON_NUMERIC(uInt32, uInt32Value, setUInt32, setUInt32Value, std::uint32_t)
    VELMORA_JSON_NUMERIC(int64, int64Value, setInt64, setInt64Value, std::int64_t)
    VELMORA_JSON_NUMERIC(uInt64, uInt64Value, setUInt64, setUInt64Value, std::uint64_t)
#undef VELMORA_JSON_NUMERIC
    std::optional<double> float64() const;
    double doubleValue() const { return numberValue().doubleValue(); }
    void setFloat64(std::optional<double> v) { setNumber(v ? std::optional<JSONNumber>(JSONNumber(*v)) : std::nullopt); }
    void setDoubleValue(double v) { setNumber(JSONNumber(v)); }
    std::optional<float> float32() const;
    float floatValue() const { return numberValue().floatValue(); }
    void setFloat32(std::optional<float> v) { setNumber(v ? std::optional<JSONNumber>(JSONNumber(*v)) : std::nullopt); }
    void setFloatValue(float v) { setNumber(JSONNumber(v)); }

    // ---- text output -------------------------------------------------------
    // Arrays and dictionaries only, unless `fragmentsAllowed`; otherwise, or
    // for a value that has no JSON text (NaN, infinity), `invalidJSON`.
    std::expected<QByteArray, JSONError> rawData(WritingOptions options = {}) const;
    // Arrays and dictionaries as JSON text; a string as its bare text; a
    // number, boolean or null as its literal; nullopt for an unknown value or
    // a container that cannot be written.
    std::optional<std::string> rawString(WritingOptions options = {.prettyPrinted = true}) const;
    // The options-map form; `castNilToNSNull` true selects the compact writer
    // with its depth limit `maxObjextDepth` (10 unless given).
    std::optional<std::string> rawString(const WritingOptionsMap& options) const;
    // Pretty-printed text, or "unknown".
    std::string description() const;
    std::string debugDescription() const { return description(); }
    static std::string stringify(const JSON& value);

    // ---- merging -------------------------------------------------------------
    // Dictionaries merge member by member at every depth, arrays concatenate,
    // anything else is replaced. Only a kind mismatch at the top fails.
    std::expected<void, JSONError> merge(const JSON& other);
    std::expected<JSON, JSONError> merged(const JSON& other) const;

    // ---- comparison ----------------------------------------------------------
    // Equal kinds only: numbers by value (1 == 1.0, but never a boolean),
    // strings when canonically equivalent, containers element by element,
    // null == null; an unknown value equals nothing. Only numbers and strings
    // are ordered.
    friend bool operator==(const JSON& a, const JSON& b);
    friend bool operator<(const JSON& a, const JSON& b);
    friend bool operator>(const JSON& a, const JSON& b) { return b < a; }
    friend bool operator<=(const JSON& a, const JSON& b);
    friend bool operator>=(const JSON& a, const JSON& b) { return b <= a; }

    // ---- collection view ---------------------------------------------------
    // Arrays give ("0", first), ("1", second), ...; dictionaries (key, value)
    // in their order; every other kind is empty.
    struct Index {
        enum class Kind : std::uint8_t { array, dictionary, null };
        Kind kind = Kind::null;
        std::int64_t position = 0;
        friend bool operator==(const Index&, const Index&) = default;
        friend bool operator<(const Index& a, const Index& b) {
            return a.kind == b.kind && a.kind != Kind::null && a.position < b.position;
        }
    };
    Index startIndex() const noexcept;
    Index endIndex() const noexcept;
    Index index(Index after) const noexcept;
    std::pair<std::string, JSON> operator[](Index position) const;
    std::size_t count() const noexcept;
    bool isEmpty() const noexcept { return count() == 0; }

    class const_iterator {
    public:
        using value_type = std::pair<std::string, JSON>;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        value_type operator*() const { return (*owner_)[pos_]; }
        const_iterator& operator++() { pos_ = owner_->index(pos_); return *this; }
        const_iterator operator++(int) { auto t = *this; ++*this; return t; }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.pos_ == b.pos_; }

    private:
        friend class JSON;
        const_iterator(const JSON* owner, Index pos) : owner_(owner), pos_(pos) {}
        const JSON* owner_ = nullptr;
        Index pos_;
    };
    const_iterator begin() const { return const_iterator(this, startIndex()); }
    const_iterator end() const { return const_iterator(this, endIndex()); }

    // Elements and members without copies (empty for other kinds). Valid while
    // this value lives and is not changed.
    const JSON* elementsData() const noexcept;
    std::size_t elementCount() const noexcept;
    std::size_t memberCount() const noexcept;
    std::string_view memberKey(std::size_t i) const noexcept;
    const JSON& memberValue(std::size_t i) const noexcept;
    template <class F> void forEachMember(F&& visit) const {
        const std::size_t n = memberCount();
        for (std::size_t i = 0; i < n; ++i) visit(memberKey(i), memberValue(i));
    }

private:
    // Every shared block starts with its reference count.
    struct StrBlock {
        std::atomic<std::uint32_t> refs{1};
        std::uint32_t home = 0; // see JSONRegion
        std::size_t size = 0;
        char* data() noexcept { return reinterpret_cast<char*>(this + 1); }
        const char* data() const noexcept { return reinterpret_cast<const char*>(this + 1); }
    };
    struct ArrBlock;
    struct DictBlock;
    struct Member;
    friend struct JSONTree;
    friend class JSONWriter;
    friend class JSONReader;
    friend class JSONValueNode;
    static constexpr std::uint8_t kHeap = 0xFF;
    static constexpr std::size_t kInline = 13;

    JSONError storedError() const noexcept;
    void initNull() noexcept {
        // One 16-byte store: later whole-node copies then read it back without
        // stalling on a mix of narrow stores.
        static constexpr std::uint8_t kNull[16] = {static_cast<std::uint8_t>(Type::null)};
        __builtin_memcpy(static_cast<void*>(this), kNull, sizeof kNull);
    }
    // True when the node holds a shared block.
    bool owns() const noexcept {
        return type_ == static_cast<std::uint8_t>(Type::array) || type_ == static_cast<std::uint8_t>(Type::dictionary) ||
               (type_ == static_cast<std::uint8_t>(Type::string) && tag_ == kHeap);
    }
    void release() noexcept {
        if (owns()) releaseShared();
    }
    void releaseShared() noexcept;
    void retainShared() const noexcept {
        // The count is the first member of every block.
        ptr<std::atomic<std::uint32_t>>()->fetch_add(1, std::memory_order_relaxed);
    }
    template <class P> P* ptr() const noexcept {
        P* p;
        __builtin_memcpy(&p, buf_ + 5, sizeof p);
        return p;
    }
    template <class P> void setPtr(P* p) noexcept { __builtin_memcpy(buf_ + 5, &p, sizeof p); }
    JSONNumber num() const noexcept;
    void setNum(JSONNumber n) noexcept;
    void setText(std::string_view validUtf8);
    ArrBlock& mutArray();
    // Unshared, with room for `extra` more members.
    DictBlock& mutDict(std::size_t extra = 0);
    const JSON* findMember(std::string_view key) const noexcept;

    JSON element(std::int64_t i) const;
    JSON member(std::string_view key) const;
    void setElement(std::int64_t i, const JSON& w);
    void setMember(std::string_view key, const JSON& w);
    void setPath(const JSONKey* first, const JSONKey* last, const JSON& w);
    JSON stored() const; // as kept inside a container: no error, unknown as null
    // `padded`: readable spare bytes follow the text.
    static std::expected<JSON, JSONError> readText(std::string_view bytes, bool padded);
    // One step of a path walk; on failure `err` keeps the first error.
    const JSON* stepKey(std::string_view key, std::uint8_t& err) const noexcept;
    const JSON* stepIndex(std::int64_t index, std::uint8_t& err) const noexcept;
    static JSON failureFromSlot(std::uint8_t slot) noexcept;
    template <class K> static void walk(const JSON*& cur, std::uint8_t& err, const K& k) {
        if (err) return;
        if constexpr (std::is_same_v<std::remove_cvref_t<K>, JSONKey>) {
            cur = k.isIndex() ? cur->stepIndex(k.index(), err) : cur->stepKey(k.key(), err);
        } else if constexpr (std::is_integral_v<std::remove_cvref_t<K>>) {
            if constexpr (std::is_unsigned_v<std::remove_cvref_t<K>>) {
                if (static_cast<std::uint64_t>(k) > static_cast<std::uint64_t>(INT64_MAX)) {
                    cur = cur->stepIndex(-1, err);
                    return;
                }
            }
            cur = cur->stepIndex(static_cast<std::int64_t>(k), err);
        } else {
            cur = cur->stepKey(std::string_view(k), err);
        }
    }
    template <class T> std::optional<T> optionalNumber() const {
        auto n = number();
        if (!n) return std::nullopt;
        return n->template value<T>();
    }

    alignas(8) std::uint8_t type_;
    std::uint8_t tag_; // number kind; string: inline length or kHeap
    std::uint8_t err_; // 0 or 1 + index of the error
    char buf_[13];     // inline text, or the payload at offset 8
};

static_assert(sizeof(JSON) == 16);

int rawValue(JSON::Type type);
template <> std::optional<JSON::Type> fromRaw<JSON::Type>(int raw);

} // namespace velmora

Q_DECLARE_METATYPE(velmora::JSON)
Q_DECLARE_METATYPE(velmora::WritingOptions)
