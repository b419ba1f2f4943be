#include "Velmora/dot/widgets/MeetingNotesWidget.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QMouseEvent>
#include <QTextEdit>
#include <climits>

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

// ---- the entries ----

void MeetingNotesModel::setNotes(const std::vector<MeetingNote>& notes) {
    // Entries that went are removed and new ones inserted, as long as the ones that stay keep their order.
    std::vector<std::string> staying;
    for (const auto& n : notes_) {
        if (std::any_of(notes.begin(), notes.end(), [&](const MeetingNote& m) { return m.id == n.id; })) staying.push_back(n.id);
    }
    std::vector<std::string> keptInNew;
    for (const auto& n : notes) {
        if (std::find(staying.begin(), staying.end(), n.id) != staying.end()) keptInNew.push_back(n.id);
    }
    if (staying != keptInNew) {
        beginResetModel();
        notes_ = notes;
        endResetModel();
        return;
    }
    for (int i = static_cast<int>(notes_.size()) - 1; i >= 0; --i) {
        if (std::find(staying.begin(), staying.end(), notes_[i].id) != staying.end()) continue;
        beginRemoveRows({}, i, i);
        notes_.erase(notes_.begin() + i);
        endRemoveRows();
    }
    for (int i = 0; i < static_cast<int>(notes.size()); ++i) {
        if (i < static_cast<int>(notes_.size()) && notes_[i].id == notes[i].id) {
            if (notes_[i] != notes[i]) {
                notes_[i] = notes[i];
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        beginInsertRows({}, i, i);
        notes_.insert(notes_.begin() + i, notes[i]);
        endInsertRows();
    }
}

const MeetingNotesModel::MeetingNote* MeetingNotesModel::note(int row) const {
    return row >= 0 && row < static_cast<int>(notes_.size()) ? &notes_[row] : nullptr;
}

int MeetingNotesModel::rowOf(const std::string& id) const {
    for (int i = 0; i < static_cast<int>(notes_.size()); ++i) {
        if (notes_[i].id == id) return i;
    }
    return -1;
}

int MeetingNotesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(notes_.size()); }

QVariant MeetingNotesModel::data(const QModelIndex& index, int role) const {
    const auto* n = note(index.row());
    if (!n) return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return text(n->text);
    return {};
}

int MeetingNoteDelegate::textHeight(const MeetingNote& note, int width) const {
    auto& measured = heights_[note.id];
    if (measured.width == width && measured.text == note.text && measured.height > 0) return measured.height;
    const QFontMetrics metrics(style::font(kFace, kTextSize));
    const int wrapped = note.text.empty() ? 0 : metrics.boundingRect(QRect(0, 0, std::max(1, width), INT_MAX / 2), Qt::TextWordWrap, text(note.text)).height();
    const int lines = std::max(wrapped, metrics.lineSpacing());
    measured = {note.text, width, note.noteType.isBookmark() ? std::max(lines, kIconSide) : lines};
    return measured.height;
}

namespace {
// The text's width inside an entry `width` wide.
int textWidth(const MeetingNote& note, int width) {
    const int inner = width - 2 * style::defaultPadding;
    return note.noteType.isBookmark() ? inner - (kIconSide + kBookmarkLeadingInset + kRowSpacing) : inner;
}
} // namespace

int MeetingNoteDelegate::entryHeight(const MeetingNote& note, int width) const {
    return style::defaultPadding + textHeight(note, textWidth(note, width)) + kRowSpacing + kIconSide + style::defaultPadding;
}

QSize MeetingNoteDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* rows = static_cast<const MeetingNotesModel*>(index.model());
    const auto* note = rows->note(index.row());
    if (!note) return {};
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const bool last = index.row() == rows->rowCount() - 1;
    return QSize(width, entryHeight(*note, width) + (last ? bottomExtra_ : kRowSpacing));
}

QRect MeetingNoteDelegate::entryRect(const QRect& row, int entryHeight) { return QRect(row.left(), row.top(), row.width(), entryHeight); }

QRect MeetingNoteDelegate::textRect(const QRect& entry, const MeetingNote& note, int textHeight) {
    const int left = entry.left() + style::defaultPadding + (note.noteType.isBookmark() ? kBookmarkLeadingInset + kIconSide + kRowSpacing : 0);
    return QRect(left, entry.top() + style::defaultPadding, textWidth(note, entry.width()), textHeight);
}

QRect MeetingNoteDelegate::deleteRect(const QRect& entry) {
    return QRect(entry.right() + 1 - style::defaultPadding - kIconSide, entry.bottom() + 1 - style::defaultPadding - kIconSide, kIconSide, kIconSide);
}

QRect MeetingNoteDelegate::editRect(const QRect& entry) { return deleteRect(entry).translated(-(kIconSide + kRowSpacing), 0); }

void MeetingNoteDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* note = static_cast<const MeetingNotesModel*>(index.model())->note(index.row());
    if (!note) return;
    const bool bookmark = note->noteType.isBookmark();
    const int width = option.rect.width();
    const QRect entry = entryRect(option.rect, entryHeight(*note, width));
    const QRect textArea = textRect(entry, *note, textHeight(*note, textWidth(*note, width)));
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillPath(painting::roundedRect(QRectF(entry), kCornerRadius), style::color(bookmark ? "bone" : "peach"));
    const double ratio = p.device()->devicePixelRatioF();
    if (bookmark) {
        const QRect image(entry.left() + style::defaultPadding + kBookmarkLeadingInset, textArea.center().y() - kIconSide / 2 + 1, kIconSide, kIconSide);
        p.drawPixmap(image, style::icon("bookmark", QSizeF(kIconSide, kIconSide), style::color("woodsmoke"), ratio));
    }
    // An entry being edited shows its editor's text instead.
    const bool editing = option.state & QStyle::State_Editing;
    if (!editing) {
        p.setFont(style::font(kFace, kTextSize));
        if (note->text.empty() && !bookmark) {
            p.setPen(style::color("dark-body"));
            const QFontMetrics metrics(p.font());
            p.drawText(textArea, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(LocalizedStrings::enterTextOrLeaveEmptyToRemove(), Qt::ElideRight, textArea.width()));
        } else {
            p.setPen(style::color("dark-headings"));
            p.drawText(textArea, Qt::AlignLeft | (bookmark ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextWordWrap, text(note->text));
        }
    }
    const QRect trash = deleteRect(entry);
    p.setFont(style::font(kFace, kTimeSize));
    p.setPen(style::color("dark-body"));
    const QRect time(entry.left() + style::defaultPadding, trash.top(), trash.left() - entry.left() - style::defaultPadding, kIconSide);
    p.drawText(time, Qt::AlignLeft | Qt::AlignBottom, text(prettyDescription(note->time)));
    if (hovered_ == index.row()) {
        const QColor tint = style::color("dark-headings");
        if (!bookmark) p.drawPixmap(editRect(entry), style::icon("edit", QSizeF(kIconSide, kIconSide), tint, ratio));
        p.drawPixmap(trash, style::icon("trash", QSizeF(kIconSide, kIconSide), tint, ratio));
    }
    p.restore();
}

QWidget* MeetingNoteDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* editor = new QTextEdit(parent);
    editor->setObjectName("editor");
    editor->setAcceptRichText(false);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor->setFont(style::font(kFace, kTextSize));
    editor->document()->setDocumentMargin(0);
    editor->setPlaceholderText(LocalizedStrings::enterTextOrLeaveEmptyToRemove());
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, style::color("dark-headings"));
    palette.setColor(QPalette::PlaceholderText, style::color("dark-body"));
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
    editor->viewport()->setAutoFillBackground(false);
    NSTextView::customizeCaretColor(*editor, style::color("dark-headings"));
    return editor;
}

void MeetingNoteDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = static_cast<QTextEdit*>(editor);
    const QString now = index.data(Qt::DisplayRole).toString();
    // Typing writes into the session and comes back here: the editor keeps its caret.
    if (edit->toPlainText() != now) edit->setPlainText(now);
}

void MeetingNoteDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* note = static_cast<const MeetingNotesModel*>(index.model())->note(index.row());
    if (!note) return;
    const int width = option.rect.width();
    const QRect entry = entryRect(option.rect, entryHeight(*note, width));
    editor->setGeometry(textRect(entry, *note, textHeight(*note, textWidth(*note, width))));
}

namespace meeting_notes_widget {
namespace {

// The page's list: hands hover and clicks to the page.
class NotesView : public QListView {
public:
    NotesView(MeetingNotesWidget& page, QWidget* parent) : QListView(parent), page_(page) {
        setObjectName("list");
        painting::paintedRows(*this);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setResizeMode(QListView::Adjust);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        hoverAt(event->position().toPoint());
    }
    void leaveEvent(QEvent* event) override {
        QListView::leaveEvent(event);
        page_.hoverRow(std::nullopt);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        QListView::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton) return;
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        if (index.isValid()) page_.tapRow(index.row(), at);
    }
private:
    void hoverAt(const QPoint& at) {
        const QModelIndex index = indexAt(at);
        // The gap under an entry belongs to no entry.
        const bool onEntry = index.isValid() && page_.entryRect(index.row()).contains(at);
        page_.hoverRow(onEntry ? std::optional<int>(index.row()) : std::nullopt);
    }

    MeetingNotesWidget& page_;
};

} // namespace
} // namespace meeting_notes_widget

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

    delegate_.setBottomExtra(int(inputBarHeight_) + kListBottomExtra);
    list_ = new meeting_notes_widget::NotesView(*this, body_);
    list_->setModel(&model_);
    list_->setItemDelegate(&delegate_);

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
    // Only the button adds; the text goes as typed, blanks and all.
    if (newNoteText_.isEmpty() || !recordingSession_) return;
    recordingSession_->addNote(RecordingSession::MeetingNoteType{newNoteText_.toStdString()});
    newNoteText_.clear();
    noteField_->refresh();
}

void MeetingNotesWidget::addBookmark() {
    if (recordingSession_) recordingSession_->addNote(RecordingSession::MeetingNoteType::bookmark());
}

void MeetingNotesWidget::showNotes(const std::vector<MeetingNote>& notes) {
    model_.setNotes(notes);
    // An entry whose text grew or shrank takes its new height; an open editor follows it.
    list_->doItemsLayout();
    if (editingId_ && model_.rowOf(*editingId_) < 0) endEditing();
    const int hovered = hoveredId_ ? model_.rowOf(*hoveredId_) : -1;
    delegate_.setHovered(hovered >= 0 ? std::optional<int>(hovered) : std::nullopt);
    list_->viewport()->update();
    const bool hasNotes = !notes.empty();
    list_->setVisible(hasNotes);
    empty_->setVisible(!hasNotes);
    placeInputBar();
}

QRect MeetingNotesWidget::entryRect(int row) const {
    const auto* note = model_.note(row);
    if (!note) return {};
    const QRect rect = list_->visualRect(model_.index(row));
    return MeetingNoteDelegate::entryRect(rect, delegate_.entryHeight(*note, rect.width()));
}

QRect MeetingNotesWidget::editRect(int row) const {
    const auto* note = model_.note(row);
    return note && !note->noteType.isBookmark() ? MeetingNoteDelegate::editRect(entryRect(row)) : QRect();
}

QRect MeetingNotesWidget::deleteRect(int row) const { return model_.note(row) ? MeetingNoteDelegate::deleteRect(entryRect(row)) : QRect(); }

std::optional<int> MeetingNotesWidget::editingRow() const {
    const int row = editingId_ ? model_.rowOf(*editingId_) : -1;
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

void MeetingNotesWidget::hoverRow(std::optional<int> row) {
    const auto* note = row ? model_.note(*row) : nullptr;
    hoveredId_ = note ? std::optional<std::string>(note->id) : std::nullopt;
    if (delegate_.hovered() == row) return;
    delegate_.setHovered(row);
    list_->viewport()->update();
}

void MeetingNotesWidget::tapRow(int row, const QPoint& at) {
    // The buttons are invisible and deaf until the pointer is over their entry.
    if (delegate_.hovered() != row) return;
    if (editRect(row).contains(at)) {
        toggleEditing(row);
    } else if (deleteRect(row).contains(at)) {
        removeRow(row);
    }
}

void MeetingNotesWidget::removeRow(int row) {
    const auto* note = model_.note(row);
    if (!note) return;
    // Removal goes through the current recording.
    if (auto session = AudioRecorderManager::shared().recordingSession.value()) session->removeNote(*note);
}

void MeetingNotesWidget::toggleEditing(int row) {
    const auto* note = model_.note(row);
    if (!note || note->noteType.isBookmark()) return;
    const std::string id = note->id;
    const bool wasThis = editingId_ == id;
    if (editingId_) commitEditing();
    if (wasThis) return;
    const int at = model_.rowOf(id);
    if (at < 0) return;
    editingId_ = id;
    const QModelIndex index = model_.index(at);
    list_->openPersistentEditor(index);
    editor_ = qobject_cast<QTextEdit*>(list_->indexWidget(index));
    if (!editor_) return;
    editor_->installEventFilter(this);
    connect(editor_, &QTextEdit::textChanged, this, [this, id] {
        if (editor_) writeText(id, editor_->toPlainText());
    });
    // A dot panel takes the keyboard only while one of its text fields needs it.
    if (auto* host = dynamic_cast<DotPanelHost*>(window())) host->setContentWantsKeyboard(true);
    editor_->setFocus(Qt::OtherFocusReason);
    editor_->moveCursor(QTextCursor::End);
    list_->viewport()->update();
}

void MeetingNotesWidget::commitEditing() {
    if (!editingId_) return;
    const auto* note = model_.note(model_.rowOf(*editingId_));
    const QString typed = editor_ ? editor_->toPlainText() : (note ? text(note->text) : QString());
    const std::optional<MeetingNote> emptied = note && isBlank(typed) ? std::optional<MeetingNote>(*note) : std::nullopt;
    endEditing();
    if (emptied) {
        if (auto session = AudioRecorderManager::shared().recordingSession.value()) session->removeNote(*emptied);
    }
}

void MeetingNotesWidget::endEditing() {
    const auto id = std::exchange(editingId_, std::nullopt);
    QPointer<QTextEdit> editor = editor_;
    editor_ = nullptr;
    if (editor) editor->removeEventFilter(this);
    if (id) {
        const int row = model_.rowOf(*id);
        if (row >= 0) list_->closePersistentEditor(model_.index(row));
    }
    list_->viewport()->update();
}

void MeetingNotesWidget::writeText(const std::string& id, const QString& typed) {
    if (!recordingSession_) return;
    auto notes = recordingSession_->meetingNotes.value();
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const MeetingNote& n) { return n.id == id; });
    // An entry removed meanwhile stays removed; the text goes into the session untrimmed.
    if (it == notes.end() || it->text == typed.toStdString()) return;
    it->text = typed.toStdString();
    recordingSession_->meetingNotes.send(notes);
}

bool MeetingNotesWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::Resize) placeInputBar();
    if (editor_ && watched == editor_.data()) {
        if (event->type() == QEvent::KeyPress) {
            // Command-Return and a bare Escape end editing, as submitting does.
            auto* key = static_cast<QKeyEvent*>(event);
            const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
            const bool commandReturn = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::ControlModifier;
            const bool escape = key->key() == Qt::Key_Escape && modifiers == Qt::NoModifier;
            if (commandReturn || escape) {
                commitEditing();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // The focus went elsewhere: no longer editing.
            QMetaObject::invokeMethod(this, [this] { if (editor_ && !editor_->hasFocus()) endEditing(); }, Qt::QueuedConnection);
        }
    }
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
