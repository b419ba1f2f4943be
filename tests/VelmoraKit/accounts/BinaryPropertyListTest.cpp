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
