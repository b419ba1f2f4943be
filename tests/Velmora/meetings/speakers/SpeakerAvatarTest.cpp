// Speaker pictures: the name shown, its initials, colour and tooltip text as
// a table; photos from the fake backend, a failed or refused one leaving the
// initials, and one download for many avatars of the same face.
#include <QTest>

#include <gtest/gtest.h>

#include "../../ui/controls/ControlsTestSupport.h"
#include "Velmora/meetings/speakers/SpeakerAvatar.h"
#include "Velmora/ui/controls/AvatarPlaceholder.h"
#include "Velmora/ui/helpers/Tooltip.h"
#include "support/FakeBackend.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using Reply = FakeBackend::Reply;

namespace {

MeetingSpeaker speaker(std::string label, std::optional<std::string> user = std::nullopt, std::optional<std::string> system = std::nullopt,
                       std::optional<QUrl> image = std::nullopt) {
    return MeetingSpeaker("s1", std::move(label), std::move(user), std::move(system), std::move(image));
}

class Avatar : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        SpeakerAvatar::clearCacheForTesting();
    }
    std::unique_ptr<SpeakerAvatar> make(const MeetingSpeaker& s, bool tooltip = true, double size = 48) {
        auto avatar = std::make_unique<SpeakerAvatar>(s, style::font("MatterSQTrial-Regular", 15), tooltip, size, 8);
        EXPECT_TRUE(showAndWait(*avatar));
        return avatar;
    }
    FakeBackend server;
};

TEST_F(Avatar, NameInitialsColourAndTooltipFromTheLabels) {
    struct Case {
        MeetingSpeaker speaker;
        const char* shown;
        const char* initials;
        const char* color;
        const char* tooltip;
    };
    const std::vector<Case> cases = {
        {speaker("Speaker_A", std::string()), "", "", "arctic", ""},
        {speaker("Speaker A"), "Speaker A", "A", "peach", "Speaker A"},
        {speaker("Speaker_B"), "Speaker_B", "B", "arctic", "Speaker B "},
        {speaker("Speaker_A_2"), "Speaker_A_2", "S", "peach", "Speaker A 2 "},
        {speaker("Speaker_C", std::nullopt, "jane doe"), "jane doe", "JD", "plum-25", "jane doe"},
        {speaker("Speaker_C", "3D Team", "Ignored"), "3D Team", "DT", "frost", "3D Team"},
        {speaker("Speaker_D", "Mary Ann Smith"), "Mary Ann Smith", "MA", "peach", "Mary Ann Smith"},
        {speaker("Speaker_E", "Élodie Roy"), "Élodie Roy", "ÉR", "arctic", "Élodie Roy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString label = SpeakerAvatar::labelOf(c.speaker);
        EXPECT_EQ(label, QString(c.shown));
        EXPECT_EQ(AvatarPlaceholder::initials(label), QString(c.initials));
        EXPECT_STREQ(AvatarPlaceholder::colorName(label), c.color);
        EXPECT_EQ(SpeakerAvatar::tooltipName(label), QString(c.tooltip));
    }
}

TEST_F(Avatar, ATooltipOnlyWhenAsked) {
    auto with = make(speaker("Speaker_B"));
    ASSERT_NE(with->tooltip(), nullptr);
    auto without = make(speaker("Speaker_B"), false);
    EXPECT_EQ(without->tooltip(), nullptr);
    snapshot(*with, "speaker-avatar-initials");
}

TEST_F(Avatar, APhotoReplacesTheInitialsAndIsFetchedOncePerAddress) {
    server.on("GET", "/face.png", Reply::json(200, pngOf(solidImage(400, 300, Qt::darkCyan))).header("Content-Type", "image/png"));
    const QUrl url(server.baseUrl() + "/face.png");
    auto first = make(speaker("Speaker_A", "Ada", std::nullopt, url));
    auto second = make(speaker("Speaker_A", "Ada", std::nullopt, url), false, 32);
    ASSERT_TRUE(drainMainQueue([&] { return first->showsImage() && second->showsImage(); }));
    EXPECT_FALSE(first->placeholder()->isVisible());
    EXPECT_EQ(server.requests("/face.png").size(), 1u);
    // Corners stay clipped: the top-left pixel is outside the rounded square.
    EXPECT_NE(pixelAt(*first, QPoint(0, 0)), QColor(Qt::darkCyan));
    EXPECT_EQ(pixelAt(*first, QPoint(24, 24)), QColor(Qt::darkCyan));
    snapshot(*first, "speaker-avatar-photo");
}

TEST_F(Avatar, FailedTooLargeOrUnsafePhotosLeaveTheInitials) {
    server.on("GET", "/broken.png", Reply::json(200, "not an image"));
    server.on("GET", "/missing.png", Reply::json(404, "{}"));
    server.on("GET", "/huge.png", Reply::json(200, QByteArray(SpeakerAvatar::maxImageBytes + 10, 'x')));
    std::vector<std::unique_ptr<SpeakerAvatar>> avatars;
    for (const QString& path : {"/broken.png", "/missing.png", "/huge.png"}) {
        avatars.push_back(make(speaker("Speaker_A", "Ada", std::nullopt, QUrl(server.baseUrl() + path))));
    }
    // Plain http beyond this machine is never fetched.
    avatars.push_back(make(speaker("Speaker_A", "Ada", std::nullopt, QUrl("http://example.com/face.png"))));
    ASSERT_TRUE(drainMainQueue([&] {
        return std::none_of(avatars.begin(), avatars.end(), [](const auto& a) { return a->isLoading(); });
    }));
    for (const auto& a : avatars) {
        EXPECT_FALSE(a->showsImage());
        EXPECT_TRUE(a->placeholder()->isVisible());
        EXPECT_EQ(a->placeholder()->text(), "A");
    }
}

} // namespace
