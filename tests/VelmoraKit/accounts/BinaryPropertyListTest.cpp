// The binary property-list form: round trips and refusal of malformed input.
#include <gtest/gtest.h>

#include <QtEndian>

#include "VelmoraKit/accounts/PropertyList.h"

using namespace velmora;

TEST(BinaryPropertyList, EveryKindRoundTrips) {
    PropertyListValue::Array many;
    for (int i = 0; i < 300; ++i) many.emplace_back(std::int64_t{i} * 1000003); // wide object references
    const PropertyListValue value(PropertyListValue::Dictionary{
        {"null", PropertyListValue()},
        {"yes", PropertyListValue(true)},
        {"no", PropertyListValue(false)},
        {"small", PropertyListValue(7)},
        {"negative", PropertyListValue(std::int64_t{-42})},
        {"big", PropertyListValue(std::int64_t{1} << 40)},
        {"real", PropertyListValue(2.5)},
        {"date", PropertyListValue(PropertyListValue::Date{786'000'000.125})},
        {"data", PropertyListValue(QByteArray("\x00\x01\xff", 3))},
        {"ascii", PropertyListValue(std::string(40, 'x'))},
        {"unicode", PropertyListValue("héllo ✓")},
        {"empty", PropertyListValue("")},
        {"many", PropertyListValue(many)},
        {"nested", PropertyListValue(PropertyListValue::Dictionary{{"a", PropertyListValue(PropertyListValue::Array{})}})},
    });
    auto back = decodeBinaryPropertyList(encodeBinaryPropertyList(value));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value);
}

TEST(BinaryPropertyList, MalformedInputIsRefused) {
    const QByteArray good = encodeBinaryPropertyList(
        PropertyListValue(PropertyListValue::Dictionary{{"k", PropertyListValue(PropertyListValue::Array{PropertyListValue("v")})}}));
    EXPECT_EQ(decodeBinaryPropertyList("").error(), PropertyListError::invalidHeader);
    EXPECT_EQ(decodeBinaryPropertyList("hello, this is not a property list at all!!").error(), PropertyListError::invalidHeader);
    // Every truncation fails cleanly.
    for (qsizetype n = 0; n < good.size(); ++n) EXPECT_FALSE(decodeBinaryPropertyList(good.left(n)).has_value()) << n;
    // Every single-byte corruption either fails or decodes to something, never crashes.
    for (qsizetype i = 8; i < good.size(); ++i) {
        for (unsigned char b : {0x00, 0x0F, 0x5F, 0xAF, 0xDF, 0xFF}) {
            QByteArray bad = good;
            bad[i] = static_cast<char>(b);
            (void)decodeBinaryPropertyList(bad);
        }
    }
}

TEST(BinaryPropertyList, CyclicReferencesAreRefused) {
    // One array object (index 0) whose only element is itself.
    QByteArray bytes("bplist00");
    bytes.append(static_cast<char>(0xA1));
    bytes.append('\0');
    const char tableOffset = static_cast<char>(bytes.size());
    bytes.append(static_cast<char>(8)); // offset of object 0
    QByteArray trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;           // one object
    trailer[23] = 0;           // top object
    trailer[31] = tableOffset; // offset table
    bytes.append(trailer);
    EXPECT_EQ(decodeBinaryPropertyList(bytes).error(), PropertyListError::corrupt);
}

namespace {

// A "bplist00" file of the given objects (each its marker and payload, object
// references one byte wide) with `top` as the root.
QByteArray handMade(const std::vector<QByteArray>& objects, int top = 0) {
    QByteArray bytes("bplist00");
    QByteArray table;
    for (const QByteArray& o : objects) {
        table.append(static_cast<char>(bytes.size() >> 8));
        table.append(static_cast<char>(bytes.size() & 0xFF));
        bytes.append(o);
    }
    const int tableOffset = static_cast<int>(bytes.size());
    bytes.append(table);
    QByteArray trailer(32, '\0');
    trailer[6] = 2; // offsets two bytes wide
    trailer[7] = 1; // references one byte wide
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[30] = static_cast<char>(tableOffset >> 8);
    trailer[31] = static_cast<char>(tableOffset & 0xFF);
    bytes.append(trailer);
    return bytes;
}

} // namespace

TEST(BinaryPropertyList, SharedObjectsCannotExpandWithoutBound) {
    // Thirty arrays, each listing the next one fifteen times: 15^30 values
    // from a file of a few hundred bytes.
    std::vector<QByteArray> objects;
    for (int i = 0; i < 30; ++i) {
        QByteArray array(1, static_cast<char>(0xAF));
        array.append(static_cast<char>(0x10));
        array.append(static_cast<char>(15));
        array.append(QByteArray(15, static_cast<char>(i + 1)));
        objects.push_back(array);
    }
    objects.push_back(QByteArray("\x51x", 2));
    const QByteArray bomb = handMade(objects);
    ASSERT_LT(bomb.size(), 2048);
    EXPECT_EQ(decodeBinaryPropertyList(bomb).error(), PropertyListError::tooLarge);
    EXPECT_EQ(description(PropertyListError::tooLarge), "the binary property list expands too far");

    // The same sharing at a modest scale still decodes.
    std::vector<QByteArray> modest;
    for (int i = 0; i < 3; ++i) {
        QByteArray array(1, static_cast<char>(0xA4));
        array.append(QByteArray(4, static_cast<char>(i + 1)));
        modest.push_back(array);
    }
    modest.push_back(QByteArray("\x51x", 2));
    auto decoded = decodeBinaryPropertyList(handMade(modest));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->get<PropertyListValue::Array>()->size(), 4u);
}

TEST(BinaryPropertyList, AsciiStringsHoldOnlyAscii) {
    EXPECT_EQ(*decodeBinaryPropertyList(handMade({QByteArray("\x53" "abc", 4)}))->get<std::string>(), "abc");
    // 0xE9 is "é" in Latin-1 and no valid UTF-8 on its own.
    EXPECT_EQ(decodeBinaryPropertyList(handMade({QByteArray("\x53" "a\xE9z", 4)})).error(), PropertyListError::corrupt);
    // Text beyond ASCII is written in the two-byte form and reads back the same.
    const PropertyListValue accented("café");
    EXPECT_EQ(*decodeBinaryPropertyList(encodeBinaryPropertyList(accented)), accented);
}
