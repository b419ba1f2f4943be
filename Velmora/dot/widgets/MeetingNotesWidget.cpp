#include "Velmora/dot/widgets/MeetingNotesWidget.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>

#include "Velmora/dot/DotPanelContent.h"
#include "Velmora/dot/widgets/CardPage.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/Painting.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/cloud/NumberExtensions.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/ui/ImageHelpers.h"

namespace velmora::app {
namespace {

using MeetingNote = RecordingSession::MeetingNote;

constexpr const char* kFace = "MatterSQTrial-Regular";
constexpr int kTextSize = 15;
constexpr int kTimeSize = 12;
constexpr int kEmptyTextSize = 18;
constexpr double kCornerRadius = 16;
constexpr int kIconSide = 24;
constexpr int kBookmarkSide = 40;
constexpr int kBookmarkIconPadding = 8;
constexpr int kRowSpacing = 8;
// The input bar's fields are padded this much inside their white box.
constexpr int kFieldPadding = 16;
// Under the list's last entry, beyond the input bar's height: it scrolls clear of the bar.
constexpr int kListBottomExtra = 32;
// The bookmark image sits this much into the row's leading padding.
constexpr int kBookmarkLeadingInset = -2;

ImageView* icon(std::string_view name, const QColor& color, int side = kIconSide) {
    auto* view = new ImageView(style::image(name, {}, 2), ImageView::ContentMode::fit);
    view->setTemplateTint(color);
    view->setFixedSize(side, side);
    view->setObjectName(QString::fromUtf8(name.data(), int(name.size())));
    return view;
}

VmButton* iconButton(std::string_view image, const char* name, std::function<void()> action) {
    auto* button = new VmButton(icon(image, style::color("dark-headings")), nullptr, std::move(action), kIconSide, kIconSide);
    button->setObjectName(name);
    button->setAccessibleName(name);
    return button;
}

// A filled rounded rectangle whose colour the owner switches.
class RoundedFill : public QWidget {
public:
    RoundedFill(QColor color, double radius, QWidget* parent = nullptr)
        : QWidget(parent), color_(std::move(color)), radius_(radius) {}
    void setColor(const QColor& color) {
        if (color == color_) return;
        color_ = color;
        update();
    }
    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(painting::roundedRect(QRectF(rect()), radius_), color_);
    }

private:
    QColor color_;
    double radius_;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

bool isBlank(const QString& s) { return s.trimmed().isEmpty(); }

} // namespace

// ---- MeetingNoteItemWidget ----

MeetingNoteItemWidget::MeetingNoteItemWidget(AudioRecorderManager& audioRecorderManager, Binding<MeetingNote> meetingNote,
                                             QWidget* parent)
    : QWidget(parent), audioRecorderManager_(audioRecorderManager), binding_(std::move(meetingNote)) {
    note_ = binding_.get();
    setObjectName(note_.noteType.isBookmark() ? "bookmark" : "note");
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::defaultPadding, style::defaultPadding, style::defaultPadding, style::defaultPadding);
    column->setSpacing(kRowSpacing);

    auto* content = new QHBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kRowSpacing);
    if (note_.noteType.isBookmark()) {
        auto* image = icon("bookmark", style::color("woodsmoke"));
        content->addSpacing(kBookmarkLeadingInset);
        content->addWidget(image, 0, Qt::AlignVCenter);
        text_ = new QLabel;
        text_->setObjectName("text");
        text_->setTextFormat(Qt::PlainText);
        text_->setWordWrap(true);
        text_->setFont(style::font(kFace, kTextSize));
        style::setTextColor(*text_, "dark-headings");
        content->addWidget(text_, 1, Qt::AlignVCenter);
    } else {
        editor_ = new QTextEdit;
        editor_->setObjectName("editor");
        editor_->setAcceptRichText(false);
        editor_->setFrameShape(QFrame::NoFrame);
        editor_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        editor_->setFont(style::font(kFace, kTextSize));
        editor_->document()->setDocumentMargin(0);
        editor_->setPlaceholderText(LocalizedStrings::enterTextOrLeaveEmptyToRemove());
        QPalette palette = editor_->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, style::color("dark-headings"));
        palette.setColor(QPalette::PlaceholderText, style::color("dark-body"));
        editor_->setPalette(palette);
        editor_->viewport()->setAutoFillBackground(false);
        NSTextView::customizeCaretColor(*editor_, style::color("dark-headings"));
        editor_->setPlainText(text(note_.text));
        // Editing starts from the edit button: until then the editor takes no clicks.
        editor_->setFocusPolicy(Qt::NoFocus);
        editor_->setAttribute(Qt::WA_TransparentForMouseEvents);
        editor_->installEventFilter(this);
        connect(editor_, &QTextEdit::textChanged, this, [this] {
            const QString typed = editor_->toPlainText();
            if (typed == text(note_.text)) return;
            note_.text = typed.toStdString();
            // Straight into the session's list.
            if (binding_.set) binding_.set(note_);
        });
        // The editor lays its text out at its own width; the height follows.
        connect(editor_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this](const QSizeF&) { fitEditor(); });
        content->addWidget(editor_, 1);
    }
    column->addLayout(content);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(kRowSpacing);
    time_ = new QLabel;
    time_->setObjectName("time");
    time_->setTextFormat(Qt::PlainText);
    time_->setFont(style::font(kFace, kTimeSize));
    style::setTextColor(*time_, "dark-body");
    footer->addWidget(time_, 0, Qt::AlignBottom);
    footer->addStretch();
    buttons_ = new QWidget;
    buttons_->setObjectName("buttons");
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(kRowSpacing);
    if (!note_.noteType.isBookmark()) {
        edit_ = iconButton("edit", "edit", [this] { toggleEditing(); });
        buttonRow->addWidget(edit_);
    }
    delete_ = iconButton("trash", "delete", [this] { remove(); });
    buttonRow->addWidget(delete_);
    // Invisible and deaf until the pointer is over the entry, keeping their place.
    QSizePolicy policy = buttons_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    buttons_->setSizePolicy(policy);
    buttons_->hide();
    footer->addWidget(buttons_, 0, Qt::AlignBottom);
    column->addLayout(footer);

    refresh();
}

void MeetingNoteItemWidget::refresh() {
    if (binding_.get) note_ = binding_.get();
    time_->setText(text(prettyDescription(note_.time)));
    if (text_) text_->setText(text(note_.text));
    if (editor_ && editor_->toPlainText() != text(note_.text)) editor_->setPlainText(text(note_.text));
    fitEditor();
    update();
}

void MeetingNoteItemWidget::fitEditor() {
    if (!editor_) return;
    // The editor is as tall as its text laid out at its width (a line at least), so the entry grows with it.
    const int lines = int(std::ceil(editor_->document()->size().height()));
    const int height = std::max(lines, editor_->fontMetrics().lineSpacing());
    if (editor_->minimumHeight() != height || editor_->maximumHeight() != height) editor_->setFixedHeight(height);
}

void MeetingNoteItemWidget::commit() {
    const QString typed = editor_ ? editor_->toPlainText() : text(note_.text);
    if (isBlank(typed)) {
        if (auto session = audioRecorderManager_.recordingSession.value()) session->removeNote(note_);
    }
    setTextInputFocused(false);
}

void MeetingNoteItemWidget::toggleEditing() {
    if (isTextInputFocused_) commit();
    setTextInputFocused(!isTextInputFocused_);
}

void MeetingNoteItemWidget::remove() {
    if (auto session = audioRecorderManager_.recordingSession.value()) session->removeNote(note_);
}

void MeetingNoteItemWidget::setTextInputFocused(bool focused) {
    if (!editor_ || focused == isTextInputFocused_) return;
    isTextInputFocused_ = focused;
    editor_->setAttribute(Qt::WA_TransparentForMouseEvents, !focused);
    editor_->setFocusPolicy(focused ? Qt::StrongFocus : Qt::NoFocus);
    if (focused) {
        // A dot panel takes the keyboard only while one of its text fields needs it.
        if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(true);
        editor_->setFocus(Qt::OtherFocusReason);
        editor_->moveCursor(QTextCursor::End);
    } else if (editor_->hasFocus()) {
        editor_->clearFocus();
    }
}

bool MeetingNoteItemWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        if (event->type() == QEvent::KeyPress) {
            // Command-Return and a bare Escape end editing, as submitting does.
            auto* key = static_cast<QKeyEvent*>(event);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const bool commandReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                                       modifiers == Qt::ControlModifier;
            const bool escape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
            if (commandReturn || escape) {
                commit();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && isTextInputFocused_ && !editor_->hasFocus()) {
            // The focus went elsewhere: no longer editing.
            isTextInputFocused_ = false;
            editor_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            editor_->setFocusPolicy(Qt::NoFocus);
        } else if (event->type() == QEvent::FocusIn && !isTextInputFocused_) {
            // Only the edit button starts editing.
            QMetaObject::invokeMethod(editor_, [e = editor_] { e->clearFocus(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MeetingNoteItemWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(painting::roundedRect(QRectF(rect()), kCornerRadius),
                     style::color(note_.noteType.isBookmark() ? "bone" : "peach"));
}

void MeetingNoteItemWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void MeetingNoteItemWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void MeetingNoteItemWidget::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    buttons_->setVisible(hovered);
}

// ---- MeetingNotesWidget ----

MeetingNotesWidget::MeetingNotesWidget(std::shared_ptr<RecordingSession> recordingSession, std::function<void()> onBack,
                                       std::function<void()> onClose, double inputBarHeight, Binding<QSizeF> size,
                                       QWidget* parent)
    : QWidget(parent), recordingSession_(std::move(recordingSession)), inputBarHeight_(inputBarHeight) {
    setObjectName("meetingNotes");
    setMinimumHeight(minimumHeight);
    setMaximumHeight(maximumHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(style::defaultSpacing);
    header_ = new VmEverywhereHeaderView(QStringLiteral("Take Notes"), nullptr, std::move(onBack), std::move(onClose), nullptr);
    header_->setObjectName("header");
    column->addWidget(header_);

    // The list reaches down under the input bar, which lies over its bottom.
    body_ = new QWidget;
    body_->setObjectName("body");
    body_->installEventFilter(this);
    column->addWidget(body_, 1);

    auto* emptyText = new QLabel(LocalizedStrings::enterNotesOrBookmarksBelow());
    emptyText->setObjectName("emptyText");
    emptyText->setTextFormat(Qt::PlainText);
    emptyText->setFont(style::font(kFace, kEmptyTextSize));
    style::setTextColor(*emptyText, "dark-body");
    empty_ = new CenteredContentView(emptyText, body_);
    empty_->setObjectName("empty");

    list_ = new QScrollArea(body_);
    list_->setObjectName("list");
    list_->setFrameShape(QFrame::NoFrame);
    list_->setWidgetResizable(true);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    auto* rows = new QWidget;
    rows->setObjectName("rows");
    rows_ = new QVBoxLayout(rows);
    rows_->setContentsMargins(0, 0, 0, int(inputBarHeight_) + kListBottomExtra);
    rows_->setSpacing(kRowSpacing);
    // Entries keep their own heights; the room left stays below them.
    rows_->addStretch(1);
    setTransparentWidget(*list_, rows);

    inputBar_ = makeInputBar();
    inputBar_->setParent(body_);

    reportSize(*this, size);

    showNotes(recordingSession_ ? recordingSession_->meetingNotes.value() : std::vector<MeetingNote>{});
    if (recordingSession_) {
        recordingSession_->meetingNotes
            .sink(DispatchQueue::main(), [this](const std::vector<MeetingNote>& notes) { showNotes(notes); })
            .store(subs_);
    }
}

MeetingNotesWidget::~MeetingNotesWidget() { subs_.clear(); }

QSize MeetingNotesWidget::sizeHint() const {
    // The list and the centred text take what room there is.
    return {QWidget::sizeHint().width(), maximumHeight};
}

QWidget* MeetingNotesWidget::makeInputBar() {
    auto* bar = new QWidget;
    bar->setObjectName("inputBar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kRowSpacing);

    auto* group = new RoundedFill(Qt::white, kCornerRadius);
    group->setObjectName("noteFieldGroup");
    group->setFixedHeight(int(inputBarHeight_));
    auto* groupRow = new QHBoxLayout(group);
    groupRow->setContentsMargins(kFieldPadding, 0, kFieldPadding, 0);
    groupRow->setSpacing(kRowSpacing);
    VmTextFieldOptions o;
    o.text = {[this] { return newNoteText_; }, [this](QString t) { newNoteText_ = std::move(t); }};
    o.foregroundColor = style::color("dark-headings");
    o.font = style::font(kFace, kTextSize);
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = style::color("dark-headings");
    o.placeholder = LocalizedStrings::addANote();
    o.placeholderColor = style::color("dark-headings");
    // Return adds nothing: the add button does.
    o.onSubmit = [] {};
    noteField_ = new VmTextField(std::move(o));
    noteField_->setObjectName("noteField");
    new TextSelectionModifier(*noteField_->field(), style::color("plum-50"));
    groupRow->addWidget(noteField_, 1, Qt::AlignVCenter);
    add_ = iconButton("plus-icon", "add", [this] { addNote(); });
    add_->setAccessibleName("Add note");
    groupRow->addWidget(add_, 0, Qt::AlignVCenter);
    row->addWidget(group, 1);

    auto* fill = new RoundedFill(style::color("dark-headings"), kCornerRadius);
    fill->setFixedSize(kBookmarkSide, kBookmarkSide);
    auto* fillLayout = new QHBoxLayout(fill);
    fillLayout->setContentsMargins(kBookmarkIconPadding, kBookmarkIconPadding, kBookmarkIconPadding, kBookmarkIconPadding);
    fillLayout->setSpacing(0);
    fillLayout->addWidget(icon("bookmark", Qt::white));
    bookmarkFill_ = fill;
    bookmark_ = new VmButton(fill, nullptr, [this] { addBookmark(); }, kBookmarkSide, kBookmarkSide);
    bookmark_->setObjectName("bookmarkButton");
    bookmark_->setAccessibleName("Bookmark");
    bookmark_->onHoverChanged = [this](bool hovered) {
        bookmarkButtonHovered_ = hovered;
        static_cast<RoundedFill*>(bookmarkFill_)->setColor(style::color(hovered ? "links" : "dark-headings"));
    };
    row->addWidget(bookmark_, 0, Qt::AlignVCenter);
    return bar;
}

void MeetingNotesWidget::addNote() {
    // Not trimmed: a text of spaces is a note.
    if (newNoteText_.isEmpty() || !recordingSession_) return;
    recordingSession_->addNote(RecordingSession::MeetingNoteType{newNoteText_.toStdString()});
    newNoteText_.clear();
    noteField_->refresh();
}

void MeetingNotesWidget::addBookmark() {
    if (recordingSession_) recordingSession_->addNote(RecordingSession::MeetingNoteType::bookmark());
}

Binding<MeetingNote> MeetingNotesWidget::bindingFor(const std::string& id) {
    std::weak_ptr<RecordingSession> weak = recordingSession_;
    return {[weak, id] {
                if (auto session = weak.lock()) {
                    for (const auto& n : session->meetingNotes.value()) {
                        if (n.id == id) return n;
                    }
                }
                return MeetingNote{id, {}, {}, 0};
            },
            [weak, id](MeetingNote note) {
                auto session = weak.lock();
                if (!session) return;
                auto notes = session->meetingNotes.value();
                const auto it = std::find_if(notes.begin(), notes.end(), [&](const MeetingNote& n) { return n.id == id; });
                // An entry removed meanwhile stays removed.
                if (it == notes.end() || *it == note) return;
                *it = std::move(note);
                session->meetingNotes.send(notes);
            }};
}

void MeetingNotesWidget::showNotes(const std::vector<MeetingNote>& notes) {
    // Rows are kept by id: an entry being edited keeps its editor.
    std::map<std::string, MeetingNoteItemWidget*> kept;
    for (const auto& note : notes) {
        auto it = items_.find(note.id);
        MeetingNoteItemWidget* item = nullptr;
        if (it != items_.end()) {
            item = it->second;
            items_.erase(it);
            item->refresh();
        } else {
            item = new MeetingNoteItemWidget(AudioRecorderManager::shared(), bindingFor(note.id));
        }
        kept[note.id] = item;
        rows_->removeWidget(item);
    }
    for (auto& [id, gone] : items_) delete gone;
    items_ = std::move(kept);
    int index = 0;
    for (const auto& note : notes) {
        auto* item = items_.at(note.id);
        rows_->insertWidget(index++, item);
        item->show();
    }
    const bool hasNotes = !notes.empty();
    list_->setVisible(hasNotes);
    empty_->setVisible(!hasNotes);
    placeInputBar();
}

std::vector<MeetingNoteItemWidget*> MeetingNotesWidget::items() const {
    std::vector<MeetingNoteItemWidget*> out;
    for (int i = 0; i < rows_->count(); ++i) {
        if (auto* item = dynamic_cast<MeetingNoteItemWidget*>(rows_->itemAt(i)->widget())) out.push_back(item);
    }
    return out;
}

bool MeetingNotesWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) placeInputBar();
    return QWidget::eventFilter(watched, event);
}

void MeetingNotesWidget::placeInputBar() {
    const QRect area = body_->rect();
    const int barHeight = std::max(int(inputBarHeight_), inputBar_->sizeHint().height());
    // The centred text keeps clear of the bar; the list runs under it.
    empty_->setGeometry(area.adjusted(0, 0, 0, -(barHeight + style::defaultSpacing)));
    list_->setGeometry(area);
    inputBar_->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    inputBar_->raise();
}

} // namespace velmora::app
