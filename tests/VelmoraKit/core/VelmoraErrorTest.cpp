#include <gtest/gtest.h>

#include "VelmoraKit/core/StringFormat.h"
#include "VelmoraKit/core/VelmoraError.h"

using velmora::VelmoraError;

TEST(VelmoraError, EqualityComparesCaseAndPayload) {
    EXPECT_EQ(VelmoraError::fileDoesNotExist("/a"), VelmoraError::fileDoesNotExist("/a"));
    EXPECT_NE(VelmoraError::fileDoesNotExist("/a"), VelmoraError::fileDoesNotExist("/b"));
    EXPECT_EQ(VelmoraError::sensor(std::nullopt, "b"), VelmoraError::sensor(std::nullopt, "b"));
    EXPECT_NE(VelmoraError::sensor(std::nullopt, "b"), VelmoraError::sensor("", "b"));
    EXPECT_NE(VelmoraError::sensor("k", "b"), VelmoraError::sensor("k", "c"));
    EXPECT_NE(VelmoraError::wrappedError("x"), VelmoraError::wrappedError("y"));
    EXPECT_EQ(VelmoraError::signOut(), VelmoraError::signOut());
    EXPECT_NE(VelmoraError::signOut(), VelmoraError::invalidData());
}

TEST(VelmoraError, OnlyWrappedErrorAndLoginLinkFailedDescribeThemselves) {
    const VelmoraError plain[] = {
        VelmoraError::fileDoesNotExist("/x"),  VelmoraError::sensor("k", "b"),      VelmoraError::unexpectedNil(),
        VelmoraError::updateNotAllowed(),      VelmoraError::failExtractDOR(),      VelmoraError::failDetectSelectedString(),
        VelmoraError::signOut(),               VelmoraError::invalidData(),         VelmoraError::invalidUrl(),
        VelmoraError::emailNotFound(),         VelmoraError::recordingError(),      VelmoraError::imageBeganToDownload(),
    };
    for (const auto& e : plain) EXPECT_EQ(e.errorDescription(), std::nullopt) << e.caseName();
    EXPECT_EQ(VelmoraError::loginLinkFailed().errorDescription(), "Log in link has expired. Please try again.");
    EXPECT_EQ(VelmoraError::wrappedError("no such entry").errorDescription(), "no such entry");
}

TEST(VelmoraError, WrappedErrorUsesTheLocalizedTextWhenThereIsOne) {
    VelmoraError::setLocalizedLookup([](std::string_view key, std::string_view comment) -> std::optional<std::string> {
        EXPECT_EQ(comment, "Velmora Error");
        if (key == "net_down") return "The network is down.";
        return std::nullopt;
    });
    EXPECT_EQ(VelmoraError::wrappedError("net_down").errorDescription(), "The network is down.");
    EXPECT_EQ(VelmoraError::wrappedError("other").errorDescription(), "other");
    VelmoraError::setLocalizedLookup(nullptr);
    EXPECT_EQ(VelmoraError::wrappedError("net_down").errorDescription(), "net_down");
}

TEST(VelmoraError, PrintsThroughStringFormat) {
    EXPECT_EQ(velmora::stringFormat("failed: %@", VelmoraError::loginLinkFailed()),
              "failed: Log in link has expired. Please try again.");
    EXPECT_EQ(velmora::describe(VelmoraError::sensor(std::nullopt, "no window")), "sensor(key: nil, body: no window)");
    EXPECT_EQ(velmora::describe(VelmoraError::fileDoesNotExist("/q/1.json")), "fileDoesNotExist(url: /q/1.json)");
    EXPECT_EQ(velmora::describe(VelmoraError::signOut()), "signOut");
}
