#include "VelmoraKit/core/JSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <simdjson.h>

#include "VelmoraKit/core/JSONStorage.h"

namespace velmora {

// ---- JSONError ---------------------------------------------------------------

namespace {
constexpr JSONError kErrors[] = {JSONError::unsupportedType, JSONError::indexOutOfBounds, JSONError::elementTooDeep,
                                 JSONError::wrongType, JSONError::notExist, JSONError::invalidJSON};

std::uint8_t errorSlot(JSONError e) noexcept {
    for (std::uint8_t i = 0; i < std::size(kErrors); ++i) {
        if (kErrors[i] == e) return static_cast<std::uint8_t>(i + 1);
    }
    return 0;
}
} // namespace

int rawValue(JSONError error) { return static_cast<int>(error); }

template <> std::optional<JSONError> fromRaw<JSONError>(int raw) {
    for (JSONError e : kErrors) {
        if (static_cast<int>(e) == raw) return e;
    }
    return std::nullopt;
}

std::string_view errorDomain(JSONError) { return "com.velmora.VelmoraKit.JSON"; }
int errorCode(JSONError error) { return rawValue(error); }

std::string_view localizedDescription(JSONError error) {
    switch (error) {
    case JSONError::unsupportedType: return "It is an unsupported type.";
    case JSONError::indexOutOfBounds: return "Array Index is out of bounds.";
    case JSONError::elementTooDeep:
        return "Element too deep. Increase maxObjectDepth and make sure there is no reference loop.";
    case JSONError::wrongType: return "Couldn't merge, because the JSONs differ in type on top level.";
    case JSONError::notExist: return "Dictionary key does not exist.";
    case JSONError::invalidJSON: return "JSON is invalid.";
    }
    return {};
}

std::map<std::string, std::string> errorUserInfo(JSONError error) {
    return {{"NSLocalizedDescription", std::string(localizedDescription(error))}};
}

int rawValue(JSON::Type type) { return static_cast<int>(type); }

template <> std::optional<JSON::Type> fromRaw<JSON::Type>(int raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<JSON::Type>(raw);
}

// ---- JSONNumber --------------------------------------------------------------

bool JSONNumber::isFinite() const noexcept {
    switch (kind_) {
    case Kind::float64: return std::isfinite(d_);
    case Kind::float32: return std::isfinite(f_);
    default: return true;
    }
}

bool JSONNumber::boolValue() const noexcept {
    switch (kind_) {
    case Kind::float64: return d_ != 0.0;
    case Kind::float32: return f_ != 0.0f;
    default: return i_ != 0;
    }
}

double JSONNumber::doubleValue() const noexcept {
    switch (kind_) {
    case Kind::float64: return d_;
    case Kind::float32: return f_;
    case Kind::uint64: return static_cast<double>(u_);
    default: return static_cast<double>(i_);
    }
}

float JSONNumber::floatValue() const noexcept {
    return kind_ == Kind::float32 ? f_ : static_cast<float>(doubleValue());
}

namespace {
std::int64_t truncateToInt64(double d) noexcept {
    if (std::isnan(d)) return 0;
    if (d >= 9223372036854775808.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}
} // namespace

std::int64_t JSONNumber::toInt64() const noexcept {
    switch (kind_) {
    case Kind::float64: return truncateToInt64(d_);
    case Kind::float32: return truncateToInt64(f_);
    default: return i_; // a uint64 above INT64_MAX wraps
    }
}

std::uint64_t JSONNumber::toUInt64() const noexcept {
    double d;
    switch (kind_) {
    case Kind::float64: d = d_; break;
    case Kind::float32: d = f_; break;
    default: return u_;
    }
    if (d >= 9223372036854775808.0) {
        return d >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(d);
    }
    return static_cast<std::uint64_t>(truncateToInt64(d));
}

namespace {
// Appends the text of a finite or non-finite double, see JSONNumber::stringValue.
template <class F> void appendFloating(std::string& out, F v) {
    char buf[64];
    if (!std::isfinite(v)) {
        out += std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf");
        return;
    }
    if (v == std::trunc(v) && std::fabs(v) < F(1e21)) {
        // Whole numbers: no ".0" and no exponent, so ids stay readable.
        if (std::fabs(v) < F(9.2e18)) {
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(v));
            out.append(buf, r.ptr);
        } else {
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 0);
            out.append(buf, r.ptr);
        }
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}
} // namespace

void appendNumberText(std::string& out, const JSONNumber& n) {
    char buf[32];
    switch (n.kind()) {
    case JSONNumber::Kind::float64: appendFloating(out, n.rawDouble()); return;
    case JSONNumber::Kind::float32: appendFloating(out, n.rawFloat()); return;
    case JSONNumber::Kind::uint64: {
        auto r = std::to_chars(buf, buf + sizeof buf, n.rawUInt());
        out.append(buf, r.ptr);
        return;
    }
    default: {
        auto r = std::to_chars(buf, buf + sizeof buf, n.rawInt());
        out.append(buf, r.ptr);
        return;
    }
    }
}

std::string JSONNumber::stringValue() const {
    std::string s;
    appendNumberText(s, *this);
    return s;
}

std::strong_ordering JSONNumber::compare(const JSONNumber& o) const noexcept {
    const bool aInt = kind_ != Kind::float64 && kind_ != Kind::float32;
    const bool bInt = o.kind_ != Kind::float64 && o.kind_ != Kind::float32;
    if (aInt && bInt) {
        const bool aBig = kind_ == Kind::uint64, bBig = o.kind_ == Kind::uint64;
        if (aBig || bBig) {
            if (aBig && bBig) return u_ <=> o.u_;
            return aBig ? std::strong_ordering::greater : std::strong_ordering::less;
        }
        return i_ <=> o.i_;
    }
    // Integers against floating point are compared exactly, never by rounding
    // the integer to a double.
    auto isFloat = [](const JSONNumber& n) { return n.kind_ == Kind::float64 || n.kind_ == Kind::float32; };
    auto wide = [](const JSONNumber& n) -> __int128 {
        return n.kind_ == Kind::uint64 ? static_cast<__int128>(n.u_) : static_cast<__int128>(n.i_);
    };
    auto intVersusDouble = [](__int128 i, double d) -> std::strong_ordering {
        if (std::isnan(d)) return std::strong_ordering::greater; // NaN sorts first
        if (d >= 1e30) return std::strong_ordering::less;
        if (d <= -1e30) return std::strong_ordering::greater;
        const double whole = std::trunc(d);
        const auto t = static_cast<__int128>(whole);
        if (i != t) return i < t ? std::strong_ordering::less : std::strong_ordering::greater;
        if (d > whole) return std::strong_ordering::less;
        if (d < whole) return std::strong_ordering::greater;
        return std::strong_ordering::equal;
    };
    const double a = doubleValue(), b = o.doubleValue();
    if (!isFloat(*this)) return intVersusDouble(wide(*this), b);
    if (!isFloat(o)) return 0 <=> intVersusDouble(wide(o), a);
    const bool an = std::isnan(a), bn = std::isnan(b);
    if (an || bn) {
        if (an && bn) return std::strong_ordering::equal;
        return an ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

bool JSONNumber::identical(const JSONNumber& o) const noexcept {
    if (kind_ != o.kind_) return false;
    switch (kind_) {
    case Kind::float64: return std::memcmp(&d_, &o.d_, sizeof d_) == 0;
    case Kind::float32: return std::memcmp(&f_, &o.f_, sizeof f_) == 0;
    default: return i_ == o.i_;
    }
}

// ---- node basics -------------------------------------------------------------

namespace {
// True when the caller held the last reference. A count of one is the
// caller's own, and only a holder can add to it, so it needs no write.
bool dropReference(std::atomic<std::uint32_t>& refs) noexcept {
    return refs.load(std::memory_order_acquire) == 1 || refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}
} // namespace

void JSON::releaseShared() noexcept {
    switch (type()) {
    case Type::string: {
        StrBlock* b = ptr<StrBlock>();
        if (dropReference(b->refs)) {
            const std::uint32_t home = b->home;
            b->~StrBlock();
            JSONRegion::freeBlock(b, home);
        }
        break;
    }
    case Type::array: {
        ArrBlock* b = ptr<ArrBlock>();
        if (dropReference(b->refs)) JSONTree::ArrBlocks::destroy(b);
        break;
    }
    case Type::dictionary: {
        DictBlock* b = ptr<DictBlock>();
        if (dropReference(b->refs)) JSONTree::DictBlocks::destroy(b);
        break;
    }
    default: break;
    }
}

JSONNumber JSON::num() const noexcept {
    if (type() == Type::boolean) return JSONNumber::boolean(buf_[5] != 0);
    switch (static_cast<JSONNumber::Kind>(tag_)) {
    case JSONNumber::Kind::float64: {
        double d;
        std::memcpy(&d, buf_ + 5, sizeof d);
        return JSONNumber(d);
    }
    case JSONNumber::Kind::float32: {
        float f;
        std::memcpy(&f, buf_ + 5, sizeof f);
        return JSONNumber(f);
    }
    case JSONNumber::Kind::uint64: {
        std::uint64_t u;
        std::memcpy(&u, buf_ + 5, sizeof u);
        return JSONNumber(u);
    }
    default: {
        std::int64_t i;
        std::memcpy(&i, buf_ + 5, sizeof i);
        return JSONNumber(i);
    }
    }
}

void JSON::setNum(JSONNumber n) noexcept {
    release();
    initNull();
    if (n.isBoolean()) {
        type_ = static_cast<std::uint8_t>(Type::boolean);
        buf_[5] = n.rawInt() != 0 ? 1 : 0;
        return;
    }
    type_ = static_cast<std::uint8_t>(Type::number);
    tag_ = static_cast<std::uint8_t>(n.kind());
    switch (n.kind()) {
    case JSONNumber::Kind::float64: {
        double d = n.rawDouble();
        std::memcpy(buf_ + 5, &d, sizeof d);
        break;
    }
    case JSONNumber::Kind::float32: {
        float f = n.rawFloat();
        std::memcpy(buf_ + 5, &f, sizeof f);
        break;
    }
    default: {
        std::int64_t i = n.rawInt();
        std::memcpy(buf_ + 5, &i, sizeof i);
        break;
    }
    }
}

void JSON::setText(std::string_view text) {
    release();
    initNull();
    type_ = static_cast<std::uint8_t>(Type::string);
    if (text.size() <= kInline) {
        tag_ = static_cast<std::uint8_t>(text.size());
        if (!text.empty()) std::memcpy(buf_, text.data(), text.size());
    } else {
        tag_ = kHeap;
        setPtr(JSONTree::makeStrBlock(text));
    }
}

JSON::JSON(bool b) noexcept {
    initNull();
    type_ = static_cast<std::uint8_t>(Type::boolean);
    buf_[5] = b ? 1 : 0;
}

JSON::JSON(JSONNumber n) noexcept {
    initNull();
    setNum(n);
}

JSON::JSON(std::string_view text) {
    initNull();
    if (simdjson::validate_utf8(text.data(), text.size())) {
        setText(text);
    } else {
        // Keep every string valid UTF-8 so that the text output stays valid JSON.
        const QByteArray fixed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
        setText(std::string_view(fixed.constData(), static_cast<std::size_t>(fixed.size())));
    }
}

JSON::JSON(const QString& text) {
    initNull();
    const QByteArray utf8 = text.toUtf8();
    setText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

JSON JSON::stored() const {
    if (type() == Type::unknown) return JSON();
    JSON copy(*this);
    copy.err_ = 0;
    return copy;
}

JSON::JSON(const Array& elements) {
    initNull();
    auto* b = JSONTree::ArrBlocks::create(elements.size());
    for (const JSON& e : elements) b->items.push_back(e.stored());
    type_ = static_cast<std::uint8_t>(Type::array);
    setPtr(b);
}

JSON::JSON(Array&& elements) {
    initNull();
    auto* b = JSONTree::ArrBlocks::create(elements.size());
    for (JSON& e : elements) {
        if (e.type() == Type::unknown) e = JSON();
        e.err_ = 0;
        b->items.push_back(std::move(e));
    }
    type_ = static_cast<std::uint8_t>(Type::array);
    setPtr(b);
}

JSON::JSON(const Dictionary& members) {
    initNull();
    auto* b = JSONTree::DictBlocks::create(members.size());
    for (const auto& [k, v] : members) b->append(JSON(std::string_view(k)), v.stored());
    type_ = static_cast<std::uint8_t>(Type::dictionary);
    setPtr(b);
}

JSON JSON::makeArray(std::initializer_list<JSON> elements) { return JSON(Array(elements)); }

JSON JSON::makeDictionary(std::initializer_list<std::pair<std::string_view, JSON>> members) {
    JSON j;
    auto* b = JSONTree::DictBlocks::create(members.size());
    for (const auto& [k, v] : members) b->put(k, v.stored());
    j.type_ = static_cast<std::uint8_t>(Type::dictionary);
    j.setPtr(b);
    return j;
}

JSON JSON::failure(JSONError error) noexcept {
    JSON j;
    j.err_ = errorSlot(error);
    return j;
}

JSONError JSON::storedError() const noexcept { return kErrors[err_ - 1]; }

JSON::ArrBlock& JSON::mutArray() {
    ArrBlock* b = ptr<ArrBlock>();
    if (b->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = JSONTree::ArrBlocks::clone(*b, b->items.size());
        release();
        setPtr(copy);
        b = copy;
    }
    return *b;
}

JSON::DictBlock& JSON::mutDict(std::size_t extra) {
    DictBlock* b = ptr<DictBlock>();
    const std::size_t need = b->members.size() + extra;
    const std::size_t capacity = need <= b->members.capacity() ? b->members.capacity() : std::max(need, 2 * need);
    if (b->refs.load(std::memory_order_acquire) != 1) {
        auto* copy = JSONTree::DictBlocks::clone(*b, capacity);
        copy->index = b->index;
        release();
        setPtr(copy);
        b = copy;
    } else if (capacity != b->members.capacity()) {
        auto* bigger = JSONTree::DictBlocks::grow(b, capacity);
        bigger->index = std::move(b->index);
        JSONTree::DictBlocks::destroy(b);
        setPtr(bigger);
        b = bigger;
    }
    return *b;
}

// ---- dynamic values ------------------------------------------------------------

namespace {
bool isJSONMetaType(const QVariant& v) { return v.metaType() == QMetaType::fromType<JSON>(); }
} // namespace

JSON::JSON(const QVariant& value) {
    initNull();
    setObject(value);
}

void JSON::setObject(const QVariant& v) {
    if (isJSONMetaType(v)) {
        setObject(v.value<JSON>());
        return;
    }
    err_ = 0;
    const int id = v.metaType().id();
    switch (id) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        *this = JSON();
        return;
    case QMetaType::Bool: *this = JSON(v.toBool()); return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        *this = JSON(JSONNumber(v.toLongLong()));
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
        *this = JSON(JSONNumber(v.toULongLong()));
        return;
    case QMetaType::Double: *this = JSON(v.toDouble()); return;
    case QMetaType::Float: *this = JSON(v.toFloat()); return;
    case QMetaType::QString: *this = JSON(v.toString()); return;
    case QMetaType::QByteArray: *this = JSON::parse(v.toByteArray()); return;
    case QMetaType::QStringList: {
        Array items;
        for (const QString& s : v.toStringList()) items.emplace_back(s);
        *this = JSON(std::move(items));
        return;
    }
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        JSON out;
        auto* b = JSONTree::ArrBlocks::create(static_cast<std::size_t>(list.size()));
        // Elements keep their own classification, unknown ones included.
        for (const QVariant& e : list) {
            JSON el(e);
            if (el.type() != Type::unknown) el.err_ = 0;
            b->items.push_back(std::move(el));
        }
        out.type_ = static_cast<std::uint8_t>(Type::array);
        out.setPtr(b);
        *this = std::move(out);
        return;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        JSON out = JSONTree::dictionaryOf(JSONTree::DictBlocks::create(0));
        auto add = [&](const QString& k, const QVariant& e) {
            JSON el(e);
            if (el.type() != Type::unknown) el.err_ = 0;
            const QByteArray key = k.toUtf8();
            out.mutDict(1).put(std::string_view(key.constData(), static_cast<std::size_t>(key.size())), std::move(el));
        };
        if (id == QMetaType::QVariantMap) {
            const QVariantMap map = v.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) add(it.key(), it.value());
        } else {
            const QVariantHash hash = v.toHash();
            for (auto it = hash.cbegin(); it != hash.cend(); ++it) add(it.key(), it.value());
        }
        *this = std::move(out);
        return;
    }
    default:
        release();
        initNull();
        type_ = static_cast<std::uint8_t>(Type::unknown);
        err_ = errorSlot(JSONError::unsupportedType);
        return;
    }
}

void JSON::setObject(const JSON& value) {
    if (value.type() == Type::unknown) {
        *this = JSON();
        return;
    }
    *this = value;
    err_ = 0;
}

std::optional<JSON> JSON::fromRawValue(const QVariant& value) {
    JSON j(value);
    if (j.type() == Type::unknown) return std::nullopt;
    return j;
}

QVariant JSON::object() const {
    switch (type()) {
    case Type::number: {
        const JSONNumber n = num();
        switch (n.kind()) {
        case JSONNumber::Kind::float64: return QVariant(n.rawDouble());
        case JSONNumber::Kind::float32: return QVariant(n.rawFloat());
        case JSONNumber::Kind::uint64: return QVariant(static_cast<qulonglong>(n.rawUInt()));
        default: return QVariant(static_cast<qlonglong>(n.rawInt()));
        }
    }
    case Type::string: {
        const std::string_view s = stringView();
        return QVariant(QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())));
    }
    case Type::boolean: return QVariant(buf_[5] != 0);
    case Type::array: return QVariant(*arrayObject());
    case Type::dictionary: return QVariant(*dictionaryObject());
    default: return QVariant::fromValue(nullptr);
    }
}

// ---- look-ups ----------------------------------------------------------------

namespace {
JSON failureOf(const JSON& v) {
    if (auto e = v.error()) return JSON::failure(*e);
    return JSON::failure(JSONError::wrongType);
}
} // namespace

JSON JSON::element(std::int64_t i) const {
    if (type() != Type::array) return failureOf(*this);
    const auto& items = ptr<ArrBlock>()->items;
    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) return failure(JSONError::indexOutOfBounds);
    return items[static_cast<std::size_t>(i)];
}

const JSON* JSON::findMember(std::string_view key) const noexcept {
    const DictBlock* b = ptr<DictBlock>();
    const std::ptrdiff_t i = b->find(key);
    return i < 0 ? nullptr : &b->members[static_cast<std::size_t>(i)].value;
}

JSON JSON::member(std::string_view key) const {
    if (type() != Type::dictionary) return failureOf(*this);
    if (const JSON* m = findMember(key)) return *m;
    return failure(JSONError::notExist);
}

const JSON* JSON::stepKey(std::string_view key, std::uint8_t& err) const noexcept {
    if (type() != Type::dictionary) {
        err = err_ ? err_ : errorSlot(JSONError::wrongType);
        return this;
    }
    const JSON* m = findMember(key);
    if (!m) {
        err = errorSlot(JSONError::notExist);
        return this;
    }
    return m;
}

const JSON* JSON::stepIndex(std::int64_t i, std::uint8_t& err) const noexcept {
    if (type() != Type::array) {
        err = err_ ? err_ : errorSlot(JSONError::wrongType);
        return this;
    }
    const auto& items = ptr<ArrBlock>()->items;
    if (i < 0 || static_cast<std::uint64_t>(i) >= items.size()) {
        err = errorSlot(JSONError::indexOutOfBounds);
        return this;
    }
    return &items[static_cast<std::size_t>(i)];
}

JSON JSON::failureFromSlot(std::uint8_t slot) noexcept {
    JSON j;
    j.err_ = slot;
    return j;
}

JSON JSON::operator[](const JSONKey& key) const {
    return key.isIndex() ? element(key.index()) : member(key.key());
}

JSON JSON::operator[](const JSONPath& path) const {
    const JSON* cur = this;
    std::uint8_t err = 0;
    for (const JSONKey& k : path) {
        walk(cur, err, k);
        if (err) return failureFromSlot(err);
    }
    return *cur;
}

void JSON::setElement(std::int64_t i, const JSON& w) {
    if (type() != Type::array || !w.exists()) return;
    if (i < 0 || static_cast<std::uint64_t>(i) >= ptr<ArrBlock>()->items.size()) return;
    mutArray().items[static_cast<std::size_t>(i)] = w.stored();
}

void JSON::setMember(std::string_view key, const JSON& w) {
    if (type() != Type::dictionary || !w.exists()) return;
    mutDict(1).put(key, w.stored());
}

void JSON::setPath(const JSONKey* first, const JSONKey* last, const JSON& w) {
    if (first == last) return;
    if (last - first == 1) {
        JSON r = (*this)[*first];
        r.setObject(w);
        if (first->isIndex()) {
            setElement(first->index(), r);
        } else {
            setMember(first->key(), r);
        }
        return;
    }
    // Change the intermediate member in place; when the step cannot be read
    // the write would be dropped, so nothing happens.
    JSON* slot = nullptr;
    if (first->isIndex()) {
        if (type() != Type::array) return;
        const std::int64_t i = first->index();
        if (i < 0 || static_cast<std::uint64_t>(i) >= ptr<ArrBlock>()->items.size()) return;
        slot = &mutArray().items[static_cast<std::size_t>(i)];
    } else {
        if (type() != Type::dictionary) return;
        const std::ptrdiff_t i = ptr<DictBlock>()->find(first->key());
        if (i < 0) return;
        slot = &mutDict().members[static_cast<std::size_t>(i)].value;
    }
    slot->setPath(first + 1, last, w);
}

void JSON::set(const JSONPath& path, const JSON& value) {
    const JSON w = value; // the value may live inside this one
    setPath(path.data(), path.data() + path.size(), w);
}

// ---- typed accessors -----------------------------------------------------------

std::optional<JSON::Array> JSON::array() const {
    if (type() != Type::array) return std::nullopt;
    return arrayValue();
}

JSON::Array JSON::arrayValue() const {
    if (type() != Type::array) return {};
    const auto& items = ptr<ArrBlock>()->items;
    return Array(items.begin(), items.end());
}

std::optional<QVariantList> JSON::arrayObject() const {
    if (type() != Type::array) return std::nullopt;
    QVariantList out;
    const auto& items = ptr<ArrBlock>()->items;
    out.reserve(static_cast<qsizetype>(items.size()));
    for (const JSON& e : items) out.push_back(e.object());
    return out;
}

void JSON::setArrayObject(const std::optional<QVariantList>& value) {
    if (!value) {
        *this = JSON();
        return;
    }
    setObject(QVariant(*value));
}

std::optional<JSON::Dictionary> JSON::dictionary() const {
    if (type() != Type::dictionary) return std::nullopt;
    return dictionaryValue();
}

JSON::Dictionary JSON::dictionaryValue() const {
    Dictionary out;
    if (type() != Type::dictionary) return out;
    for (const Member& m : ptr<DictBlock>()->members) out.emplace(std::string(m.key.stringView()), m.value);
    return out;
}

std::optional<QVariantMap> JSON::dictionaryObject() const {
    if (type() != Type::dictionary) return std::nullopt;
    QVariantMap out;
    for (const Member& m : ptr<DictBlock>()->members) {
        const std::string_view k = m.key.stringView();
        out.insert(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())), m.value.object());
    }
    return out;
}

void JSON::setDictionaryObject(const std::optional<QVariantMap>& value) {
    if (!value) {
        *this = JSON();
        return;
    }
    setObject(QVariant(*value));
}

std::optional<bool> JSON::boolean() const {
    if (type() != Type::boolean) return std::nullopt;
    return buf_[5] != 0;
}

bool JSON::boolValue() const {
    switch (type()) {
    case Type::boolean: return buf_[5] != 0;
    case Type::number: return num().boolValue();
    case Type::string: {
        const std::string_view s = stringView();
        if (s.size() > 4) return false;
        std::string lower(s);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower == "true" || lower == "y" || lower == "t" || lower == "yes" || lower == "1";
    }
    default: return false;
    }
}

void JSON::setBoolean(std::optional<bool> value) { *this = value ? JSON(*value) : JSON(); }

std::optional<std::string> JSON::string() const {
    if (type() != Type::string) return std::nullopt;
    return std::string(stringView());
}

std::string JSON::stringValue() const {
    switch (type()) {
    case Type::string: return std::string(stringView());
    case Type::number: return num().stringValue();
    case Type::boolean: return buf_[5] != 0 ? "true" : "false";
    default: return {};
    }
}

void JSON::setString(const std::optional<std::string>& value) { *this = value ? JSON(*value) : JSON(); }

std::optional<JSONNumber> JSON::number() const {
    if (type() == Type::number) return num();
    if (type() == Type::boolean) return JSONNumber(static_cast<std::int64_t>(buf_[5] != 0 ? 1 : 0));
    return std::nullopt;
}

namespace {
// A decimal number at the start of `s` (after blanks); 0 when there is none.
JSONNumber parseDecimal(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t intStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t digits = i - intStart;
    bool integral = true;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        digits += j - i - 1;
        if (j > i + 1 || digits > 0) {
            integral = false;
            i = j;
        }
    }
    if (digits == 0) return JSONNumber(static_cast<std::int64_t>(0));
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        if (j > expStart) {
            integral = false;
            i = j;
        }
    }
    std::string_view text = s.substr(0, i);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (integral) {
        std::int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) return JSONNumber(v);
    }
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec != std::errc() || !std::isfinite(d)) return JSONNumber(static_cast<std::int64_t>(0));
    return JSONNumber(d);
}
} // namespace

JSONNumber JSON::numberValue() const {
    switch (type()) {
    case Type::string: return parseDecimal(stringView());
    case Type::number: return num();
    case Type::boolean: return JSONNumber(static_cast<std::int64_t>(buf_[5] != 0 ? 1 : 0));
    default: return JSONNumber(0.0);
    }
}

void JSON::setNumber(std::optional<JSONNumber> value) { *this = value ? JSON(*value) : JSON(); }

std::optional<double> JSON::float64() const {
    auto n = number();
    if (!n) return std::nullopt;
    return n->doubleValue();
}

std::optional<float> JSON::float32() const {
    auto n = number();
    if (!n) return std::nullopt;
    return n->floatValue();
}

std::optional<std::nullptr_t> JSON::null() const {
    if (type() != Type::null) return std::nullopt;
    return nullptr;
}

namespace {
// The characters a query may hold unescaped.
bool queryAllowed(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!$&'()*+,-./:;=?@_~", c) != nullptr && c != 0;
}

std::optional<QUrl> urlFrom(const QByteArray& text) {
    QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || url.isEmpty()) return std::nullopt;
    return url;
}
} // namespace

std::optional<QUrl> JSON::url() const {
    if (type() != Type::string) return std::nullopt;
    const std::string_view t = stringView();
    static const QRegularExpression escaped(QStringLiteral("%[0-9A-Fa-f]{2}"));
    const QString text = QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    if (text.contains(escaped)) return urlFrom(QByteArray(t.data(), static_cast<qsizetype>(t.size())));
    QByteArray encoded;
    encoded.reserve(static_cast<qsizetype>(t.size()));
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : t) {
        if (queryAllowed(c)) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(hex[c >> 4]);
            encoded.push_back(hex[c & 15]);
        }
    }
    return urlFrom(encoded);
}

void JSON::setUrl(const std::optional<QUrl>& value) {
    if (!value) {
        *this = JSON();
        return;
    }
    const QByteArray text = value->toEncoded();
    *this = JSON(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
}

// ---- merging -------------------------------------------------------------------

namespace {
void mergeInto(JSON& self, const JSON& other, bool typeCheck, bool& failed);
}

std::expected<void, JSONError> JSON::merge(const JSON& other) {
    if (type() != other.type()) return std::unexpected(JSONError::wrongType);
    const JSON o = other; // may be this very value
    bool failed = false;
    mergeInto(*this, o, true, failed);
    return {};
}

std::expected<JSON, JSONError> JSON::merged(const JSON& other) const {
    JSON copy = *this;
    if (auto r = copy.merge(other); !r) return std::unexpected(r.error());
    return copy;
}

void JSONTree::mergeDictionaries(JSON& self, const JSON& other) {
        const auto& theirs = other.ptr<JSON::DictBlock>()->members;
        for (const JSON::Member& m : theirs) {
            JSON::DictBlock& mine = self.mutDict(1);
            const std::ptrdiff_t i = mine.find(m.key.stringView());
            if (i < 0) {
                mine.append(m.key, m.value.stored());
                continue;
            }
            JSON& slot = mine.members[static_cast<std::size_t>(i)].value;
            bool failed = false;
            mergeInto(slot, m.value, false, failed);
            if (slot.type() == JSON::Type::unknown) slot = JSON();
            slot.err_ = 0;
        }
}

namespace {
void mergeInto(JSON& self, const JSON& other, bool typeCheck, bool& failed) {
    if (self.type() != other.type()) {
        if (typeCheck) {
            failed = true;
            return;
        }
        self = other;
        return;
    }
    switch (self.type()) {
    case JSON::Type::array: {
        JSON::Array items = self.arrayValue();
        const JSON* theirs = other.elementsData();
        items.insert(items.end(), theirs, theirs + other.elementCount());
        self = JSON(std::move(items));
        return;
    }
    case JSON::Type::dictionary: JSONTree::mergeDictionaries(self, other); return;
    default: self = other; return;
    }
}
} // namespace

// ---- comparison ----------------------------------------------------------------

namespace {
bool isAscii(std::string_view s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

QString canonical(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).normalized(QString::NormalizationForm_C);
}

// Orders by Unicode scalar values after canonical composition; UTF-8 byte
// order is scalar order.
int compareText(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    if (!isAscii(a) || !isAscii(b)) {
        const QByteArray ca = canonical(a).toUtf8(), cb = canonical(b).toUtf8();
        const int c = std::memcmp(ca.constData(), cb.constData(),
                                  static_cast<std::size_t>(std::min(ca.size(), cb.size())));
        if (c != 0) return c < 0 ? -1 : 1;
        return ca.size() == cb.size() ? 0 : (ca.size() < cb.size() ? -1 : 1);
    }
    return a < b ? -1 : 1;
}
} // namespace

bool operator==(const JSON& a, const JSON& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case JSON::Type::number: return a.num().compare(b.num()) == 0;
    case JSON::Type::string: return compareText(a.stringView(), b.stringView()) == 0;
    case JSON::Type::boolean: return a.buf_[5] == b.buf_[5];
    case JSON::Type::array: {
        const std::size_t n = a.elementCount();
        if (n != b.elementCount()) return false;
        const JSON *x = a.elementsData(), *y = b.elementsData();
        if (x == y) return true;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(x[i] == y[i])) return false;
        }
        return true;
    }
    case JSON::Type::dictionary: {
        const std::size_t n = a.memberCount();
        if (n != b.memberCount()) return false;
        for (std::size_t i = 0; i < n; ++i) {
            const JSON* other = b.findMember(a.memberKey(i));
            if (!other || !(a.memberValue(i) == *other)) return false;
        }
        return true;
    }
    case JSON::Type::null: return true;
    case JSON::Type::unknown: return false;
    }
    return false;
}

bool operator<(const JSON& a, const JSON& b) {
    if (a.type() != b.type()) return false;
    if (a.type() == JSON::Type::number) return a.num().compare(b.num()) < 0;
    if (a.type() == JSON::Type::string) return compareText(a.stringView(), b.stringView()) < 0;
    return false;
}

bool operator<=(const JSON& a, const JSON& b) {
    if (a.type() != b.type()) return false;
    switch (a.type()) {
    case JSON::Type::number: return a.num().compare(b.num()) <= 0;
    case JSON::Type::string: return compareText(a.stringView(), b.stringView()) <= 0;
    case JSON::Type::unknown: return false;
    default: return a == b;
    }
}

// ---- collection view -------------------------------------------------------------

const JSON* JSON::elementsData() const noexcept {
    return type() == Type::array ? ptr<ArrBlock>()->items.data() : nullptr;
}

std::size_t JSON::elementCount() const noexcept {
    return type() == Type::array ? ptr<ArrBlock>()->items.size() : 0;
}

std::size_t JSON::memberCount() const noexcept {
    return type() == Type::dictionary ? ptr<DictBlock>()->members.size() : 0;
}

std::string_view JSON::memberKey(std::size_t i) const noexcept {
    return ptr<DictBlock>()->members[i].key.stringView();
}

const JSON& JSON::memberValue(std::size_t i) const noexcept { return ptr<DictBlock>()->members[i].value; }

std::size_t JSON::count() const noexcept {
    switch (type()) {
    case Type::array: return elementCount();
    case Type::dictionary: return memberCount();
    default: return 0;
    }
}

JSON::Index JSON::startIndex() const noexcept {
    switch (type()) {
    case Type::array: return {Index::Kind::array, 0};
    case Type::dictionary: return {Index::Kind::dictionary, 0};
    default: return {};
    }
}

JSON::Index JSON::endIndex() const noexcept {
    switch (type()) {
    case Type::array: return {Index::Kind::array, static_cast<std::int64_t>(elementCount())};
    case Type::dictionary: return {Index::Kind::dictionary, static_cast<std::int64_t>(memberCount())};
    default: return {};
    }
}

JSON::Index JSON::index(Index after) const noexcept {
    if (after.kind == Index::Kind::null) return after;
    return {after.kind, after.position + 1};
}

std::pair<std::string, JSON> JSON::operator[](Index position) const {
    if (position.kind == Index::Kind::array && type() == Type::array) {
        return {std::to_string(position.position), elementsData()[position.position]};
    }
    if (position.kind == Index::Kind::dictionary && type() == Type::dictionary) {
        const auto i = static_cast<std::size_t>(position.position);
        return {std::string(memberKey(i)), memberValue(i)};
    }
    return {std::string(), JSON()};
}

} // namespace velmora
