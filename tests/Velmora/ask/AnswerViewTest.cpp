// Answers in the thread's message list, driven by the fake backend's real
// server-sent events and real mouse events on the list's viewport: the
// three states of a row, the text growing line by line, citation links and
// their previews, other links, selecting text, scrolling, and the action row.
#include <QScreen>
#include <QPaintEvent>
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "AskTestSupport.h"
#include "MessageListTestSupport.h"
#include "Platform/sim/SimulatedPasteboard.h"
#include "Platform/sim/SimulatedWorkspace.h"
#include "Velmora/ask/AskVelmoraCurrentThreadView.h"
#include "Velmora/ask/AskVelmoraMessageDelegate.h"
#include "Velmora/ask/AskVelmoraMessagesModel.h"
#include "Velmora/ask/AskVelmoraThreadManager.h"
#include "Velmora/ask/AskVelmoraViewModel.h"
#include "Velmora/ask/SourcePopoverImagePreview.h"
#include "Velmora/ask/VelmoraResponseText.h"
#include "Velmora/ui/controls/VmActionButtons.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Popover.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/StreamedText.h"
#include "support/CloudTestSupport.h"
#include "support/Gallery.h"
#include "support/MainQueue.h"
#include "support/RecentLog.h"
#include "support/RecordedEvents.h"
#include "support/MemoryBackend.h"
#include "support/StreamedReplies.h"
#include "support/ThreadBackend.h"

using namespace velmora;
using namespace velmora::app;
using namespace velmora::test;
using RequestState = VelmoraResponseMessage::RequestState;

namespace {

const QString kAnswer = QStringLiteral(
    "The **quarterly plan** moves the launch to May [1](citation:ref-s1).\n"
    "\n"
    "# Not a heading\n"
    "Notes from the standup [2](citation:ref-s2) and the page [3](citation:ref-s3).");

QJsonArray answerSources() {
    return QJsonArray{ThreadBackend::source("s1", "snapshot", "Quarterly <b>plan</b>", "shot-1"),
                      ThreadBackend::source("s2", "transcript", "Standup"), ThreadBackend::source("s3", "snapshot", "Page without picture")};
}

VelmoraResponseText text(const QString& s, double width = 520) { return VelmoraResponseText(s, width, NSFont::body(), style::color("dark-body")); }

// The regions a widget is painted over.
class PaintedRegions : public QObject {
public:
    explicit PaintedRegions(QWidget* widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

class AnswerView : public ::testing::Test, public MessageListFixture {
protected:
    std::shared_ptr<VelmoraResponseMessage> cited(const QString& text = kAnswer) { return answered(text, answerSources()); }
};

TEST_F(AnswerView, LoadingThenStreamingThenEndedChangeOneRowInPlace) {
    auto reply = ThreadBackend::answer({"The **plan** ", "moves [1](citation:ref-s1)", "\nto May."}, answerSources(), 0);
    // Long enough apart for the checks between them on a busy machine.
    reply.chunks[0].delayMs = 2000;
    reply.chunks[2].delayMs = 2000;
    auto answer = ask(reply);
    show();
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(list->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QModelIndex row = index(answer);
    EXPECT_EQ(row.row(), 1);

    auto* loading = editor<QWidget>("answerLoading");
    ASSERT_TRUE(loading);
    EXPECT_TRUE(loading->isVisible());
    EXPECT_EQ(loading->height(), 120);
    EXPECT_EQ(list->rowRect(answer->id).height(), 120 + style::defaultSpacing + AskVelmoraMessageDelegate::endSpacer);
    snapshot(*list, "answer-loading");

    ASSERT_TRUE(drainMainQueue([&] { return answer->text.value() == "The **plan** moves [1](citation:ref-s1)"; }));
    drainMainQueue();
    EXPECT_EQ(editor<QWidget>("answerLoading"), nullptr);
    EXPECT_EQ(list->delegate()->answerText(row)->toPlainText(), "The plan moves 1");
    EXPECT_FALSE(list->delegate()->answerLayout(row)->showsActions());
    EXPECT_EQ(list->model()->data(row, Qt::AccessibleTextRole).toString(), "A. The **plan** moves [1](citation:ref-s1)");
    snapshot(*list, "answer-streaming");
    const int streamingHeight = list->rowRect(answer->id).height();

    ASSERT_TRUE(drainMainQueue([&] { return answer->requestState.value() == RequestState::ended; }));
    drainMainQueue();
    EXPECT_TRUE(list->delegate()->answerLayout(row)->showsActions());
    EXPECT_EQ(list->delegate()->answerText(row)->toPlainText(), "The plan moves 1\nto May.");
    // The row grew where it stands: no new rows, no reset, only its own changes.
    EXPECT_GT(list->rowRect(answer->id).height(), streamingHeight);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_GT(changed.count(), 0);
    for (const auto& args : changed) EXPECT_EQ(args[0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(list->scrolledAtBottom());
}

// An answer its stream's size limit cut says so under its text, above its
// action row, in the row's own width.
TEST_F(AnswerView, AnAnswerCutShortSaysWhyUnderItsText) {
    const auto saved = cloud::StreamedText::defaultLimits();
    auto limits = saved;
    limits.maxBytes = 600;
    cloud::StreamedText::setDefaultLimits(limits);
    auto answer = ask(repeated(ThreadBackend::event(ThreadBackend::eventData("The plan holds for the **team**. ")), -1));
    show({620, 600});
    ASSERT_TRUE(drainMainQueue([&] { return answer->requestState.value() == RequestState::ended; }));
    cloud::StreamedText::setDefaultLimits(saved);
    drainMainQueue();
    const auto* layout = list->delegate()->answerLayout(index(answer));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->noticeText, "This answer is too long to show in full, so it stops here.");
    EXPECT_GT(layout->notice.top(), layout->text.bottom());
    EXPECT_LT(layout->notice.bottom(), layout->age.top());
    EXPECT_LE(layout->notice.right(), layout->bubble.right());
    snapshot(*list, "answer-cut-short");
}

TEST_F(AnswerView, TheTextIsAsHighAsItsLinesAndAChunkRedoesOnlyTheLinesItTouched) {
    auto t = text("");
    const double line = t.lineHeight();
    EXPECT_DOUBLE_EQ(t.textHeight(), line);
    t.setText("first line\n\nlast line");
    EXPECT_DOUBLE_EQ(t.textHeight(), text("first line").textHeight() + line + text("last line").textHeight());

    struct Step {
        QString text;
        int redone;
    };
    // Streaming appends: only the last line and the new ones are laid out again.
    const Step steps[] = {{"first line\n\nlast line and more", 1}, {"first line\n\nlast line and more\nnew", 1},
                          {"first line\n\nlast line and more\nnew", 0},  {"first\n\nlast", 3},
                          {"first\n\nlast\n", 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text.toStdString());
        t.setText(s.text);
        EXPECT_EQ(t.linesRedoneLastTime(), s.redone);
        EXPECT_EQ(t.toPlainText(), s.text);
        EXPECT_DOUBLE_EQ(t.textHeight(), text(s.text).textHeight());
    }
    // A long line wraps and counts its wrapped height, at the width it is given.
    t.setText(QString("word ").repeated(200));
    EXPECT_GT(t.textHeight(), 5 * line);
    t.setWidth(260);
    EXPECT_DOUBLE_EQ(t.textHeight(), text(QString("word ").repeated(200), 260).textHeight());
    EXPECT_GT(t.textHeight(), text(QString("word ").repeated(200)).textHeight());
}

// The document's text in runs of one format each, line breaks included.
std::vector<std::pair<QString, QTextCharFormat>> looksOf(const VelmoraResponseText& t) {
    std::vector<std::pair<QString, QTextCharFormat>> out;
    for (QTextBlock block = t.document().begin(); block.isValid(); block = block.next()) {
        if (!VelmoraResponseText::continuesLine(block)) out.emplace_back("\n", QTextCharFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (out.back().second == it.fragment().charFormat()) {
                out.back().first += it.fragment().text();
            } else {
                out.emplace_back(it.fragment().text(), it.fragment().charFormat());
            }
        }
    }
    return out;
}

TEST_F(AnswerView, AStreamedAnswerLooksAsTheWholeAnswerDoesWhereverTheChunksEnd) {
    const QString answers[] = {
        "The **quarterly\nplan** moves [the\nlaunch](citation:ref-s1) to *May*.\n\nA `code\nspan` and **See [the guide](https://g.example)**",
        "*open\r\nstill open\nclosed* now\n- item `one`\n- item [two](u \"a\ntitle\")\n\n\\*kept\\* &amp; more",
        "[not a `link](/foo`) and [a [nested](/in) one](/out)\nline\\\nbreak ~~gone~~",
    };
    for (const QString& answer : answers) {
        for (int chunk : {1, 3, 10}) {
            SCOPED_TRACE(answer.toStdString() + " in chunks of " + std::to_string(chunk));
            auto streamed = text("");
            for (qsizetype at = chunk; at < answer.size() + chunk; at += chunk) streamed.setText(answer.left(at));
            const auto whole = text(answer);
            EXPECT_EQ(streamed.toPlainText(), whole.toPlainText());
            EXPECT_TRUE(looksOf(streamed) == looksOf(whole));
            EXPECT_DOUBLE_EQ(streamed.textHeight(), whole.textHeight());
        }
    }
}

// The text of each laid-out line of a document, the inserted breaks left out.
std::vector<QString> laidOutLines(const QTextDocument& document);

// A paragraph of many lines, streamed: each chunk lays out only the last few
// wrapped lines again, however long the paragraph has grown, and it ends
// wrapped, drawn and copied as the whole paragraph is; so after the width changes.
TEST_F(AnswerView, AGrowingParagraphLaysOutOnlyItsLastLinesAndEndsAsTheWholeOne) {
    QString paragraph;
    for (int n = 0; paragraph.size() < 12000; ++n) {
        paragraph += QStringLiteral("Sentence %1 says what the %2 holds").arg(n).arg(n % 3 ? "plan" : "**quarterly plan**");
        paragraph += n % 4 ? QStringLiteral(". ") : QStringLiteral(" [%1](citation:ref-%1). ").arg(n % 10);
    }
    auto streamed = text("");
    int mostRedone = 0;
    for (qsizetype at = 10; at < paragraph.size() + 10; at += 10) {
        streamed.setText(paragraph.left(at));
        if (at > 2000) mostRedone = std::max(mostRedone, streamed.charactersRedoneLastTime());
    }
    EXPECT_LT(mostRedone, 3000); // of 12,000
    for (double width : {520.0, 260.0}) {
        SCOPED_TRACE(width);
        streamed.setWidth(width);
        const auto whole = text(paragraph, width);
        // Wrapped as one block of the whole paragraph wraps.
        QTextDocument alone;
        alone.setDocumentMargin(0);
        alone.setDefaultFont(NSFont::body());
        alone.setTextWidth(width);
        renderInlineMarkdown(alone, paragraph, InlineMarkdownStyle{NSFont::body(), style::color("dark-body"), style::color("links"), 0});
        EXPECT_DOUBLE_EQ(streamed.textHeight(), alone.documentLayout()->documentSize().height());
        EXPECT_EQ(laidOutLines(streamed.document()), laidOutLines(alone));
        EXPECT_EQ(laidOutLines(whole.document()), laidOutLines(alone));
        EXPECT_TRUE(looksOf(streamed) == looksOf(whole));
        EXPECT_DOUBLE_EQ(streamed.textHeight(), whole.textHeight());
        EXPECT_EQ(streamed.toPlainText(), whole.toPlainText());
        EXPECT_EQ(streamed.toPlainText().count(u'\n'), 0);
        // A selection across pieces copies without breaks.
        EXPECT_EQ(streamed.textBetween(5, streamed.document().characterCount() - 1), whole.toPlainText().mid(5));
        const QSize size(int(width), int(std::ceil(whole.textHeight())));
        auto draw = [&](const VelmoraResponseText& t) {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            t.paint(painter);
            return image;
        };
        EXPECT_EQ(draw(streamed), draw(whole));
    }
}

// The text of each laid-out line of a document, the inserted breaks left out.
std::vector<QString> laidOutLines(const QTextDocument& document) {
    document.documentLayout()->documentSize(); // every block laid out
    std::vector<QString> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            out.push_back(withoutInsertedBreaks(block.text().mid(line.textStart(), line.textLength())));
        }
    }
    return out;
}

// The longest stretch of a document's text without a break opportunity.
qsizetype longestUnbroken(const QTextDocument& document) {
    qsizetype longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, block.text());
        qsizetype start = 0;
        for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
            longest = std::max(longest, next - start);
            start = next;
        }
    }
    return longest;
}

// A layout takes time growing with the square of an unbroken stretch: the
// answer's document breaks one past its first part, where a line would break
// anyway, so it wraps exactly as the answer's text alone does, and a copy
// holds the text as written.
TEST_F(AnswerView, ALineWithoutAPlaceToBreakWrapsAsBeforeAndCopiesAsWritten) {
    const QString answers[] = {
        "Before\n" + QString(6000, u'<') + ">\nafter",
        "see **" + QStringLiteral("_a").repeated(1500) + "** and [" + QString(2500, u'y') + "](https://y.example) end",
    };
    for (const QString& answer : answers) {
        for (double width : {520.0, 260.0}) {
            SCOPED_TRACE(answer.left(12).toStdString() + " at " + std::to_string(width));
            const auto shown = text(answer, width);
            EXPECT_LE(longestUnbroken(shown.document()), maxUnbrokenStretch + 3);
            QTextDocument alone;
            alone.setDocumentMargin(0);
            alone.setDefaultFont(NSFont::body());
            alone.setTextWidth(width);
            renderInlineMarkdown(alone, answer, InlineMarkdownStyle{NSFont::body(), style::color("dark-body"), style::color("links"), 0});
            alone.documentLayout()->documentSize();
            EXPECT_EQ(laidOutLines(shown.document()), laidOutLines(alone));
            EXPECT_DOUBLE_EQ(shown.textHeight(), alone.documentLayout()->documentSize().height());
            EXPECT_EQ(shown.toPlainText(), alone.toPlainText());
            EXPECT_EQ(shown.textBetween(0, shown.document().characterCount() - 1), alone.toPlainText());
        }
    }
    // Streamed, such a line ends as it is shown whole.
    const QString answer = "x " + QString(2500, u'<') + " y **z**";
    auto streamed = text("");
    for (qsizetype at = 97; at < answer.size() + 97; at += 97) streamed.setText(answer.left(at));
    const auto whole = text(answer);
    EXPECT_TRUE(looksOf(streamed) == looksOf(whole));
    EXPECT_EQ(streamed.toPlainText(), "x " + QString(2500, u'<') + " y z");

    // In the thread's list, wrapped at the row's width.
    auto shownAnswer = cited("Before\n" + QString(3000, u'<') + ">\nafter **this**");
    show({620, 700});
    EXPECT_EQ(list->delegate()->answerText(index(shownAnswer))->toPlainText(), "Before\n" + QString(3000, u'<') + ">\nafter this");
    snapshot(*list, "answer-long-unbroken-line");
}

TEST_F(AnswerView, AChunkParsesFromTheLastFreshLineAndRewritesOnlyWhatLooksDifferent) {
    QString answer;
    for (int i = 0; i < 200; ++i) answer += QStringLiteral("Line %1 with **bold** and [%1](citation:ref-%1)\n").arg(i);
    auto t = text(answer);
    // Appending to the last line parses that line alone.
    t.setText(answer + "more");
    EXPECT_EQ(t.linesParsedLastTime(), 1);
    EXPECT_EQ(t.linesRedoneLastTime(), 1);
    // Emphasis opened lines ago and closed now: the parse goes back to its
    // line, and every line it spans is written again.
    t.setText(answer + "a *slanted\nphrase\nends");
    EXPECT_EQ(t.linesParsedLastTime(), 3);
    t.setText(answer + "a *slanted\nphrase\nends* here");
    EXPECT_EQ(t.linesParsedLastTime(), 3);
    EXPECT_EQ(t.linesRedoneLastTime(), 3);
    const QTextBlock opened = t.document().findBlockByNumber(200);
    EXPECT_EQ(opened.text(), "a slanted");
    EXPECT_TRUE(opened.begin().fragment().charFormat().fontItalic() == false);
    auto second = opened.begin();
    ++second;
    EXPECT_TRUE(second.fragment().charFormat().fontItalic());
    EXPECT_EQ(t.toPlainText(), text(answer + "a *slanted\nphrase\nends* here").toPlainText());
}

TEST_F(AnswerView, DrawingOnlyTheLinesInSightDrawsThemAsDrawingTheWholeTextDoes) {
    const auto t = text(kAnswer + "\n" + QString("more **words** and [links](u) ").repeated(60) + "\nlast");
    const QSize size(520, int(std::ceil(t.textHeight())));
    auto draw = [&](std::optional<QRect> clip) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (clip) painter.setClipRect(*clip);
        t.paint(painter, 10, 140, Qt::yellow);
        return image;
    };
    const QImage whole = draw(std::nullopt);
    for (const QRect band : {QRect(0, 0, 520, 30), QRect(0, 50, 520, 90), QRect(0, size.height() - 40, 520, 40)}) {
        SCOPED_TRACE(band.y());
        EXPECT_EQ(draw(band).copy(band), whole.copy(band));
    }
}

// A growing answer draws again only its lines from the first one a chunk
// changed, and what the window shows after many chunks (bold closing over
// earlier words, new lines, new paragraphs) is what a full drawing shows.
TEST_F(AnswerView, AGrowingAnswerRedrawsOnlyItsChangedLinesAndShowsWhatAWholeDrawingShows) {
    QString text = QStringLiteral("The plan holds for the team. ").repeated(20);
    auto answer = answered(text);
    show({620, 400});
    PaintedRegions painted(viewport());
    const auto grow = [&](const QString& more) {
        text += more;
        painted.region = QRegion();
        answer->text.send(text.toStdString());
        EXPECT_TRUE(drainMainQueue([&] { return list->delegate()->answerText(index(answer))->text() == text; }));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    const auto shown = [&] {
        // The window's pixels as last flushed, cut to the viewport.
        const QRect at(viewport()->mapTo(list.get(), QPoint()), viewport()->size());
        return list->screen()->grabWindow(list->winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(at);
    };
    const auto whole = [&] { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const double line = list->delegate()->answerText(index(answer))->lineHeight();

    grow("A few");
    EXPECT_FALSE(painted.region.isEmpty());
    EXPECT_LE(painted.region.boundingRect().height(), 2 * line + 2) << "a few words redrew " << painted.region.boundingRect().height() << " px";
    for (const QString& more : {QStringLiteral(" more words and a **bold"), QStringLiteral(" phrase** that closes"),
                                QStringLiteral(" and [a link](citation:ref-1) "), QStringLiteral("\n\nA new paragraph "),
                                QStringLiteral("that runs on ").repeated(12)}) {
        grow(more);
    }
    // The scroll bar stands over the viewport's edge: it is not the viewport's
    // drawing. The offscreen platform grabs a scaled window unscaled.
    if (viewport()->devicePixelRatioF() != 1) return;
    const QRect rows(0, 0, viewport()->width() - list->view()->verticalScrollBar()->width(), viewport()->height());
    EXPECT_TRUE(shown().copy(rows) == whole().copy(rows)) << "the window shows what a full drawing shows";
}

TEST_F(AnswerView, InlineMarkdownOnlyBlockMarkersStayLiteral) {
    auto t = text("**bold** and *slant*\n# heading\n- item");
    EXPECT_EQ(t.toPlainText(), "bold and slant\n# heading\n- item");
    EXPECT_EQ(t.document().begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(AnswerView, LinksTable) {
    struct Case {
        const char* link;
        std::optional<std::string> cited;
        std::optional<std::string> opened;
        bool refused = false;
    };
    const Case cases[] = {
        {"citation:ref-s1", "ref-s1", std::nullopt},
        {"x-citation:ref-s3citation:ref-s2", "ref-s2", std::nullopt},
        {"citation%3Aref-s1", "ref-s1", std::nullopt},
        {"citation:", std::nullopt, std::nullopt},
        {"https://example.com/a?b=1", std::nullopt, "https://example.com/a?b=1"},
        {"http://example.com/", std::nullopt, "http://example.com/"},
        {"file:///Applications/Calculator.app", std::nullopt, std::nullopt, true},
        {"javascript:alert(1)", std::nullopt, std::nullopt, true},
        {"velmora://thread?id=t1", std::nullopt, std::nullopt, true},
        {"not a link", std::nullopt, std::nullopt},
    };
    int notices = 0;
    auto token = VelmoraNotifications::observe(VelmoraNotifications::markdownSourceClicked, [&](const Notification&) { ++notices; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        notices = 0;
        std::optional<std::string> cited;
        const auto openedBefore = workspace->opened().size();
        answerLinkClicked(QUrl::fromEncoded(c.link), [&](const QString& id) { cited = id.toStdString(); });
        drainMainQueue();
        EXPECT_EQ(cited, c.cited);
        EXPECT_EQ(notices > 0, c.cited.has_value());
        const auto opened = workspace->opened();
        EXPECT_EQ(opened.size(), openedBefore + (c.opened ? 1 : 0));
        if (c.opened) {
            EXPECT_EQ(opened.back().url, *c.opened);
        }
        if (c.refused) {
            EXPECT_TRUE(loggedContaining("<refusedAnswerLink> refused a link of scheme"));
        }
    }
    VelmoraNotifications::remove(token);
    EXPECT_FALSE(loggedContaining("Calculator"));
}

TEST_F(AnswerView, AClickOnACitationOpensItsPreviewAndClosesTheOneOpenBefore) {
    env.backend.on("GET", "/v1/blob/shot-1", FakeBackend::Reply::text(200, MemoryBackend::picture({1280, 800}, QColor("#8A7BD0")), "image/png"));
    auto first = cited();
    auto second = cited(kAnswer + "\n[web](https://example.com/x)");
    show({620, 900});

    clickLink(first, "ref-s2");
    ASSERT_TRUE(list->citationSelectedSource());
    EXPECT_EQ(list->citationSelectedSource()->id, "s2");
    EXPECT_EQ(list->citationMessageId(), first->id);
    ASSERT_TRUE(list->popover());
    auto* preview = list->popover()->findChild<SourcePopoverImagePreview*>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(std::holds_alternative<SourcePopoverImagePreview::Meeting>(preview->sourceType()));
    EXPECT_EQ(preview->color(), style::color("frost"));
    EXPECT_GT(list->citationSourcePointLocation().x(), 0);
    EXPECT_LT(list->citationSourcePointLocation().y(), 1);

    clickLink(second, "ref-s1");
    EXPECT_EQ(list->citationMessageId(), second->id);
    ASSERT_TRUE(list->popover());
    preview = list->popover()->findChild<SourcePopoverImagePreview*>();
    ASSERT_TRUE(preview);
    EXPECT_EQ(std::get<SourcePopoverImagePreview::Memory>(preview->sourceType()).screenshotBlobId, "shot-1");
    EXPECT_EQ(preview->color(), style::color("woodsmoke"));
    const auto popovers = list->findChildren<QWidget*>("citationPopover");
    EXPECT_EQ(std::count_if(popovers.begin(), popovers.end(), [](QWidget* w) { return w->isVisible(); }), 1);
    // The pictures show the screenshot itself, not its loading shape.
    ASSERT_TRUE(drainMainQueue([&] { return preview->hasPicture(); }));
    snapshot(*list, "answer-ended");
    snapshot(*list->popover(), "answer-citation-preview");

    // A source without a picture: selected, but there is nothing to preview.
    clickLink(second, "ref-s3");
    ASSERT_TRUE(list->citationSelectedSource());
    EXPECT_EQ(list->popover(), nullptr);

    // A web link leaves through the workspace.
    clickLink(second, "example.com/x");
    ASSERT_FALSE(workspace->opened().empty());
    EXPECT_EQ(workspace->opened().back().url, "https://example.com/x");

    // A click beside the links opens nothing.
    const auto openedBefore = workspace->opened().size();
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, list->rowRect(second->id).topLeft() + QPoint(4, 4));
    drainMainQueue();
    EXPECT_EQ(workspace->opened().size(), openedBefore);

    // Escape closes the preview through its dismissal.
    clickLink(second, "ref-s2");
    ASSERT_TRUE(list->popover());
    QTest::keyClick(list->popover()->findChild<SourcePopoverImagePreview*>(), Qt::Key_Escape);
    ASSERT_TRUE(drainMainQueue([&] { return !list->citationSelectedSource(); }));
}

// Beside the thread list, as on the Ask page: the preview opens from a click
// anywhere on a citation's line without covering that line, and stays in the
// answers' column.
TEST_F(AnswerView, ACitationsPreviewStandsClearOfItsLineInsideTheAnswersColumn) {
    QString long_;
    for (int i = 0; i < 14; ++i) long_ += "A line of the answer that says a little more.\n";
    auto answer = cited("[1](citation:ref-s2) opens the answer.\n" + long_ + "It ends on the standup [2](citation:ref-s2).");
    QWidget page;
    page.resize(940, 480);
    auto* row = new QHBoxLayout(&page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* threadList = new QWidget(&page);
    threadList->setFixedWidth(300);
    row->addWidget(threadList);
    list = std::make_unique<AskVelmoraCurrentThreadMessagesList>(Binding<bool>{[] { return false; }, [](bool) {}},
                                                                 Binding<bool>{[] { return false; }, [](bool) {}}, chat.thread.value(),
                                                                 chat.partial(), true, chat);
    row->addWidget(list.get(), 1);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    drainMainQueue();

    // Where a character of the text stands in the viewport, and its line, from the text's own layout.
    const auto place = [&](int at) {
        const auto& doc = list->delegate()->answerText(index(answer))->document();
        const QPoint origin = list->delegate()->answerLayout(index(answer))->text.translated(list->rowRect(answer->id).topLeft()).topLeft();
        const QTextBlock block = doc.findBlock(at);
        const QTextLine line = block.layout()->lineForTextPosition(at - block.position());
        const double top = doc.documentLayout()->blockBoundingRect(block).top() + line.y();
        const int x = origin.x() + int(line.cursorToX(at - block.position())) + 2;
        return std::pair{x, QRect(origin.x(), origin.y() + int(top), viewport()->width(), int(line.height()))};
    };
    const QString plain = list->delegate()->answerText(index(answer))->document().toPlainText();
    const struct {
        const char* what;
        int at;        // the citation's first character
        int viewportY; // where its line is scrolled to (from the bottom when negative)
        bool atTop;    // the click at the line's top edge, else at its bottom edge
    } cases[] = {
        {"a citation opening the answer, its line near the top, clicked at its top", 0, 20, true},
        {"a citation ending the answer, its line near the bottom, clicked at its bottom", int(plain.lastIndexOf("2")), -60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A scroll closes the preview open before.
        QScrollBar* bar = list->view()->verticalScrollBar();
        const int y = c.viewportY < 0 ? viewport()->height() + c.viewportY : c.viewportY;
        bar->setSliderPosition(bar->value() + place(c.at).second.top() - y);
        drainMainQueue();
        const auto [x, line] = place(c.at);
        ASSERT_TRUE(viewport()->rect().contains(QPoint(x, line.center().y())));
        const QPoint point(x, c.atTop ? line.top() + 1 : line.bottom() - 1);
        QTest::mouseClick(viewport(), Qt::LeftButton, {}, point);
        drainMainQueue();
        auto* popover = dynamic_cast<Popover*>(list->popover());
        ASSERT_TRUE(popover);
        const QRect card = QRectF(popover->cardRect()).toRect().translated(popover->pos());
        const QRect globalLine(viewport()->mapToGlobal(line.topLeft()), line.size());
        const int arrow = int(Popover::arrowSize.height());
        if (popover->arrowEdge() == Popover::Edge::top) {
            EXPECT_TRUE(c.atTop);
            EXPECT_GT(card.top() - arrow, globalLine.bottom()) << "the arrow reaches into the citation's line";
        } else {
            EXPECT_FALSE(c.atTop);
            EXPECT_LT(card.bottom() + arrow, globalLine.top()) << "the arrow reaches into the citation's line";
        }
        const QRect column(viewport()->mapToGlobal(QPoint(0, 0)), viewport()->size());
        EXPECT_GE(card.left(), column.left()) << "over the thread list";
        EXPECT_LE(card.right(), column.right());
        // The page with the preview over it, as the screen shows the two windows.
        QPixmap both = page.grab();
        {
            QPainter painter(&both);
            painter.drawPixmap(popover->pos() - page.mapToGlobal(QPoint(0, 0)), popover->grab());
        }
        QLabel picture;
        picture.setPixmap(both);
        picture.resize(page.size());
        snapshot(picture, c.atTop ? "answer-citation-preview-below-its-line" : "answer-citation-preview-above-its-line");
    }
    list.reset();
}

// A meeting's preview is its picture, up to a thin band of the card's colour.
TEST_F(AnswerView, AMeetingsPreviewShowsItsPictureBelowAThinBand) {
    auto answer = cited();
    show({620, 900});
    clickLink(answer, "ref-s2");
    ASSERT_TRUE(list->popover());
    auto* preview = list->popover()->findChild<SourcePopoverImagePreview*>();
    ASSERT_TRUE(preview && preview->hasPicture());
    const QImage drawn = preview->grab().toImage();
    const qreal ratio = drawn.devicePixelRatio();
    const QColor band = style::color("frost");
    // Down the middle of the picture's frame (6 to 130): the card's colour only in its first few points.
    int bandEnds = 6;
    while (bandEnds < 130 && drawn.pixelColor(QPoint(int(137 * ratio), int(bandEnds * ratio))) == band) ++bandEnds;
    EXPECT_LE(bandEnds - 6, 14) << "a band of " << bandEnds - 6 << " points above the picture";
    EXPECT_NE(drawn.pixelColor(QPoint(int(137 * ratio), int(128 * ratio))), band) << "the picture reaches the frame's bottom";
    snapshot(*list->popover(), "answer-citation-preview-meeting");
}

TEST_F(AnswerView, DraggingOverTheTextSelectsItAndCopyTakesTheSelection) {
    auto answer = cited("Alpha beta gamma");
    show();
    const QRect row = list->rowRect(answer->id);
    const QRect text = list->delegate()->textRect(index(answer)).translated(row.topLeft());
    const int y = text.top() + text.height() / 2;
    const auto& doc = list->delegate()->answerText(index(answer))->document();
    const double betaEnd = QFontMetricsF(doc.defaultFont()).horizontalAdvance("Alpha beta");
    QTest::mousePress(viewport(), Qt::LeftButton, {}, QPoint(text.left() + 1, y));
    QTest::mouseMove(viewport(), QPoint(text.left() + int(betaEnd), y));
    QTest::mouseRelease(viewport(), Qt::LeftButton, {}, QPoint(text.left() + int(betaEnd), y));
    EXPECT_EQ(list->delegate()->selectedText(), "Alpha beta");
    QTest::keySequence(list->view(), QKeySequence::Copy);
    ASSERT_FALSE(pasteboard->items().empty());
    EXPECT_EQ(pasteboard->items()[0].dataForType(platform::kPasteboardTypeString), QByteArray("Alpha beta"));
    // A click clears it.
    QTest::mouseClick(viewport(), Qt::LeftButton, {}, QPoint(text.left() + 1, y));
    EXPECT_EQ(list->delegate()->selectedText(), "");
}

TEST_F(AnswerView, ScrollingClosesThePreviewAndHoldsAutoScrollForAFifthOfASecond) {
    FrozenClock clock;
    auto answer = cited();
    for (int i = 0; i < 3; ++i) cited();
    show({620, 400});
    QScrollBar* bar = list->view()->verticalScrollBar();
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > 100 && bar->value() == bar->maximum(); }));

    list->selectCitation(answer, "ref-s1", {0.5, 0.5});
    ASSERT_TRUE(list->popover());
    bar->setSliderPosition(40);
    drainMainQueue();
    EXPECT_FALSE(list->citationSelectedSource());
    EXPECT_EQ(list->popover(), nullptr);
    EXPECT_TRUE(list->userScrollingInProgress());
    EXPECT_FALSE(list->scrolledAtBottom());

    // Scrolled away: a growing answer leaves the position alone.
    answer->setText(answer->text.value() + " more");
    drainMainQueue();
    EXPECT_EQ(bar->value(), 40);
    clock.advance(199);
    EXPECT_TRUE(list->userScrollingInProgress());
    bar->setSliderPosition(60); // restarts the fifth of a second
    drainMainQueue();
    clock.advance(199);
    EXPECT_TRUE(list->userScrollingInProgress());
    clock.advance(1);
    EXPECT_FALSE(list->userScrollingInProgress());
    answer->setText(answer->text.value() + " again");
    drainMainQueue();
    EXPECT_EQ(bar->value(), 60);

    // At the end, the last answer growing keeps the end in view.
    auto last = std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
    list->scrollToBottom();
    ASSERT_TRUE(drainMainQueue([&] { return list->scrolledAtBottom(); }));
    const int before = bar->maximum();
    last->setText(last->text.value() + "\nOne more line.\nAnd another.");
    ASSERT_TRUE(drainMainQueue([&] { return bar->maximum() > before && bar->value() == bar->maximum(); }));
}

TEST_F(AnswerView, TheRowUnderThePointerGetsItsButtonsWhichRunTheActionThenRecordIt) {
    auto answer = cited("Short answer.");
    show();
    RecordedEvents events;
    const QRect row = list->rowRect(answer->id);
    const QRect buttons = list->delegate()->buttonsRect(index(answer)).translated(row.topLeft());
    ASSERT_TRUE(buttons.isValid());
    EXPECT_EQ(editor<VmTooltipButtonGroup>("answerButtons"), nullptr);

    movePointer(viewport(), row.center());
    auto* group = editor<VmTooltipButtonGroup>("answerButtons");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->geometry(), buttons);
    ASSERT_EQ(group->buttons().size(), 2u);
    QTest::mouseClick(group->buttons()[1], Qt::LeftButton);
    ASSERT_FALSE(pasteboard->items().empty());
    EXPECT_EQ(pasteboard->items()[0].dataForType(platform::kPasteboardTypeString), QByteArray("Short answer."));
    threads.setAnswers({ThreadBackend::answer({"Again."})});
    QTest::mouseClick(group->buttons()[0], Qt::LeftButton);
    ASSERT_TRUE(threads.waitFor(ThreadBackend::Route::ask, 2));
    EXPECT_EQ(threads.questions().back()["refresh"].toBool(), true);
    EXPECT_EQ(events.of(telemetry::Command::ask_velmora_answer_copied).size(), 1u);
    EXPECT_EQ(events.of(telemetry::Command::ask_velmora_answer_regenerated).size(), 1u);

    ASSERT_TRUE(drainMainQueue([&] { return chat.queryLoadingState.value().is<AskVelmoraViewModel::LoadingState::Idle>(); }));

    // The question's row takes the pointer and the answer's buttons go.
    const QModelIndex question = list->model()->index(0);
    list->view()->verticalScrollBar()->setSliderPosition(0);
    drainMainQueue();
    movePointer(viewport(), list->view()->visualRect(question).center());
    auto* copy = editor<VmTooltipButtonGroup>("copyTextButton");
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isVisible());
    for (auto* other : viewport()->findChildren<VmTooltipButtonGroup*>("answerButtons")) EXPECT_FALSE(other->isVisible());
}

} // namespace
