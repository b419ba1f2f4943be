// Inline references: splitting typed text at " @", the query built from a
// line of entries, the rows a sent question is drawn in, and the reference
// made from a picked memory item.
#include <gtest/gtest.h>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/ReferenceTextFieldViewModel.h"
#include "Velmora/ask/ReferenceTextView.h"
#include "Velmora/ask/VmReferenceTextField.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "VelmoraKit/system/VelmoraKit.h"
#include "support/Gallery.h"

namespace references_test {

using namespace velmora;
using namespace velmora::app;
using Type = ReferenceTextInput::TextType;
using RowKind = VmReferenceTextField::RowItem::Kind;

namespace {

// "t:hello" for a text entry, "@" for a reference entry without a reference, "#name" for a chip.
std::vector<std::string> shape(const std::vector<ReferenceTextInput>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (!e.isReference()) {
            out.push_back("t:" + e.query);
        } else {
            out.push_back(e.reference ? "#" + e.query : e.query);
        }
    }
    return out;
}

std::shared_ptr<GeneralReference> reference(const std::string& id, const std::string& name, const std::string& type = "snapshot") {
    auto r = std::make_shared<GeneralReference>();
    r->id = id;
    r->name = name;
    r->type = type;
    return r;
}

std::shared_ptr<MemoryItem> item(const std::string& kind, const std::string& title) {
    return *MemoryItem::decode(JSON::parse(R"({"id": "m-)" + kind + R"(", "title": ")" + title + R"(", "bundle_identifier": "com.example.none", "type": ")" +
                                           kind + R"(", "deep_link": "https://example.com/x", "c_at": "2024-05-02T09:15:00Z", "content": "c"})"));
}

TEST(InlineReferences, SplittingAtBlankAt) {
    struct Case {
        std::string text;
        std::optional<std::vector<std::string>> split;
    };
    const Case cases[] = {
        {"hello @", std::vector<std::string>{"t:hello", "@"}},
        {"hello @wor", std::vector<std::string>{"t:hello", "@", "t:wor"}},
        {" @", std::vector<std::string>{"@"}},
        {"@", std::vector<std::string>{"@"}},
        {"a @ @b", std::vector<std::string>{"t:a", "@", "@", "t:b"}},
        {"a @b @c", std::vector<std::string>{"t:a", "@", "t:b", "@", "t:c"}},
        {"x@y", std::nullopt},
        {"@abc", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto split = ReferenceTextInput(Type::stringText, c.text).splitReferences();
        ASSERT_EQ(split.has_value(), c.split.has_value());
        if (split) {
            EXPECT_EQ(shape(*split), *c.split);
        }
    }
    EXPECT_FALSE(ReferenceTextInput(Type::stringReference, "x @y").splitReferences());
}

TEST(InlineReferences, EntriesTakeTheirTextByKindAndAlwaysAFreshId) {
    EXPECT_EQ(ReferenceTextInput(Type::stringReference, "typed").query, "@");
    EXPECT_EQ(ReferenceTextInput(Type::stringText, "typed", reference("r", "Plan")).query, "Plan");
    EXPECT_EQ(ReferenceTextInput(Type::stringText, "typed").query, "typed");

    std::set<std::string> ids;
    auto split = *ReferenceTextInput(Type::stringText, "a @b @c").splitReferences();
    for (const auto& e : split) ids.insert(e.id);
    for (int i = 0; i < 20; ++i) ids.insert(ReferenceTextInput(Type::stringText, "").id);
    EXPECT_EQ(ids.size(), split.size() + 20);
    for (const auto& id : ids) EXPECT_EQ(id.find_first_not_of(VelmoraKit::Util::alphabet), std::string::npos);
}

TEST(InlineReferences, ReferenceJSONNamesThePlaceholder) {
    ReferenceTextInput chip(Type::stringReference, "", reference("X", "Q3", "transcript"));
    EXPECT_EQ(chip.referenceJSON(2), JSON::parse(R"({"id": "X", "type": "transcript", "name": "reference_2"})"));
    EXPECT_EQ(ReferenceTextInput(Type::stringText, "x").referenceJSON(0), JSON::parse("{}"));
    EXPECT_EQ(*reference("same", "one"), *reference("same", "two"));
}

TEST(SubmittedQuery, BuildingTable) {
    struct Case {
        const char* what;
        std::vector<ReferenceTextInput> entries;
        std::string text, referenceText;
        std::vector<std::string> names;
        std::size_t pieces;
    };
    const Case cases[] = {
        {"chips between words",
         {ReferenceTextInput(Type::stringText, "Compare"), ReferenceTextInput(Type::stringReference, "", reference("a", "Q3 plan")),
          ReferenceTextInput(Type::stringText, "with"), ReferenceTextInput(Type::stringReference, "", reference("b", "Q4 plan"))},
         " Compare Q3 plan with Q4 plan", " Compare reference_0 with reference_1", {"reference_0", "reference_1"}, 4},
        {"an open search adds nothing",
         {ReferenceTextInput(Type::stringText, "a"), ReferenceTextInput(Type::stringReference, "@"),
          ReferenceTextInput(Type::stringReference, "", reference("c", "C"))},
         " a C", " a reference_0", {"reference_0"}, 2},
        {"one empty text entry", {ReferenceTextInput(Type::stringText, "")}, " ", " ", {}, 1},
        {"nothing", {}, "", "", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto q = VmTextFieldQuery::build(c.entries);
        EXPECT_EQ(q.text, c.text);
        EXPECT_EQ(q.referenceText, c.referenceText);
        std::vector<std::string> names;
        for (const auto& r : q.references) names.push_back(r["name"].stringValue());
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(q.originalInput.size(), c.pieces);
    }
}

TEST(SubmittedQuery, ContentIsAnyCharacterButWhitespace) {
    struct Case {
        std::string text;
        bool content;
    };
    for (const auto& c : {Case{"  \n", false}, Case{" ", false}, Case{"", false}, Case{"\t\u00a0", false}, Case{" a ", true}, Case{"\n.", true}}) {
        EXPECT_EQ(VmReferenceTextField::hasContent(c.text), c.content) << "'" << c.text << "'";
    }
}

TEST(SubmittedQuery, RowLayoutTable) {
    using Input = std::vector<VmTextFieldQuery::OriginalInput>;
    const QFont& font = NSFont::body();
    const double w = stringWidth(QStringLiteral("word"), font);
    const double blanks = stringWidth(QStringLiteral("  "), font);
    const double wordHeight = stringHeight(QStringLiteral("word"), font) + 2;
    const double chip = 35;
    const double chipW = 0.5 * chip + stringWidth(QStringLiteral("Doc"), font) + 32;
    auto text = [](std::string t) { return VmTextFieldQuery::OriginalInput(VmTextFieldQuery::TextPiece{std::move(t)}); };
    auto ref = [](std::string n) { return VmTextFieldQuery::OriginalInput(VmTextFieldQuery::ReferencePiece{{}, std::move(n)}); };
    struct Case {
        const char* what;
        Input input;
        double maxWidth;
        std::vector<std::vector<std::string>> rows; // "#" before a chip's text
        std::vector<double> heights;
    };
    const Case cases[] = {
        {"nothing", {}, 300, {{}}, {0}},
        {"words on one row", {text(" word  word ")}, 300, {{"word", "word"}}, {wordHeight}},
        {"a row closes before the word that reaches the width", {text("word word word")}, 2 * (blanks + w) + 1,
         {{"word", "word"}, {"word"}}, {wordHeight, wordHeight}},
        {"a chip raises its row", {text("word"), ref("Doc")}, 300, {{"word", "#Doc"}}, {chip + 2}},
        {"a chip that does not fit starts a row", {text("word"), ref("Doc")}, blanks + w + chipW - 1, {{"word"}, {"#Doc"}},
         {wordHeight, chip + 2}},
        {"a first word wider than the row closes an empty row", {text("word")}, w, {{}, {"word"}}, {0, wordHeight}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto rows = VmReferenceTextField::rows(c.input, c.maxWidth, chip);
        std::vector<std::vector<std::string>> got;
        std::vector<double> heights;
        for (const auto& row : rows) {
            std::vector<std::string> items;
            for (const auto& i : row.items) items.push_back((i.kind == RowKind::chip ? "#" : "") + i.text.toStdString());
            got.push_back(items);
            heights.push_back(row.height);
        }
        EXPECT_EQ(got, c.rows);
        EXPECT_EQ(heights, c.heights);
    }
}

TEST(ReferenceModel, APickedItemBecomesAReferenceForTheWaitingEntry) {
    struct Case {
        std::string kind, title, type, name;
    };
    const Case cases[] = {
        {"transcription", "<b>Standup</b> notes", "transcript", "Standup notes"},
        {"abstract", "<b><b>Plan</b>", "snapshot", "Plan"},
        {"file", "<B>Big</B>", "snapshot", "<B>Big</B>"},
        {"web_history", "<u>u</u>", "snapshot", "u"},
        {"web", "w", "snapshot", "w"},
    };
    test::useSourceResources();
    ReferenceTextFieldViewModel model;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        model.idReference = "entry-" + c.kind;
        model.setReference(item(c.kind, c.title));
        const auto r = model.reference.value();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->id, "m-" + c.kind);
        EXPECT_EQ(r->type, c.type);
        EXPECT_EQ(r->name, c.name);
        EXPECT_EQ(r->forReferenceId, "entry-" + c.kind);
        EXPECT_FALSE(r->icon.isNull()); // the generic icon for an application that is not installed
    }
    ReferenceTextFieldViewModel fresh;
    fresh.setReference(item("web", "w"));
    EXPECT_EQ(fresh.reference.value()->forReferenceId, "");
}

TEST(ReferenceChip, SizesFollowItsHeightAndItsWidthTheRowEstimate) {
    test::useSourceResources();
    ReferenceTextView chip(NSImage::defaultAppIcon().bitmap(), QStringLiteral("Quarterly plan"), 24);
    EXPECT_EQ(chip.height(), 24);
    EXPECT_EQ(chip.iconSquare().size(), QSizeF(12, 12));
    EXPECT_DOUBLE_EQ(ReferenceTextView::chipWidth(QStringLiteral("Quarterly plan"), 24),
                     stringWidth(QStringLiteral("Quarterly plan"), ReferenceTextView::chipFont()) + 12 + 32);
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Quarterly plan"));
    test::snapshot(chip, "references-reference-chip");
    ReferenceTextView tall(NSImage::defaultAppIcon().bitmap(), QStringLiteral("Standup"), 35);
    test::snapshot(tall, "references-reference-chip-35");
}

} // namespace

}  // namespace references_test
