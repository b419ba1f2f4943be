#include "VelmoraKit/accounts/PropertyList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QTimeZone>

namespace velmora {

namespace {
constexpr double kReferenceDateSince1970 = 978307200.0;
constexpr int kMaxDepth = 64;
// Shared objects may be referenced again and again, so a small file can stand
// for a huge value; what one decode may build is bounded.
constexpr std::uint64_t kMaxValues = 1u << 20;
constexpr std::uint64_t kMaxBytes = 64u << 20;
} // namespace

PropertyListValue::Date PropertyListValue::Date::from(const QDateTime& time) {
    return Date{static_cast<double>(time.toMSecsSinceEpoch()) / 1000.0 - kReferenceDateSince1970};
}

QDateTime PropertyListValue::Date::toDateTime() const {
    const double ms = (secondsSinceReferenceDate + kReferenceDateSince1970) * 1000.0;
    if (!std::isfinite(ms) || std::fabs(ms) > 9.0e15) return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(std::llround(ms), QTimeZone::utc());
}

const PropertyListValue* PropertyListValue::member(std::string_view key) const {
    const auto* dict = get<Dictionary>();
    if (!dict) return nullptr;
    auto it = dict->find(key);
    return it == dict->end() ? nullptr : &it->second;
}

JSON PropertyListValue::toJSON() const {
    struct Visitor {
        JSON operator()(const Null&) const { return JSON(); }
        JSON operator()(bool b) const { return JSON(b); }
        JSON operator()(std::int64_t i) const { return JSON(i); }
        JSON operator()(double d) const { return JSON(d); }
        JSON operator()(const std::string& s) const { return JSON(s); }
        JSON operator()(const Date& d) const { return JSON(d.secondsSinceReferenceDate + kReferenceDateSince1970); }
        JSON operator()(const QByteArray& data) const { return JSON(data.toBase64().toStdString()); }
        JSON operator()(const Array& a) const {
            JSON::Array out;
            out.reserve(a.size());
            for (const auto& v : a) out.push_back(v.toJSON());
            return JSON(std::move(out));
        }
        JSON operator()(const Dictionary& d) const {
            JSON out = JSON::makeDictionary({});
            for (const auto& [k, v] : d) out.set({k}, v.toJSON());
            return out;
        }
    };
    return std::visit(Visitor{}, v_);
}

PropertyListValue PropertyListValue::fromJSON(const JSON& json) {
    switch (json.type()) {
    case JSON::Type::boolean: return PropertyListValue(*json.boolean());
    case JSON::Type::number: {
        const JSONNumber n = *json.number();
        if (n.kind() == JSONNumber::Kind::int64) return PropertyListValue(n.rawInt());
        return PropertyListValue(n.doubleValue());
    }
    case JSON::Type::string: return PropertyListValue(std::string(json.stringView()));
    case JSON::Type::array: {
        Array out;
        const JSON* elements = json.elementsData();
        for (std::size_t i = 0; i < json.elementCount(); ++i) out.push_back(fromJSON(elements[i]));
        return PropertyListValue(std::move(out));
    }
    case JSON::Type::dictionary: {
        Dictionary out;
        json.forEachMember([&](std::string_view k, const JSON& v) { out.insert_or_assign(std::string(k), fromJSON(v)); });
        return PropertyListValue(std::move(out));
    }
    default: return PropertyListValue();
    }
}

std::string_view description(PropertyListError error) {
    switch (error) {
    case PropertyListError::invalidHeader: return "not a binary property list";
    case PropertyListError::corrupt: return "the binary property list is corrupt";
    case PropertyListError::tooDeep: return "the binary property list nests too deeply";
    case PropertyListError::unsupportedObject: return "the binary property list holds an unsupported object";
    case PropertyListError::tooLarge: return "the binary property list expands too far";
    }
    return "the binary property list is corrupt";
}

// ---- writing -----------------------------------------------------------------

namespace {

void appendBigEndian(QByteArray& out, std::uint64_t value, int width) {
    for (int i = width - 1; i >= 0; --i) out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int widthFor(std::uint64_t maxValue) {
    if (maxValue <= 0xFF) return 1;
    if (maxValue <= 0xFFFF) return 2;
    if (maxValue <= 0xFFFFFFFFull) return 4;
    return 8;
}

void appendInteger(QByteArray& out, std::int64_t value) {
    if (value < 0) {
        out.append(static_cast<char>(0x13));
        appendBigEndian(out, static_cast<std::uint64_t>(value), 8);
        return;
    }
    const int width = widthFor(static_cast<std::uint64_t>(value));
    const int exponent = width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3;
    out.append(static_cast<char>(0x10 | exponent));
    appendBigEndian(out, static_cast<std::uint64_t>(value), width);
}

void appendMarker(QByteArray& out, std::uint8_t type, std::uint64_t count) {
    if (count < 15) {
        out.append(static_cast<char>(type | count));
    } else {
        out.append(static_cast<char>(type | 0x0F));
        appendInteger(out, static_cast<std::int64_t>(count));
    }
}

std::size_t countObjects(const PropertyListValue& v) {
    std::size_t n = 1;
    if (const auto* a = v.get<PropertyListValue::Array>()) {
        for (const auto& e : *a) n += countObjects(e);
    } else if (const auto* d = v.get<PropertyListValue::Dictionary>()) {
        for (const auto& [k, e] : *d) n += 1 + countObjects(e);
    }
    return n;
}

class Writer {
public:
    explicit Writer(std::size_t objectCount) : refSize_(widthFor(objectCount)) { objects_.reserve(objectCount); }

    std::uint64_t add(const PropertyListValue& v) {
        const std::uint64_t index = objects_.size();
        objects_.emplace_back();
        QByteArray bytes;
        if (const auto* a = v.get<PropertyListValue::Array>()) {
            std::vector<std::uint64_t> refs;
            for (const auto& e : *a) refs.push_back(add(e));
            appendMarker(bytes, 0xA0, refs.size());
            for (auto r : refs) appendBigEndian(bytes, r, refSize_);
        } else if (const auto* d = v.get<PropertyListValue::Dictionary>()) {
            std::vector<std::uint64_t> keys;
            std::vector<std::uint64_t> values;
            for (const auto& [k, e] : *d) {
                keys.push_back(add(PropertyListValue(k)));
                values.push_back(add(e));
            }
            appendMarker(bytes, 0xD0, keys.size());
            for (auto r : keys) appendBigEndian(bytes, r, refSize_);
            for (auto r : values) appendBigEndian(bytes, r, refSize_);
        } else {
            bytes = scalar(v);
        }
        objects_[index] = std::move(bytes);
        return index;
    }

    QByteArray finish(std::uint64_t top) const {
        QByteArray out("bplist00");
        std::vector<std::uint64_t> offsets;
        offsets.reserve(objects_.size());
        for (const auto& o : objects_) {
            offsets.push_back(static_cast<std::uint64_t>(out.size()));
            out.append(o);
        }
        const std::uint64_t tableOffset = static_cast<std::uint64_t>(out.size());
        const int offsetSize = widthFor(tableOffset);
        for (auto o : offsets) appendBigEndian(out, o, offsetSize);
        out.append(QByteArray(6, '\0'));
        out.append(static_cast<char>(offsetSize));
        out.append(static_cast<char>(refSize_));
        appendBigEndian(out, objects_.size(), 8);
        appendBigEndian(out, top, 8);
        appendBigEndian(out, tableOffset, 8);
        return out;
    }

private:
    static QByteArray scalar(const PropertyListValue& v) {
        QByteArray out;
        if (v.isNull()) {
            out.append('\0');
        } else if (const auto* b = v.get<bool>()) {
            out.append(static_cast<char>(*b ? 0x09 : 0x08));
        } else if (const auto* i = v.get<std::int64_t>()) {
            appendInteger(out, *i);
        } else if (const auto* d = v.get<double>()) {
            std::uint64_t bits;
            std::memcpy(&bits, d, sizeof bits);
            out.append(static_cast<char>(0x23));
            appendBigEndian(out, bits, 8);
        } else if (const auto* date = v.get<PropertyListValue::Date>()) {
            std::uint64_t bits;
            std::memcpy(&bits, &date->secondsSinceReferenceDate, sizeof bits);
            out.append(static_cast<char>(0x33));
            appendBigEndian(out, bits, 8);
        } else if (const auto* data = v.get<QByteArray>()) {
            appendMarker(out, 0x40, static_cast<std::uint64_t>(data->size()));
            out.append(*data);
        } else if (const auto* s = v.get<std::string>()) {
            const bool ascii = std::all_of(s->begin(), s->end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            if (ascii) {
                appendMarker(out, 0x50, s->size());
                out.append(s->data(), static_cast<qsizetype>(s->size()));
            } else {
                const QString text = QString::fromUtf8(s->data(), static_cast<qsizetype>(s->size()));
                appendMarker(out, 0x60, static_cast<std::uint64_t>(text.size()));
                for (QChar c : text) appendBigEndian(out, c.unicode(), 2);
            }
        }
        return out;
    }

    int refSize_;
    std::vector<QByteArray> objects_;
};

// ---- reading -----------------------------------------------------------------

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : data_(reinterpret_cast<const std::uint8_t*>(bytes.constData())),
                                               size_(static_cast<std::size_t>(bytes.size())) {}

    std::expected<PropertyListValue, PropertyListError> read() {
        if (size_ < 8 + 32 || std::memcmp(data_, "bplist00", 8) != 0) return std::unexpected(PropertyListError::invalidHeader);
        const std::uint8_t* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objectCount_ = bigEndian(trailer + 8, 8);
        const std::uint64_t top = bigEndian(trailer + 16, 8);
        tableOffset_ = bigEndian(trailer + 24, 8);
        const auto validWidth = [](unsigned w) { return w == 1 || w == 2 || w == 4 || w == 8; };
        if (!validWidth(offsetSize_) || !validWidth(refSize_)) return std::unexpected(PropertyListError::corrupt);
        if (objectCount_ == 0 || top >= objectCount_ || tableOffset_ < 8 || tableOffset_ > size_ - 32) {
            return std::unexpected(PropertyListError::corrupt);
        }
        if (objectCount_ > (size_ - 32 - tableOffset_) / offsetSize_) return std::unexpected(PropertyListError::corrupt);
        onPath_.assign(objectCount_, false);
        return object(top, 0);
    }

private:
    static std::uint64_t bigEndian(const std::uint8_t* p, unsigned width) {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < width; ++i) v = (v << 8) | p[i];
        return v;
    }

    // Objects lie between the header and the offset table.
    bool inObjects(std::uint64_t offset, std::uint64_t length) const {
        return offset >= 8 && offset <= tableOffset_ && length <= tableOffset_ - offset;
    }

    std::expected<std::uint64_t, PropertyListError> count(std::uint64_t& offset, std::uint8_t low) const {
        if (low != 0x0F) return low;
        if (!inObjects(offset, 1)) return std::unexpected(PropertyListError::corrupt);
        const std::uint8_t marker = data_[offset];
        if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return std::unexpected(PropertyListError::corrupt);
        const unsigned width = 1u << (marker & 0x0F);
        if (!inObjects(offset + 1, width)) return std::unexpected(PropertyListError::corrupt);
        const std::uint64_t n = bigEndian(data_ + offset + 1, width);
        offset += 1 + width;
        return n;
    }

    std::expected<std::vector<std::uint64_t>, PropertyListError> refs(std::uint64_t offset, std::uint64_t n) const {
        if (n > (tableOffset_ - std::min<std::uint64_t>(offset, tableOffset_)) / refSize_ || !inObjects(offset, n * refSize_)) {
            return std::unexpected(PropertyListError::corrupt);
        }
        std::vector<std::uint64_t> out;
        out.reserve(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint64_t r = bigEndian(data_ + offset + i * refSize_, refSize_);
            if (r >= objectCount_) return std::unexpected(PropertyListError::corrupt);
            out.push_back(r);
        }
        return out;
    }

    std::expected<PropertyListValue, PropertyListError> object(std::uint64_t index, int depth) {
        if (depth > kMaxDepth) return std::unexpected(PropertyListError::tooDeep);
        if (++values_ > kMaxValues) return std::unexpected(PropertyListError::tooLarge);
        if (onPath_[index]) return std::unexpected(PropertyListError::corrupt); // a cycle
        std::uint64_t offset = bigEndian(data_ + tableOffset_ + index * offsetSize_, offsetSize_);
        if (!inObjects(offset, 1)) return std::unexpected(PropertyListError::corrupt);
        const std::uint8_t marker = data_[offset++];
        const std::uint8_t type = marker & 0xF0;
        const std::uint8_t low = marker & 0x0F;
        switch (type) {
        case 0x00:
            if (low == 0x00) return PropertyListValue();
            if (low == 0x08) return PropertyListValue(false);
            if (low == 0x09) return PropertyListValue(true);
            return std::unexpected(PropertyListError::unsupportedObject);
        case 0x10: {
            if (low > 3) return std::unexpected(PropertyListError::unsupportedObject);
            const unsigned width = 1u << low;
            if (!inObjects(offset, width)) return std::unexpected(PropertyListError::corrupt);
            const std::uint64_t raw = bigEndian(data_ + offset, width);
            return PropertyListValue(static_cast<std::int64_t>(raw));
        }
        case 0x20:
        case 0x30: {
            if ((type == 0x30 && low != 3) || (low != 2 && low != 3)) return std::unexpected(PropertyListError::unsupportedObject);
            const unsigned width = 1u << low;
            if (!inObjects(offset, width)) return std::unexpected(PropertyListError::corrupt);
            const std::uint64_t raw = bigEndian(data_ + offset, width);
            double d;
            if (width == 4) {
                float f;
                const auto r32 = static_cast<std::uint32_t>(raw);
                std::memcpy(&f, &r32, sizeof f);
                d = f;
            } else {
                std::memcpy(&d, &raw, sizeof d);
            }
            if (type == 0x30) return PropertyListValue(PropertyListValue::Date{d});
            return PropertyListValue(d);
        }
        case 0x40:
        case 0x50:
        case 0x60: {
            auto n = count(offset, low);
            if (!n) return std::unexpected(n.error());
            const std::uint64_t unit = type == 0x60 ? 2 : 1;
            if (*n > tableOffset_ / unit || !inObjects(offset, *n * unit)) return std::unexpected(PropertyListError::corrupt);
            bytes_ += *n * unit;
            if (bytes_ > kMaxBytes) return std::unexpected(PropertyListError::tooLarge);
            const char* p = reinterpret_cast<const char*>(data_ + offset);
            if (type == 0x40) return PropertyListValue(QByteArray(p, static_cast<qsizetype>(*n)));
            if (type == 0x50) {
                // Bytes above 0x7F are no ASCII and would make invalid UTF-8.
                if (std::any_of(p, p + *n, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
                    return std::unexpected(PropertyListError::corrupt);
                }
                return PropertyListValue(std::string(p, *n));
            }
            QString text;
            text.reserve(static_cast<qsizetype>(*n));
            for (std::uint64_t i = 0; i < *n; ++i) text.append(QChar(static_cast<char16_t>(bigEndian(data_ + offset + 2 * i, 2))));
            return PropertyListValue(text.toStdString());
        }
        case 0xA0:
        case 0xD0: {
            auto n = count(offset, low);
            if (!n) return std::unexpected(n.error());
            auto keyRefs = refs(offset, *n);
            if (!keyRefs) return std::unexpected(keyRefs.error());
            onPath_[index] = true;
            struct Leave {
                std::vector<bool>& path;
                std::uint64_t i;
                ~Leave() { path[i] = false; }
            } leave{onPath_, index};
            if (type == 0xA0) {
                PropertyListValue::Array out;
                for (auto r : *keyRefs) {
                    auto e = object(r, depth + 1);
                    if (!e) return e;
                    out.push_back(std::move(*e));
                }
                return PropertyListValue(std::move(out));
            }
            auto valueRefs = refs(offset + *n * refSize_, *n);
            if (!valueRefs) return std::unexpected(valueRefs.error());
            PropertyListValue::Dictionary out;
            for (std::uint64_t i = 0; i < *n; ++i) {
                auto k = object((*keyRefs)[i], depth + 1);
                if (!k) return k;
                const auto* key = k->get<std::string>();
                if (!key) return std::unexpected(PropertyListError::unsupportedObject);
                auto v = object((*valueRefs)[i], depth + 1);
                if (!v) return v;
                out.insert_or_assign(*key, std::move(*v));
            }
            return PropertyListValue(std::move(out));
        }
        default: return std::unexpected(PropertyListError::unsupportedObject);
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    unsigned offsetSize_ = 0;
    unsigned refSize_ = 0;
    std::uint64_t objectCount_ = 0;
    std::uint64_t tableOffset_ = 0;
    std::vector<bool> onPath_;
    std::uint64_t values_ = 0;
    std::uint64_t bytes_ = 0;
};

} // namespace

QByteArray encodeBinaryPropertyList(const PropertyListValue& value) {
    Writer writer(countObjects(value));
    const std::uint64_t top = writer.add(value);
    return writer.finish(top);
}

std::expected<PropertyListValue, PropertyListError> decodeBinaryPropertyList(const QByteArray& bytes) {
    return Reader(bytes).read();
}

} // namespace velmora
