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
#include "Velmora/ask/UserMessage.h"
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

// An answer's text, laid out whole (as the list lays out what it shows).
std::unique_ptr<VelmoraResponseText> text(const QString& s, double width = 520) {
    auto t = std::make_unique<VelmoraResponseText>(s, width, NSFont::body(), style::color("dark-body"));
    t->layOutAll();
    return t;
}

// The same answer as a document lays it out whole, for what the text must look like.
void renderAlone(QTextDocument& alone, const QString& answer, double width) {
    alone.setDocumentMargin(0);
    alone.setDefaultFont(NSFont::body());
    alone.setTextWidth(width);
    renderInlineMarkdown(alone, answer, InlineMarkdownStyle{NSFont::body(), style::color("dark-body"), style::color("links"), 0});
    alone.documentLayout()->documentSize();
}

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
    // The open thread holds these answers, each after a question, as a thread read from the backend does.
    std::vector<std::shared_ptr<VelmoraResponseMessage>> holding(const std::vector<QString>& texts) {
        std::vector<AskVelmoraMessagePtr> messages;
        std::vector<std::shared_ptr<VelmoraResponseMessage>> answers;
        for (const QString& text : texts) {
            messages.push_back(std::make_shared<UserMessage>(VmTextFieldQuery::plain("What holds?")));
            answers.push_back(std::make_shared<VelmoraResponseMessage>(text.toStdString(), std::vector<VelmoraResponseSource>{}, RequestState::ended));
            messages.push_back(answers.back());
        }
        chat.thread.value()->messages.send(messages);
        return answers;
    }
    const VelmoraResponseText& textOf(const std::shared_ptr<VelmoraResponseMessage>& answer) const {
        return *list->delegate()->answerText(index(answer));
    }
    // The character at a point of the viewport, in the answer's text.
    int positionAt(const std::shared_ptr<VelmoraResponseMessage>& answer, QPoint at) const {
        const QRect text = list->delegate()->textRect(index(answer)).translated(list->rowRect(answer->id).topLeft());
        return textOf(answer).positionAt(at - text.topLeft());
    }
    // Moves the list as the user's scrolling does.
    void scrollTo(int value) {
        list->view()->verticalScrollBar()->setSliderPosition(value);
        settle();
    }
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
    auto owned = text("");
    VelmoraResponseText& t = *owned;
    const double line = t.lineHeight();
    EXPECT_DOUBLE_EQ(t.textHeight(), line);
    t.setText("first line\n\nlast line");
    t.layOutAll();
    EXPECT_DOUBLE_EQ(t.textHeight(), text("first line")->textHeight() + line + text("last line")->textHeight());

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
        t.layOutAll();
        EXPECT_DOUBLE_EQ(t.textHeight(), text(s.text)->textHeight());
    }
    // A long line wraps and counts its wrapped height, at the width it is given.
    t.setText(QString("word ").repeated(200));
    t.layOutAll();
    EXPECT_GT(t.textHeight(), 5 * line);
    t.setWidth(260);
    t.layOutAll();
    EXPECT_DOUBLE_EQ(t.textHeight(), text(QString("word ").repeated(200), 260)->textHeight());
    EXPECT_GT(t.textHeight(), text(QString("word ").repeated(200))->textHeight());
}

// The shown lines, each its text and runs.
std::vector<std::pair<QString, std::vector<MarkdownRun>>> looksOf(const VelmoraResponseText& t) {
    std::vector<std::pair<QString, std::vector<MarkdownRun>>> out;
    for (const MarkdownLine& line : t.lines()) out.emplace_back(line.text, line.runs);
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
            // Watched as it streams: each chunk's lines are laid out as they come.
            auto streamed = text("");
            for (qsizetype at = chunk; at < answer.size() + chunk; at += chunk) {
                streamed->setText(answer.left(at));
                streamed->layOutAll();
            }
            const auto whole = text(answer);
            EXPECT_EQ(streamed->toPlainText(), whole->toPlainText());
            EXPECT_TRUE(looksOf(*streamed) == looksOf(*whole));
            EXPECT_EQ(streamed->laidOutLines(), whole->laidOutLines());
            EXPECT_DOUBLE_EQ(streamed->textHeight(), whole->textHeight());
        }
    }
}

// The text of each laid-out line of a document, the inserted breaks left out.
std::vector<QString> laidOutLines(const QTextDocument& document);

// A paragraph of many lines, streamed: each chunk lays out only the last few
// wrapped lines again, however long the paragraph has grown, and it ends
// wrapped, drawn and copied as a document lays out and draws the whole
// paragraph; so after the width changes.
TEST_F(AnswerView, AGrowingParagraphLaysOutOnlyItsLastLinesAndEndsAsTheWholeOne) {
    QString paragraph;
    for (int n = 0; paragraph.size() < 12000; ++n) {
        paragraph += QStringLiteral("Sentence %1 says what the %2 holds").arg(n).arg(n % 3 ? "plan" : "**quarterly plan**");
        paragraph += n % 4 ? QStringLiteral(". ") : QStringLiteral(" [%1](citation:ref-%1). ").arg(n % 10);
    }
    auto streamed = text("");
    qint64 mostRedone = 0;
    for (qsizetype at = 10; at < paragraph.size() + 10; at += 10) {
        const qint64 before = streamed->charactersLaidOut();
        streamed->setText(paragraph.left(at));
        streamed->layOutAll();
        if (at > 2000) mostRedone = std::max(mostRedone, streamed->charactersLaidOut() - before);
    }
    EXPECT_LT(mostRedone, 1500); // of 12,000
    for (double width : {520.0, 260.0}) {
        SCOPED_TRACE(width);
        streamed->setWidth(width);
        streamed->layOutAll();
        const auto whole = text(paragraph, width);
        // Wrapped as one block of the whole paragraph wraps.
        QTextDocument alone;
        renderAlone(alone, paragraph, width);
        EXPECT_DOUBLE_EQ(streamed->textHeight(), alone.documentLayout()->documentSize().height());
        EXPECT_EQ(streamed->laidOutLines(), laidOutLines(alone));
        EXPECT_EQ(whole->laidOutLines(), laidOutLines(alone));
        EXPECT_TRUE(looksOf(*streamed) == looksOf(*whole));
        EXPECT_DOUBLE_EQ(streamed->textHeight(), whole->textHeight());
        EXPECT_EQ(streamed->toPlainText(), whole->toPlainText());
        EXPECT_EQ(streamed->toPlainText().count(u'\n'), 0);
        // A selection across chunks copies without breaks.
        EXPECT_EQ(streamed->textBetween(5, streamed->length()), whole->toPlainText().mid(5));
        const QSize size(int(width), int(std::ceil(whole->textHeight())));
        auto canvas = [&] {
            QImage image(size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            return image;
        };
        auto draw = [&](const VelmoraResponseText& t) {
            QImage image = canvas();
            QPainter painter(&image);
            t.paint(painter);
            return image;
        };
        QImage document = canvas();
        {
            QPainter painter(&document);
            QAbstractTextDocumentLayout::PaintContext context;
            context.palette.setColor(QPalette::Text, style::color("dark-body"));
            alone.documentLayout()->draw(&painter, context);
        }
        EXPECT_EQ(draw(*streamed), draw(*whole));
        EXPECT_EQ(draw(*whole), document) << "drawn as the document draws it";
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

// A layout of a whole unbroken stretch takes time growing with the square of
// its length: the answer lays such a line out a chunk at a time, each
// character about once, and it wraps exactly as a document wraps it whole;
// a copy holds the text as written.
TEST_F(AnswerView, ALineWithoutAPlaceToBreakWrapsAsBeforeAndCopiesAsWritten) {
    const QString answers[] = {
        "Before\n" + QString(6000, u'<') + ">\nafter",
        "see **" + QStringLiteral("_a").repeated(1500) + "** and [" + QString(2500, u'y') + "](https://y.example) end",
    };
    for (const QString& answer : answers) {
        for (double width : {520.0, 260.0}) {
            SCOPED_TRACE(answer.left(12).toStdString() + " at " + std::to_string(width));
            const auto shown = text(answer, width);
            // Laid out a chunk at a time: each character about once, however long the stretch.
            EXPECT_LT(shown->charactersLaidOut(), 1.25 * shown->length());
            QTextDocument alone;
            renderAlone(alone, answer, width);
            EXPECT_EQ(shown->laidOutLines(), laidOutLines(alone));
            EXPECT_DOUBLE_EQ(shown->textHeight(), alone.documentLayout()->documentSize().height());
            EXPECT_EQ(shown->toPlainText(), alone.toPlainText());
            EXPECT_EQ(shown->textBetween(0, shown->length()), alone.toPlainText());
        }
    }
    // Streamed, such a line ends as it is shown whole.
    const QString answer = "x " + QString(2500, u'<') + " y **z**";
    auto streamed = text("");
    for (qsizetype at = 97; at < answer.size() + 97; at += 97) {
        streamed->setText(answer.left(at));
        streamed->layOutAll();
    }
    const auto whole = text(answer);
    EXPECT_TRUE(looksOf(*streamed) == looksOf(*whole));
    EXPECT_EQ(streamed->laidOutLines(), whole->laidOutLines());
    EXPECT_EQ(streamed->toPlainText(), "x " + QString(2500, u'<') + " y z");

    // In the thread's list, wrapped at the row's width.
    auto shownAnswer = cited("Before\n" + QString(3000, u'<') + ">\nafter **this**");
    show({620, 700});
    EXPECT_EQ(list->delegate()->answerText(index(shownAnswer))->toPlainText(), "Before\n" + QString(3000, u'<') + ">\nafter this");
    snapshot(*list, "answer-long-unbroken-line");
}

TEST_F(AnswerView, AChunkParsesFromTheLastFreshLineAndRewritesOnlyWhatLooksDifferent) {
    QString answer;
    for (int i = 0; i < 200; ++i) answer += QStringLiteral("Line %1 with **bold** and [%1](citation:ref-%1)\n").arg(i);
    auto owned = text(answer);
    VelmoraResponseText& t = *owned;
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
    const MarkdownLine& opened = t.lines()[200];
    EXPECT_EQ(opened.text, "a slanted");
    ASSERT_EQ(opened.runs.size(), 2u);
    EXPECT_FALSE(opened.runs[0].marks & MarkdownRun::italic);
    EXPECT_TRUE(opened.runs[1].marks & MarkdownRun::italic);
    EXPECT_EQ(t.toPlainText(), text(answer + "a *slanted\nphrase\nends* here")->toPlainText());
}

TEST_F(AnswerView, DrawingOnlyTheLinesInSightDrawsThemAsDrawingTheWholeTextDoes) {
    const auto t = text(kAnswer + "\n" + QString("more **words** and [links](u) ").repeated(60) + "\nlast");
    const QSize size(520, int(std::ceil(t->textHeight())));
    auto draw = [&](std::optional<QRect> clip) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        if (clip) painter.setClipRect(*clip);
        t->paint(painter, 10, 140, Qt::yellow);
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
    EXPECT_EQ(t->toPlainText(), "bold and slant\n# heading\n- item");
    EXPECT_TRUE(t->lines()[0].runs[0].marks & MarkdownRun::bold);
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
        const auto* text = list->delegate()->answerText(index(answer));
        const QPoint origin = list->delegate()->answerLayout(index(answer))->text.translated(list->rowRect(answer->id).topLeft()).topLeft();
        // The point whose position is the character's, line by line and along it.
        const double step = text->lineHeight() / 2;
        for (double y = step; y < text->textHeight(); y += step)
            for (int x = 0; x < int(text->width()); ++x) {
                if (text->positionAt(QPointF(x, y)) != at) continue;
                const QRectF rect = text->lineRectAt(QPointF(x, y)).value();
                return std::pair{origin.x() + x + 2,
                                 QRect(origin.x(), origin.y() + int(rect.top()), viewport()->width(), int(rect.height()))};
            }
        ADD_FAILURE() << "no point of the text holds position " << at;
        return std::pair{0, QRect()};
    };
    const QString plain = list->delegate()->answerText(index(answer))->toPlainText();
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
    const double betaEnd = QFontMetricsF(NSFont::body()).horizontalAdvance("Alpha beta");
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

// Rows out of sight are not laid out at all; those in sight are laid out
// once, however often they are painted, and once more at a new width.
TEST_F(AnswerView, OnlyTheAnswersInSightAreLaidOutEachOnceAWidth) {
    const QString paragraph = QString("The plan for the quarter holds, and the launch moves to **May** with the team. ").repeated(8);
    std::vector<QString> texts;
    for (int i = 0; i < 30; ++i) texts.push_back(paragraph + "\n\n" + paragraph + QString::number(i));
    const auto answers = holding(texts);
    show({620, 500});
    const QRect sight = viewport()->rect();
    auto laidOut = [&] {
        std::vector<qint64> counts;
        for (const auto& answer : answers) counts.push_back(textOf(answer).charactersLaidOut());
        return counts;
    };
    auto check = [&](const std::vector<qint64>& counts, int widths) {
        int inSight = 0;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            SCOPED_TRACE(i);
            const int length = textOf(answers[i]).length();
            if (list->rowRect(answers[i]->id).intersects(sight)) {
                ++inSight;
                EXPECT_GT(counts[i], 0);
                EXPECT_LT(counts[i], 1.25 * length * widths);
            } else if (widths == 1) {
                EXPECT_EQ(counts[i], 0) << "laid out out of sight";
            }
        }
        EXPECT_GT(inSight, 0);
    };
    const auto first = laidOut();
    check(first, 1);
    // Painted again, hovered, repainted: nothing laid out again.
    for (int i = 0; i < 3; ++i) {
        viewport()->repaint();
        movePointer(viewport(), sight.center() + QPoint(0, 40 * i));
        settle();
    }
    EXPECT_EQ(laidOut(), first);
    // A new width lays out again only what is in sight.
    list->resize(700, 500);
    settle();
    const auto wider = laidOut();
    check(wider, 2);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (!list->rowRect(answers[i]->id).intersects(sight)) {
            EXPECT_EQ(wider[i], first[i]) << i;
        }
    }
}

// A thread read from the backend with an answer of a megabyte: the answer is
// held to the bound a streamed answer is, says so under its text, and only
// what the window shows of it is laid out, a frame's work a paint; the text
// in sight stays where it was as what comes into sight above it is laid out.
TEST_F(AnswerView, ALongSavedAnswerIsCutSaysSoAndIsLaidOutOnlyWhereItIsSeen) {
    QString words;
    const QString sentence = QStringLiteral("The plan for the quarter holds, and the launch moves to May with the team. ");
    while (words.size() < 1000000) words += sentence;
    threads.add({.id = "t2", .title = "Long", .updatedAt = "2024-05-02T10:00:00Z",
                 .messages = QJsonArray{askMessage("q2", "user", "What holds?"), askMessage("a2", "velmora", words)}});
    manager.getThreads(std::nullopt, false);
    AskVelmoraThreadPartialPtr partial;
    ASSERT_TRUE(drainMainQueue([&] {
        if (const auto page = manager.partials.value()) {
            for (const auto& p : page->partials.value()) {
                if (p->id == "t2") partial = p;
            }
        }
        return partial != nullptr;
    }));
    chat.select(partial);
    ASSERT_TRUE(drainMainQueue([&] { return chat.thread.value() && chat.thread.value()->id == "t2" && chat.thread.value()->messages.value().size() == 2; }));
    const auto answer = std::dynamic_pointer_cast<VelmoraResponseMessage>(chat.thread.value()->messages.value().back());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text.value().size(), cloud::StreamedText::defaultLimits().maxBytes);
    show({620, 500});
    const auto* layout = list->delegate()->answerLayout(index(answer));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->noticeText, "This answer is too long to show in full, so it stops here.");
    const VelmoraResponseText& text = textOf(answer);
    EXPECT_FALSE(text.isBehind());
    EXPECT_LT(text.charactersLaidOut(), 40000) << "of " << text.length();
    snapshot(*list, "answer-long-saved");

    // Scrolled to its middle and its start: what shows there, and no more.
    QScrollBar* bar = list->view()->verticalScrollBar();
    scrollTo(bar->maximum() / 2);
    scrollTo(0);
    EXPECT_LT(text.charactersLaidOut(), 100000) << "of " << text.length();
}

// Scrolling up into paragraphs not laid out yet: as they are laid out (and
// turn out higher or lower than estimated), what was in sight stays where it was.
TEST_F(AnswerView, TextLaidOutAboveWhatIsInSightDoesNotMoveIt) {
    // Long words leave much of each line empty: the estimate is off.
    QString text;
    for (int p = 0; p < 300; ++p) {
        for (int w = 0; text.size() < (p + 1) * 640; ++w) text += QStringLiteral("Quarterlyplanningsummary%1 ").arg(p * 100 + w, 4, 10, QChar('0'));
        text += "\n\n";
    }
    const auto answer = holding({text}).front();
    show({620, 500});
    QScrollBar* bar = list->view()->verticalScrollBar();
    scrollTo(bar->maximum() / 2);
    const QPoint probe(viewport()->width() / 2, 30);
    const int seen = positionAt(answer, probe);
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        scrollTo(bar->value() - 200);
        EXPECT_NEAR(positionAt(answer, probe + QPoint(0, 200 * step)), seen, 30) << "what was in sight moved";
    }
}

// Text arriving much at a time is taken a slice a paint, and each paint lays
// out a frame's worth: one event of a single letter, four times the answer's
// bound, ends cut at the bound, no paint having laid out more than a little.
TEST_F(AnswerView, OneHugeEventIsShownAndLaidOutAFrameAtATime) {
    show({620, 500});
    auto answer = ask(ThreadBackend::answer({QString(2 * 1024 * 1024, u'a')}));
    struct Paints : QObject {
        const VelmoraResponseText* text = nullptr;
        qint64 last = 0, most = 0;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && text) {
                // What the paint before this one laid out.
                most = std::max(most, text->charactersLaidOut() - last);
                last = text->charactersLaidOut();
                ++paints;
            }
            return false;
        }
    } paints;
    viewport()->installEventFilter(&paints);
    ASSERT_TRUE(drainMainQueue([&] {
        paints.text = list->delegate()->answerText(index(answer));
        return answer->requestState.value() == RequestState::ended && paints.text && !paints.text->isBehind() && !list->layingOut();
    }));
    settle();
    viewport()->removeEventFilter(&paints);
    EXPECT_EQ(answer->text.value().size(), cloud::StreamedText::defaultLimits().maxBytes);
    EXPECT_EQ(list->delegate()->answerLayout(index(answer))->noticeText, "This answer is too long to show in full, so it stops here.");
    EXPECT_GT(paints.paints, 2);
    EXPECT_LT(paints.most, 64 * 1024) << "one paint laid out most of the answer";
    // Where it was seen, and what each streamed slice's layout budget reached
    // meanwhile (more frames' worth on a busy machine): never the whole of it.
    EXPECT_LT(paints.text->charactersLaidOut(), paints.text->length() / 2) << "of " << paints.text->length();
}

// A streamed answer laid out as it comes is not laid out again at its end,
// cut at its bound: each character is laid out about once in all.
TEST_F(AnswerView, TheEndOfAStreamedAnswerKeepsWhatTheStreamLaidOut) {
    const auto saved = cloud::StreamedText::defaultLimits();
    auto limits = saved;
    limits.maxBytes = 64 * 1024;
    cloud::StreamedText::setDefaultLimits(limits);
    // Paced past the merging of what arrives, so the list shows each piece as it comes.
    const QString paragraph = QString("The plan for the **quarter** holds; ").repeated(8) + "\n\n";
    std::vector<QByteArray> pieces(20, ThreadBackend::event(ThreadBackend::eventData(paragraph.repeated(12))));
    auto reply = FakeBackend::Reply::events(pieces, 80);
    show({620, 500});
    auto answer = ask(reply);
    // What the stream had laid out before its end.
    qint64 streamed = 0;
    ASSERT_TRUE(drainMainQueue([&] {
        if (answer->requestState.value() == RequestState::ended) return true;
        if (const auto* t = list->delegate()->answerText(index(answer))) streamed = t->charactersLaidOut();
        return false;
    }));
    cloud::StreamedText::setDefaultLimits(saved);
    settle();
    const VelmoraResponseText& text = textOf(answer);
    EXPECT_EQ(answer->text.value().size(), limits.maxBytes);
    EXPECT_FALSE(text.isBehind());
    EXPECT_EQ(list->delegate()->answerLayout(index(answer))->noticeText, "This answer is too long to show in full, so it stops here.");
    EXPECT_GT(streamed, 0);
    // The end lays out its last piece and what shows: not the answer again.
    EXPECT_LT(text.charactersLaidOut() - streamed, 12000) << "of " << text.length();
    EXPECT_LT(text.charactersLaidOut(), 1.3 * text.length());
    EXPECT_TRUE(list->scrolledAtBottom());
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
