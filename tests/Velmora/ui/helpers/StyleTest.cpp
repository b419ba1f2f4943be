// Named colours and images, fonts and text measurement, the shared styles.
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "support/Gallery.h"
#include "support/WholePaints.h"
#include "Platform/Bundle.h"
#include "support/TempDir.h"
#include "support/RecentLog.h"
#include "support/OwnProcess.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/domain/MeetingPlatform.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;

class StyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::useSourceResources();
        style::setMissingAssetHandler([this](const std::string& message) { missing.push_back(message); });
    }
    void TearDown() override { style::setMissingAssetHandler({}); }
    std::vector<std::string> missing;
};

TEST_F(StyleTest, EveryNamedColourAndImageOfTheTreeResolves) {
    for (const ColorAsset* asset : Assets::allColors) {
        EXPECT_TRUE(style::findColor(asset->name())) << asset->name();
        EXPECT_TRUE(asset->color().isValid());
    }
    for (const ImageAsset* asset : Assets::allImages) {
        EXPECT_FALSE(asset->image().isNull()) << asset->name();
    }
    EXPECT_EQ(Assets::allColors.size(), 47u);
    EXPECT_EQ(Assets::allImages.size(), 156u);
    EXPECT_TRUE(missing.empty()) << missing.front();
}

// A sheet of every colour and image for a person to look over.
TEST_F(StyleTest, CatalogueSheet) {
    QWidget sheet;
    style::setBackgroundColor(sheet, Qt::white);
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(4);
    int i = 0;
    constexpr int columns = 16;
    for (const ColorAsset* asset : Assets::allColors) {
        auto* swatch = new QLabel;
        swatch->setFixedSize(48, 24);
        style::setBackgroundColor(*swatch, asset->color());
        swatch->setToolTip(QString::fromUtf8(asset->name()));
        grid->addWidget(swatch, i / columns, i % columns);
        ++i;
    }
    i = (i / columns + 1) * columns;
    for (const ImageAsset* asset : Assets::allImages) {
        auto* picture = new QLabel;
        picture->setFixedSize(48, 48);
        picture->setPixmap(asset->pixmap({40, 40}, sheet.devicePixelRatioF()));
        picture->setAlignment(Qt::AlignCenter);
        grid->addWidget(picture, i / columns, i % columns);
        ++i;
    }
    sheet.adjustSize();
    EXPECT_FALSE(test::snapshot(sheet, "assets-catalogue").empty());
    EXPECT_TRUE(missing.empty());
}

TEST_F(StyleTest, TheTreeNamesEachAssetInLowerCamelCase) {
    struct Case {
        std::string_view member;
        std::string_view catalogue;
    };
    for (const auto& [member, catalogue] : {
             Case{Assets::Colors::Text::darkHeadings.name(), "dark-headings"},
             Case{Assets::Colors::Neutrals::neutral00.name(), "neutral-00"},
             Case{Assets::Colors::LoadingIndicator::loadingColor1.name(), "loading-color1"},
             Case{Assets::Colors::Ui::closeButton.name(), "closeButton"},
             Case{Assets::Colors::Background::close.name(), "close"},
             Case{Assets::V2::close.name(), "close"},
             Case{Assets::x.name(), "X"},
             Case{Assets::V2::paperclip.name(), "Paperclip"},
             Case{Assets::Logos::velmoraLogoGray.name(), "velmora_logo_gray"},
             Case{Assets::V2::Permissions::arrowsTipLeft.name(), "arrows-tip-left"},
             Case{Assets::V2::EmptyAskVelmora::Images::suggestedMeetingsImage.name(), "suggested_meetings_image"},
         }) {
        EXPECT_EQ(member, catalogue);
    }
    // Lookup is by name alone: the two "users" are distinct members of one entry.
    EXPECT_NE(&Assets::Meeting::users, &Assets::VelmoraEverywhere::users);
    EXPECT_EQ(Assets::Meeting::users.image().size(), Assets::VelmoraEverywhere::users.image().size());
}

// Names the code hands to the style module or the asset tree, and the images
// the domain asks for by file.
TEST_F(StyleTest, EveryImageAndColourNameUsedInTheCodeResolves) {
    const std::regex call(R"re(\b(icon|image|imageFile|color|findColor|setTextColor|tintedIcon)\((?:[^,()]*,\s*)?"([^"]+)")re");
    std::set<std::pair<std::string, std::string>> used;  // kind, name
    for (const char* folder : {"Velmora", "VelmoraKit"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(VELMORA_SOURCE_DIR) / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string source = text.str();
            if (source.find("ui/helpers/Style.h") == std::string::npos) continue;
            for (std::sregex_iterator it(source.begin(), source.end(), call), end; it != end; ++it) {
                const std::string fn = (*it)[1];
                const bool colour = fn == "color" || fn == "findColor" || fn == "setTextColor";
                used.emplace(colour ? "colour" : "image", (*it)[2]);
            }
        }
    }
    for (const auto& [kind, name] : used) {
        if (kind == "colour") {
            EXPECT_TRUE(style::findColor(name)) << "colour " << name;
        } else {
            EXPECT_TRUE(style::imageFile(name)) << "image " << name;
        }
    }
    for (auto platform : MeetingPlatform::allCases()) {
        const auto dir = fs::path(VELMORA_SOURCE_DIR) / "resources" / "images";
        EXPECT_TRUE(fs::exists(dir / (std::string(platform.iconName()) + ".png"))) << platform.iconName();
        EXPECT_TRUE(fs::exists(dir / (std::string(platform.placeholderName()) + ".png")))
            << platform.placeholderName();
    }
}

TEST_F(StyleTest, AMissingColourIsReportedOnceAtFirstUseAndDrawsTheFaultColour) {
    static constinit ColorAsset unknown{"no-such-colour"};
    EXPECT_TRUE(missing.empty());  // never earlier than the first use
    EXPECT_EQ(unknown.color(), style::missingColor);
    EXPECT_EQ(unknown.color(), style::missingColor);
    ASSERT_EQ(missing.size(), 1u);  // kept after the first look-up
    EXPECT_EQ(missing[0], "Unable to load color asset named no-such-colour.");
    EXPECT_EQ(style::color("no-such-colour"), style::missingColor);
    EXPECT_EQ(missing.size(), 2u);
}

TEST_F(StyleTest, AMissingImageIsReportedAtEveryUseAndGivesANullImage) {
    constexpr ImageAsset unknown{"no-such-image"};
    EXPECT_TRUE(unknown.image().isNull());
    EXPECT_TRUE(unknown.pixmap({16, 16}).isNull());
    ASSERT_EQ(missing.size(), 2u);
    EXPECT_EQ(missing[0], "Unable to load image asset named no-such-image.");
    // A name is never a path.
    EXPECT_FALSE(style::imageFile("../images/close"));
}

TEST_F(StyleTest, CatalogueColoursAreTheCataloguesValues) {
    EXPECT_EQ(Assets::Colors::Neutrals::neutral00.color(), QColor(Qt::white));
    EXPECT_EQ(style::color("dark-headings"), style::hex("#16171B"));
    // The colour "close" and the image "close" never interfere.
    EXPECT_TRUE(style::findColor("close"));
    EXPECT_TRUE(style::imageFile("close"));
    EXPECT_EQ(style::color("semitransparent-small-body").alpha(), 0x99);
    EXPECT_EQ(style::hex("F0A"), QColor(255, 0, 170));
}

TEST_F(StyleTest, IconsAreDrawnAtThePixelRatioAndTintedAsTemplates) {
    const QColor tint(0x6B, 0x3F, 0xA0);
    const QPixmap pixmap = style::icon("close", {24, 24}, tint, 2);
    ASSERT_FALSE(pixmap.isNull());
    EXPECT_EQ(pixmap.size(), QSize(48, 48));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(24, 24));
    const QImage image = pixmap.toImage();
    std::set<QRgb> opaque;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255) opaque.insert(image.pixel(x, y));
        }
    }
    ASSERT_FALSE(opaque.empty());
    EXPECT_EQ(opaque, std::set<QRgb>{tint.rgba()});
    // Drawn pictures are shared between their users: a tint colours the user's
    // copy, never the picture the next one gets.
    const auto opaqueColours = [](const QImage& picture) {
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (qAlpha(picture.pixel(x, y)) == 255) colours.insert(picture.pixel(x, y));
        return colours;
    };
    EXPECT_NE(opaqueColours(style::image("close", {24, 24}, 2)), std::set<QRgb>{tint.rgba()});
    EXPECT_EQ(opaqueColours(style::icon("close", {24, 24}, QColor(Qt::red), 2).toImage()), std::set<QRgb>{QColor(Qt::red).rgba()});
    // A wide picture is fitted into the box, centred, proportions kept.
    const QImage wide = style::image("chrome_placeholder", {32, 32});
    EXPECT_EQ(qAlpha(wide.pixel(16, 2)), 0);
    EXPECT_GT(qAlpha(wide.pixel(16, 16)), 0);
}

TEST(FontsTest, EnumerationsReadTheirRawValuesExactly) {
    EXPECT_EQ(rawValue(FontFamily::matterSQ), "MatterSQTrial");
    EXPECT_EQ(fontFamilyFromRaw("MatterSQTrial"), FontFamily::matterSQ);
    EXPECT_EQ(fontFamilyFromRaw("Matter SQ Trial"), std::nullopt);
    for (auto [weight, raw] : {std::pair{FontWeight::bold, "-Bold"}, {FontWeight::heavy, "-Heavy"},
                               {FontWeight::light, "-Light"}, {FontWeight::medium, "-Medium"},
                               {FontWeight::regular, "-Regular"}, {FontWeight::semibold, "-SemiBold"}}) {
        EXPECT_EQ(rawValue(weight), raw);
        EXPECT_EQ(fontWeightFromRaw(raw), weight);
    }
    EXPECT_EQ(fontWeightFromRaw("-semibold"), std::nullopt);
    for (auto [size, raw] : {std::pair{FontSize::h1, 40.0}, {FontSize::h2, 32.0}, {FontSize::h3, 24.0},
                             {FontSize::h4, 18.0}, {FontSize::h5, 15.0}, {FontSize::small_body, 13.0},
                             {FontSize::subtitle_body, 12.0}, {FontSize::extra_large, 64.0}}) {
        EXPECT_EQ(rawValue(size), raw);
        EXPECT_EQ(fontSizeFromRaw(raw), size);
    }
    EXPECT_EQ(fontSizeFromRaw(14), std::nullopt);
    EXPECT_EQ(fontSizeFromRaw(15.5), std::nullopt);
}

// Texts like the Learn page's "14 of 14 Completed 🎉" draw the emoji from a
// colour emoji face of this desktop (scripts/setup.sh installs one), not a
// missing-glyph box.
TEST(FontsTest, EmojiInTheBundledFacesTextAreDrawnFromAnEmojiFace) {
    test::useSourceResources();
    ASSERT_TRUE(style::registerFonts());
    QTextLayout layout(QStringLiteral("14 of 14 Completed \U0001F389"), Font::smallBody());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    bool drawn = false;
    for (const auto& run : layout.glyphRuns()) {
        if (run.rawFont().supportsCharacter(char32_t(0x1F389))) drawn = true;
    }
    EXPECT_TRUE(drawn);
}

TEST(FontsTest, ReadyMadeFontsUseTheBundledFacesAtPixelSizes) {
    test::useSourceResources();
    ASSERT_TRUE(style::registerFonts());
    struct Case {
        const QFont& font;
        int pixels;
        QFont::Weight weight;
    };
    for (const auto& [font, pixels, weight] : {
             Case{Font::h1(), 40, QFont::Normal}, Case{Font::h2(), 32, QFont::Normal},
             Case{Font::h3(), 24, QFont::Normal}, Case{Font::h4(), 18, QFont::Normal},
             Case{Font::h5(), 15, QFont::Medium}, Case{Font::bodyRegular(), 15, QFont::Normal},
             Case{Font::bodyMedium(), 15, QFont::Medium}, Case{Font::bodyBold(), 15, QFont::Bold},
             Case{Font::smallBody(), 13, QFont::Normal}, Case{Font::smallBodyBold(), 13, QFont::Bold},
             Case{Font::subtitleBody(), 12, QFont::Normal}, Case{NSFont::h1(), 40, QFont::Normal},
             Case{NSFont::h4(), 18, QFont::Normal}, Case{NSFont::h5(), 15, QFont::Normal},
             Case{NSFont::subtitleBody(), 12, QFont::Normal}, Case{NSFont::body(), 15, QFont::Normal},
             Case{NSFont::smallBody(), 13, QFont::Normal},
         }) {
        EXPECT_EQ(font.pixelSize(), pixels);
        EXPECT_EQ(font.weight(), weight);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), "Inter");
        EXPECT_EQ(info.weight(), weight);
    }
    EXPECT_EQ(&Font::h1(), &Font::h1());  // made once and shared
    EXPECT_EQ(Font::custom(FontWeight::regular, FontSize::small_body), Font::smallBody());
    EXPECT_EQ(Font::custom(FontWeight::medium, FontSize::h5), Font::h5());
    EXPECT_EQ(Font::h5(), Font::bodyMedium());
    EXPECT_EQ(NSFont::h5(), NSFont::body());
    EXPECT_EQ(QFontInfo(style::font("MatterSQTrial-SemiBold", 20)).styleName(), "Semi Bold");
    EXPECT_EQ(QFontInfo(style::font("MatterSQTrial-Heavy", 20)).weight(), QFont::ExtraBold);
}

// Fonts named while registration waits are the bundled faces once it has
// happened, and a label measured in between measures again.
TEST(FontsTest, DeferredFacesServeTheFontsNamedMeanwhile) {
    test::useSourceResources();
    style::deferFontRegistration();
    const QFont named = style::font("MatterSQTrial-Bold", 40);
    EXPECT_FALSE(QFontDatabase::families().contains("Inter")); // nothing registered yet
    QLabel early(QStringLiteral("Velmora"));
    early.setFont(named);
    const QSize before = early.sizeHint();
    ASSERT_TRUE(style::registerFonts());
    const QFontInfo info(named);
    EXPECT_EQ(info.family(), "Inter");
    EXPECT_EQ(info.weight(), QFont::Bold);
    QLabel fresh(QStringLiteral("Velmora"));
    fresh.setFont(named);
    EXPECT_NE(fresh.sizeHint(), before);
    EXPECT_EQ(early.sizeHint(), fresh.sizeHint());
    // Once registered, fonts register nothing more and stay the bundled faces.
    EXPECT_EQ(QFontInfo(style::font("MatterSQTrial-Light", 12)).family(), "Inter");
}

// A launch shows its loading screen, which draws no text, before the faces are
// registered: its labels measure again, and the window is not painted again.
TEST(FontsTest, DeferredFacesMeasureShownLabelsAgainWithoutRepaintingTheWindow) {
    test::useSourceResources();
    style::deferFontRegistration();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Velmora"));
    label->setFont(style::font("MatterSQTrial-Bold", 40));
    (new QHBoxLayout(&window))->addWidget(label);
    window.resize(400, 200);
    test::WholePaints paints;
    window.installEventFilter(&paints);
    window.show();
    QTRY_VERIFY(paints.count > 0);
    const QSize before = label->sizeHint();
    const int painted = paints.count;
    ASSERT_TRUE(style::registerFonts());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_NE(label->sizeHint(), before);
    EXPECT_EQ(paints.count, painted);
}

// At launch the faces' folder goes to the font configuration before Qt first
// reads its database: Qt then lists the faces with the system's, none is
// registered one by one, and a file fontconfig would not take is reported.
// Each case in a process of its own, where Qt has read no font yet.
TEST(FontsTest, FacesAddedAheadAreListedWithTheSystemsAndAFileNotTakenIsReported) {
    const QByteArray child = qgetenv("VELMORA_FACES_AHEAD_CHILD");
    if (child.isEmpty()) {
        for (const char* which : {"bundled", "withBrokenFile"}) test::expectPassesInOwnProcess({{"VELMORA_FACES_AHEAD_CHILD", which}});
        return;
    }
    test::TempDir resources;
    if (child == "withBrokenFile") {
        fs::create_directories(resources.path() / "fonts");
        for (const char* face : {"Inter-Regular.otf", "Inter-Bold.otf"}) {
            fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "resources" / "fonts" / face, resources.path() / "fonts" / face);
        }
        resources.write("fonts/Broken.otf", "not a font");
        platform::Bundle::setResourcesDirectory(resources.path());
    } else {
        test::useSourceResources();
    }
    style::addBundledFacesAhead();
    ASSERT_TRUE(style::registerFonts());
    const QFontInfo bold(style::font("MatterSQTrial-Bold", 20));
    EXPECT_EQ(bold.family(), "Inter");
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(0).isEmpty()); // nothing registered one by one
    EXPECT_EQ(test::wasLogged("failLoadFont", "cannot load font file Broken.otf"), child == "withBrokenFile");
}

TEST(FontsTest, MissingFacesFallBackToTheDefaultFamily) {
    test::TempDir empty;
    platform::Bundle::setResourcesDirectory(empty.path());
    EXPECT_FALSE(style::registerFonts());
    const QFont font = style::font("MatterSQTrial-Bold", 15);
    EXPECT_EQ(font.pixelSize(), 15);
    EXPECT_FALSE(QFontInfo(font).family().isEmpty());
    EXPECT_GT(stringWidth("Velmora", font), 0);
    platform::Bundle::setResourcesDirectory(std::nullopt);
}

TEST(FontsTest, TextIsMeasuredUnwrappedAndRoundedUp) {
    test::useSourceResources();
    const QFont& font = NSFont::h5();
    const double one = stringHeight("Short", font);
    EXPECT_GT(one, 0);
    EXPECT_EQ(stringHeight("Short\nA much longer second line", font), 2 * one);
    EXPECT_EQ(stringWidth("Short\nA much longer second line", font), stringWidth("A much longer second line", font));
    const double width = stringWidth("Velmora", font);
    EXPECT_EQ(width, std::ceil(width));
    EXPECT_EQ(stringWidth("", font), 0);
}

TEST(FontsTest, ClockTextsReadAsSeconds) {
    for (auto [text, seconds] : {std::pair{"1:05", 65.0}, {"01:02:03", 3723.0}, {"45", 0.0}, {"", 0.0},
                                 {"1:2:3:4", 0.0}, {"1::30", 90.0}, {"x:1:30", 90.0}, {"-1:30", -30.0},
                                 {"1:75", 135.0}, {"+2:00", 120.0}, {":1:30:", 90.0}, {"1:3a", 0.0}}) {
        EXPECT_EQ(secondsFromTimestamp(text), seconds) << text;
    }
}

class StylesTest : public ::testing::Test {
protected:
    void SetUp() override { test::useSourceResources(); }
};

TEST_F(StylesTest, EditModeButtonsKeepTheirSizeAndColoursByStyle) {
    using S = EditModeButtonStyle::Style;
    struct Case {
        S style;
        QColor foreground, background, border;
        const char* name;
    };
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    for (const auto& c : {Case{S::cancel, Styles::red(), Qt::transparent, Styles::red(), "cancel"},
                          Case{S::delete_, Qt::white, Styles::red(), Styles::red(), "delete"},
                          Case{S::save, Qt::black, Qt::transparent, Qt::black, "save"}}) {
        const EditModeButtonStyle style(c.style);
        EXPECT_EQ(style.foregroundColor, c.foreground) << c.name;
        EXPECT_EQ(style.backgroundColor, c.background) << c.name;
        EXPECT_EQ(style.borderColor, c.border) << c.name;
        EXPECT_EQ(style.width, 80);
        EXPECT_EQ(style.height, 40);
        EXPECT_EQ(style.cornerRadius, 8);
        EXPECT_EQ(style.borderWidth, 2);
        layout->addWidget(new EditModeButton(c.name, c.style));
    }
    auto* longTitle = new EditModeButton("A title far longer than the button", S::save);
    layout->addWidget(longTitle);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    EXPECT_EQ(longTitle->size(), QSize(80, 40));
    EXPECT_EQ(longTitle->font().pixelSize(), 16);

    auto* remove = static_cast<EditModeButton*>(layout->itemAt(1)->widget());
    const QImage picture = remove->grab().toImage();
    EXPECT_EQ(picture.pixelColor(6, 20), Styles::red());  // filled, away from the title
    QSignalSpy clicked(remove, &QAbstractButton::clicked);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    test::snapshot(row, "styles-edit-mode-buttons");
}

TEST_F(StylesTest, CardPadsItsContentOnAWhiteRoundedCard) {
    QWidget ground;
    style::setBackgroundColor(ground, style::color("neutral-50"));
    auto* layout = new QHBoxLayout(&ground);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* content = new QLabel("Card content");
    content->setFont(Font::bodyRegular());
    content->setFixedSize(120, 40);
    QWidget* card = Styles::card(content);
    layout->addWidget(card);
    ground.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground));
    EXPECT_EQ(card->size(), QSize(120 + 36, 40 + 36));
    EXPECT_EQ(content->geometry().topLeft(), QPoint(18, 18));
    const QImage picture = card->grab().toImage();
    EXPECT_EQ(picture.pixelColor(10, 10), QColor(Qt::white));  // inside the card
    EXPECT_NE(picture.pixelColor(1, 1), QColor(Qt::white));    // outer padding
    test::snapshot(ground, "styles-card");
}

TEST_F(StylesTest, PlainButtonsShowOnlyTheirContentAndTransparentOnesNothing) {
    QWidget ground;
    auto* layout = new QHBoxLayout(&ground);
    auto* button = new VelmoraButton;
    auto* label = new QLabel("Plain");
    button->contentLayout()->addWidget(label);
    auto* hidden = new VelmoraButton;
    Styles::transparentButton(*hidden);
    layout->addWidget(button);
    layout->addWidget(hidden);
    ground.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ground));
    EXPECT_EQ(button->size(), label->size());
    EXPECT_EQ(hidden->size(), QSize(0, 0));
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_TRUE(button->isDown());
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(hidden->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace velmora::app
