#include "VelmoraKit/core/VersionComparator.h"

#include <gtest/gtest.h>

#include "VelmoraKit/core/Log.h"

using velmora::Log;
using velmora::VersionComparator;
using VT = VersionComparator::VersionType;
using Parts = VersionComparator::Parts;

TEST(VersionComparator, SplitsIntoThreeNumbers) {
    struct Row { const char* text; std::optional<Parts> expected; };
    const Row rows[] = {
        {"1.2.3", Parts{1, 2, 3}},
        {"1..2.3", Parts{1, 2, 3}},
        {".1.2.3.", Parts{1, 2, 3}},
        {"+1.-2.03", Parts{1, -2, 3}},
        {"10.0.9223372036854775807", Parts{10, 0, INT64_MAX}},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"", std::nullopt},
        {"1.2.x", std::nullopt},
        {"1.2.3-beta", std::nullopt},
        {"1.2. 3", std::nullopt},
        {"1.2.+", std::nullopt},
        {"1.2.9223372036854775808", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(VersionComparator::parts(row.text), row.expected) << row.text;
}

TEST(VersionComparator, ComparesWholeVersionsNumerically) {
    struct Row { const char* a; const char* b; std::optional<std::strong_ordering> expected; };
    const Row rows[] = {
        {"1.10.0", "1.9.3", std::strong_ordering::greater},
        {"1.9.3", "1.10.0", std::strong_ordering::less},
        {"2.0.0", "2.0.0", std::strong_ordering::equal},
        {"2.0.0", "1.99.99", std::strong_ordering::greater},
        {"1.2.3", "1.2.4", std::strong_ordering::less},
        {"1.2.3", "1.2", std::nullopt},
        {"1.2.x", "1.2.3", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VersionComparator::compare(row.a, row.b), row.expected) << row.a << " vs " << row.b;
    }
}

TEST(VersionComparator, ComparesOneSelectedPart) {
    struct Row { VT type; const char* a; const char* b; std::optional<std::strong_ordering> expected; };
    const Row rows[] = {
        {VT::minor, "2.1.0", "2.1.5", std::strong_ordering::equal},
        {VT::patch, "2.1.0", "2.1.5", std::strong_ordering::less},
        {VT::major, "3.0.0", "2.9.9", std::strong_ordering::greater},
        {VT::major, "2.0.0", "2.9.9", std::strong_ordering::equal},
        {VT::minor, "1.10.0", "1.9.0", std::strong_ordering::greater},
        {VT::major, "2.0", "2.0.0", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(VersionComparator::compare(row.type, row.a, row.b), row.expected) << row.a << " vs " << row.b;
    }
}

TEST(VersionComparator, OnlyAWrongNumberOfPiecesIsLogged) {
    auto logged = Log::recentMessages();
    EXPECT_FALSE(VersionComparator::parts("1.2.x"));
    EXPECT_FALSE(VersionComparator::parts("1.2.3-beta"));
    EXPECT_EQ(Log::recentMessages(), logged);

    EXPECT_FALSE(VersionComparator::parts("1.2"));
    EXPECT_FALSE(VersionComparator::compare("1.2.3", "1.2.3.4"));
    logged.push_back("<failSemverSplit> failed to split given version 1.2 into three parts");
    logged.push_back("<failSemverSplit> failed to split given version 1.2.3.4 into three parts");
    EXPECT_EQ(Log::recentMessages(), logged);
}
