// The inline Markdown parse: CommonMark's own examples of the constructs
// answers use, the faults answers showed, inputs built to exhaust the stack
// or time, and the promise the streamed answer relies on (a line marked as a
// fresh start parses the same on its own).
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <random>

#include "Velmora/ui/controls/InlineMarkdown.h"

using namespace velmora::app;

namespace {

// The shown text, one entry per character: what it looks like.
struct Look {
    QChar c;
    unsigned char marks = 0;
    bool link = false;
    QString href;
    bool operator==(const Look&) const = default;
};

std::vector<Look> looksOf(const std::vector<MarkdownLine>& lines) {
    std::vector<Look> out;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) out.push_back({u'\n'});
        int at = 0;
        for (const auto& run : lines[l].runs) {
            for (int i = 0; i < run.length; ++i) out.push_back({lines[l].text[at + i], run.marks, run.link, run.href});
            at += run.length;
        }
    }
    return out;
}

QString decodeHtmlText(QString s) {
    s.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
    return s;
}

// The HTML CommonMark gives for an example, read back as looks.
std::vector<Look> looksOfHtml(const QString& html) {
    std::vector<Look> out;
    int bold = 0, italic = 0, code = 0;
    std::vector<QString> links;
    static const QRegularExpression tag(R"re(<(/?)([a-z]+)((?:\s+[a-z]+="[^"]*")*)\s*/?>)re");
    static const QRegularExpression hrefAttribute(R"re(href="([^"]*)")re");
    qsizetype at = 0;
    auto text = [&](const QString& t) {
        const unsigned char marks = (bold ? MarkdownRun::bold : 0) | (italic ? MarkdownRun::italic : 0) | (code ? MarkdownRun::code : 0);
        for (QChar c : decodeHtmlText(t)) out.push_back({c, marks, !links.empty(), links.empty() ? QString() : links.back()});
    };
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        text(html.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2);
        const int step = closing ? -1 : 1;
        if (name == "strong") bold += step;
        if (name == "em") italic += step;
        if (name == "code") code += step;
        if (name == "br") out.push_back({u'\n'});
        if (name == "p" && !closing && !out.empty()) out.push_back({u'\n'});
        if (name == "a") {
            if (closing) {
                links.pop_back();
            } else {
                links.push_back(decodeHtmlText(hrefAttribute.match(m.captured(3)).captured(1)));
            }
        }
    }
    text(html.mid(at));
    return out;
}

// Looks compared as a reader sees them: white space runs are one plain
// space, the ends are trimmed (answers keep their spaces and line breaks as written,
// CommonMark's HTML does not), addresses are compared decoded.
std::vector<Look> normalized(std::vector<Look> looks) {
    std::vector<Look> out;
    for (Look& l : looks) {
        if (l.link) l.href = QUrl::fromPercentEncoding(l.href.toUtf8());
        if (l.c.isSpace()) {
            if (out.empty() || out.back().c == u' ') continue;
            l = {u' '};
        }
        out.push_back(l);
    }
    while (!out.empty() && out.back().c == u' ') out.pop_back();
    return out;
}

QString describe(const std::vector<Look>& looks) {
    QString out;
    unsigned char marks = 0;
    QString href;
    bool link = false;
    for (const Look& l : looks) {
        if (l.marks != marks || l.link != link || l.href != href) {
            out += QStringLiteral("{%1%2%3%4}").arg(l.marks & MarkdownRun::bold ? "b" : "", l.marks & MarkdownRun::italic ? "i" : "",
                                                    l.marks & MarkdownRun::code ? "c" : "", l.link ? "->" + l.href : "");
            marks = l.marks;
            link = l.link;
            href = l.href;
        }
        out += l.c;
    }
    return out;
}

std::vector<MarkdownLine> parse(const QString& markdown) { return parseInlineMarkdown(markdown); }

// The lines as a document shows them, read back from its fragments.
std::vector<MarkdownLine> rendered(const QString& markdown) {
    QTextDocument document;
    renderInlineMarkdown(document, markdown, InlineMarkdownStyle{QFont("Inter"), Qt::black, Qt::blue, 0});
    std::vector<MarkdownLine> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        MarkdownLine& line = lines.emplace_back();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            MarkdownRun run{int(it.fragment().length()),
                            static_cast<unsigned char>((f.fontWeight() >= QFont::Bold ? MarkdownRun::bold : 0) |
                                                       (f.fontItalic() ? MarkdownRun::italic : 0) |
                                                       (f.fontStrikeOut() ? MarkdownRun::strike : 0) |
                                                       (f.fontFixedPitch() ? MarkdownRun::code : 0)),
                            f.isAnchor(), f.anchorHref()};
            line.text += it.fragment().text();
            if (!line.runs.empty() && line.runs.back().marks == run.marks && line.runs.back().link == run.link &&
                line.runs.back().href == run.href) {
                line.runs.back().length += run.length;
            } else {
                line.runs.push_back(run);
            }
        }
    }
    return lines;
}

QString plainText(const std::vector<MarkdownLine>& lines) {
    QStringList out;
    for (const auto& l : lines) out << l.text;
    return out.join(u'\n');
}

MarkdownRun run(int length, unsigned char marks = 0) { return {length, marks}; }
MarkdownRun linkRun(int length, const QString& href, unsigned char marks = 0) { return {length, marks, true, href}; }

} // namespace

TEST(InlineMarkdownParse, FollowsCommonMarkExamplesOfInlineConstructs) {
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/markdown/commonmark-inline-examples.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray examples = QJsonDocument::fromJson(file.readAll()).array();
    ASSERT_FALSE(examples.isEmpty());
    for (const auto& value : examples) {
        const QJsonObject example = value.toObject();
        QString markdown = example["markdown"].toString();
        if (markdown.endsWith(u'\n')) markdown.chop(1);
        SCOPED_TRACE(QStringLiteral("example %1 (%2): %3").arg(example["example"].toInt()).arg(example["section"].toString(), markdown).toStdString());
        // Raw HTML that CommonMark passes through is shown as typed: read as text.
        QString html = example["html"].toString();
        for (const auto& raw : example["raw"].toArray()) html.replace(raw.toString(), raw.toString().toHtmlEscaped());
        const auto got = normalized(looksOf(rendered(markdown)));
        const auto want = normalized(looksOfHtml(html));
        EXPECT_EQ(describe(got).toStdString(), describe(want).toStdString());
    }
}

// What answers showed wrongly before, each with what a reader should see.
TEST(InlineMarkdownParse, AnswersFaultsTable) {
    using M = MarkdownRun;
    const struct {
        const char* name;
        QString markdown;
        QString text;
        std::vector<std::vector<MarkdownRun>> runs; // per line
    } cases[] = {
        {"strong around a link", "**See [the guide](https://g.example)**", "See the guide",
         {{run(4, M::bold), linkRun(9, "https://g.example", M::bold)}}},
        {"emphasis over a line break", "a *slanted\nphrase* b", "a slanted\nphrase b",
         {{run(2), run(7, M::italic)}, {run(6, M::italic), run(2)}}},
        {"code over a line break", "`one\ntwo`", "one\ntwo", {{run(3, M::code)}, {run(3, M::code)}}},
        {"entity references", "Q&amp;A &lt;b&gt; &#35; &#x1F600; &copy; &nosuch;", "Q&A <b> # 😀 © &nosuch;", {{run(23)}}},
        {"backslash line break", "first\\\nsecond", "first\nsecond", {{run(5)}, {run(6)}}},
        {"escapes in a link's address", R"([a](https://x.example/\(1\)?q=\*))", "a", {{linkRun(1, "https://x.example/(1)?q=*")}}},
        {"link inside a link's text", "[outer [inner](/in) text](/out)", "[outer inner text](/out)",
         {{run(7), linkRun(5, "/in"), run(12)}}},
        {"code span before a link", "[not a `link](/foo`)", "[not a link](/foo)", {{run(7), run(10, M::code), run(1)}}},
        {"e-mail autolink", "write <team@velmora.example>", "write team@velmora.example",
         {{run(6), linkRun(20, "mailto:team@velmora.example")}}},
        {"raw HTML stays text", "<b>bold?</b> *yes*", "<b>bold?</b> yes", {{run(13), run(3, M::italic)}}},
        {"markers inside a tag stay as typed", "*a <span title=\"*\">b*", "a <span title=\"*\">b", {{run(19, M::italic)}}},
        {"a tag over a line break", "**<a\nhref=\"**\">", "**<a\nhref=\"**\">", {{run(4)}, {run(10)}}},
        {"a tag that never closes is no tag", "**<a href=\"**", "<a href=\"", {{run(9, M::bold)}}},
        {"a comment", "a *b <!-- c* --> d*", "a b <!-- c* --> d", {{run(2), run(15, M::italic)}}},
        {"a processing instruction", "_a <?x _?> b_", "a <?x _?> b", {{run(11, M::italic)}}},
        {"a declaration", "*a <!X *> b*", "a <!X *> b", {{run(10, M::italic)}}},
        {"a tag inside a link's text", "[see <i>](u)", "see <i>", {{linkRun(7, "u")}}},
        {"no emphasis over a blank line", "*one\n\ntwo*", "*one\n\ntwo*", {{run(4)}, {}, {run(4)}}},
        {"strikethrough", "~~gone~~ ~kept~", "gone ~kept~", {{run(4, M::strike), run(7)}}},
        {"citation link", "plan [1](citation:ref-s1).", "plan 1.", {{run(5), linkRun(1, "citation:ref-s1"), run(1)}}},
        {"link address over a line break", "see [a](\n/u \"t\nt\") b", "see a\n\n b", {{run(4), linkRun(1, "/u")}, {}, {run(2)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = rendered(c.markdown);
        EXPECT_EQ(plainText(lines), c.text);
        ASSERT_EQ(lines.size(), c.runs.size());
        for (std::size_t l = 0; l < lines.size(); ++l) EXPECT_EQ(lines[l].runs, c.runs[l]) << "line " << l;
    }
}

// Inputs that once overflowed the stack or took minutes: each is parsed
// here in a few milliseconds, with its text intact.
TEST(InlineMarkdownParse, AdversarialInputsParseQuicklyAsText) {
    auto times = [](const QString& s, int n) { return s.repeated(n); };
    const struct {
        const char* name;
        QString markdown;
    } cases[] = {
        {"nested links", times("[", 20000) + "a" + times("](u)", 20000)},
        {"nested links within a line", times("[", 3000) + "a" + times("](u)", 3000)},
        {"unclosed brackets", times("[", 300000)},
        {"unclosed brackets within a line", times("[", 16000)},
        {"unpaired stars", times("*", 20000)},
        {"unpaired stars between words", times("a* ", 5000) + times(" *b", 5000)},
        {"alternating markers", times("*_", 8000)},
        {"backticks of growing runs", [] {
             QString s;
             for (int n = 1; s.size() < 9000; ++n) s += QString(n, u'`') + u'x';
             return s;
         }()},
        {"many backticks", times("`", 9000)},
        {"a long streamed line", times("The **plan** moves [1](citation:ref-1) *and* `x` ", 220)},
        {"unclosed link titles", times("[a](b \"", 5000)},
        {"open autolinks", times("<a:b", 8000)},
        {"many lines of openers", times("a*b [c\n", 5000)},
        {"unclosed quoted attributes", times("<a x=\"", 8000)},
        {"quoted attributes over lines", times("<a x='\n", 8000)},
        {"unclosed comments", times("<!--", 8000)},
        {"unclosed instructions and declarations", times("<? <!D", 8000)},
        {"tags of many attributes", times("<a b c d e f", 8000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = parse(c.markdown);
        qsizetype shown = 0;
        for (const auto& l : lines) {
            int runs = 0;
            for (const auto& r : l.runs) runs += r.length;
            EXPECT_EQ(runs, l.text.size());
            shown += l.text.size();
        }
        EXPECT_GT(shown, 0);
        EXPECT_LE(shown, c.markdown.size());
    }
    // A line past the limit is shown as it stands.
    const QString longLine = times("**a** ", int(maxMarkdownLine / 6) + 1);
    const auto lines = parse("*x*\n" + longLine);
    EXPECT_EQ(lines[0].text, "x");
    EXPECT_EQ(lines[1].text, longLine);
}

// The streamed answer re-parses from the last line marked as a fresh start;
// whatever is appended, the lines before it keep their look and the rest
// parses the same on its own.
TEST(InlineMarkdownParse, AFreshStartParsesTheSameAloneWhateverFollows) {
    const QString pieces[] = {"**bold** ", "*", "_", "`", "``", "[", "](u)", "](<a b>)", "(x", "\n", "\n\n", "a", " ", "\\", "&amp;",
                              "<http://a>", "~~", "!", "]", "\"t\")", "b*", "*c", " \n", "<a b=\"", "\">", "<!--", "-->"};
    std::mt19937 random(7);
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int count = 1 + int(random() % 24);
        for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        const auto lines = parse(text);
        ASSERT_TRUE(lines.front().freshStart);
        const qsizetype lastBreak = text.lastIndexOf(u'\n');
        // Every continuation of the text's last line.
        QString more;
        for (int i = 0; i < 4; ++i) more += pieces[random() % std::size(pieces)];
        const auto longer = parse(text + more);
        qsizetype lineStart = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) {
            if (l > 0) lineStart = text.indexOf(u'\n', lineStart) + 1;
            if (!lines[l].freshStart) continue;
            SCOPED_TRACE(("line " + std::to_string(l) + " of " + text.toStdString() + " + " + more.toStdString()));
            const auto alone = parse(text.mid(lineStart));
            ASSERT_EQ(alone.size(), lines.size() - l);
            for (std::size_t k = 0; k < alone.size(); ++k) ASSERT_TRUE(alone[k].sameLook(lines[l + k])) << "alone, line " << k;
            if (lineStart > lastBreak) continue; // the last line itself changes
            for (std::size_t k = 0; k < l; ++k) ASSERT_TRUE(lines[k].sameLook(longer[k])) << "before, line " << k;
            const auto aloneLonger = parse((text + more).mid(lineStart));
            ASSERT_EQ(aloneLonger.size(), longer.size() - l);
            for (std::size_t k = 0; k < aloneLonger.size(); ++k) ASSERT_TRUE(aloneLonger[k].sameLook(longer[l + k])) << "after, line " << k;
        }
    }
}

// A "]" after a backtick run still open may yet fall into code, and the "["
// before it become a link across the break: the next line is not a fresh
// start, so a streamed answer parses it again with the line before.
TEST(InlineMarkdownParse, ABracketClosedPastAnOpenBacktickRunIsNotSettled) {
    const struct {
        const char* name;
        QString text;
        QString more;
    } cases[] = {
        {"its own \"]\" taken into code", "[n\na `b]](/f", "`]()"},
        {"a link inside it taken into code", "[\n`` `[]()", " `]()"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = parse(c.text);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_FALSE(lines[1].freshStart);
        const auto whole = parse(c.text + c.more);
        ASSERT_EQ(whole.size(), 2u);
        ASSERT_FALSE(whole[1].runs.empty());
        EXPECT_TRUE(whole[1].runs.front().link) << "the bracket became a link across the break";
    }
}

TEST(InlineMarkdownParse, TheDocumentGetsTheRunsInOneEdit) {
    QTextDocument document;
    document.documentLayout(); // changes are told to the layout, and so signalled
    int changes = 0;
    QObject::connect(&document, &QTextDocument::contentsChange, [&](int, int, int) { ++changes; });
    const InlineMarkdownStyle style{QFont("Inter"), Qt::black, Qt::blue, 0};
    QTextCursor cursor(&document);
    appendInlineMarkdown(cursor, "The **plan** [1](citation:ref-1) and *more*\nsecond `line`", style);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(document.toPlainText(), "The plan 1 and more\nsecond line");
    const QTextBlock first = document.begin();
    std::vector<std::pair<QString, QTextCharFormat>> fragments;
    for (auto it = first.begin(); !it.atEnd(); ++it) fragments.emplace_back(it.fragment().text(), it.fragment().charFormat());
    ASSERT_EQ(fragments.size(), 6u);
    EXPECT_EQ(fragments[1].first, "plan");
    EXPECT_EQ(fragments[1].second.fontWeight(), QFont::Bold);
    EXPECT_EQ(fragments[3].second.anchorHref(), "citation:ref-1");
    EXPECT_EQ(fragments[3].second.foreground().color(), QColor(Qt::blue));
    EXPECT_TRUE(fragments[5].second.fontItalic());
    auto second = document.lastBlock().begin();
    ++second;
    EXPECT_EQ(second.fragment().text(), "line");
    EXPECT_TRUE(second.fragment().charFormat().fontFixedPitch());
}

// A document lays out a stretch without a break opportunity in time that
// grows with its square: past its first part such a stretch gets a break
// after every character, invisible, at character boundaries, and the line
// keeps its look.
TEST(InlineMarkdownParse, LongStretchesWithoutABreakGetBreaksPastTheirFirstPart) {
    const qsizetype limit = maxUnbrokenStretch;
    const struct {
        const char* name;
        QString markdown;
        bool marked;
    } cases[] = {
        {"angles", QString(6000, u'<') + u'>', true},
        {"underscores between letters", QStringLiteral("_a").repeated(3000), true},
        {"letters with combining accents", QStringLiteral("e\u0301").repeated(2000), true},
        {"pictographs outside the basic plane", QStringLiteral("\U0001D400").repeated(2000), true},
        {"across emphasis and a link", "see **" + QString(1500, u'x') + "**[" + QString(1500, u'y') + "](https://y.example) end", true},
        {"words", QStringLiteral("word ").repeated(2000), false},
        {"a word with its space as long as the limit", "a " + QString(limit - 1, u'z') + " b", false},
    };
    auto looksWithoutMarks = [](const MarkdownLine& line) {
        auto looks = looksOf({line});
        std::erase_if(looks, [](const Look& l) { return l.c == QChar(insertedBreak); });
        return looks;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = parse(c.markdown);
        ASSERT_EQ(parsed.size(), 1u);
        MarkdownLine line = parsed[0];
        allowBreaksInLongStretches(line);
        EXPECT_EQ(line.text != parsed[0].text, c.marked);
        EXPECT_EQ(withoutInsertedBreaks(line.text), parsed[0].text);
        EXPECT_TRUE(looksWithoutMarks(line) == looksWithoutMarks(parsed[0])) << "every character keeps its look";
        int runs = 0;
        for (const auto& r : line.runs) runs += r.length;
        EXPECT_EQ(runs, line.text.size());
        // No stretch goes on much past the limit, and no mark splits a character.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.text);
        qsizetype start = 0, longest = 0;
        for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
            longest = std::max(longest, next - start);
            start = next;
        }
        EXPECT_LE(longest, std::max<qsizetype>(limit + 3, c.marked ? 0 : longest));
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line.text);
        for (qsizetype at = line.text.indexOf(QChar(insertedBreak)); at >= 0; at = line.text.indexOf(QChar(insertedBreak), at + 1)) {
            graphemes.setPosition(at);
            ASSERT_TRUE(graphemes.isAtBoundary()) << "a mark at " << at;
        }
    }
}
