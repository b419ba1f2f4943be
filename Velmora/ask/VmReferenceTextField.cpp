#include "Velmora/ask/VmReferenceTextField.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "Velmora/app/MemoryItem.h"
#include "Velmora/ask/ReferenceTextView.h"
#include "Velmora/ask/SearchReferenceView.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/ClockTimer.h"

namespace velmora::app {

std::vector<VmReferenceTextField::Row> VmReferenceTextField::rows(const std::vector<VmTextFieldQuery::OriginalInput>& input,
                                                                  double maxWidth, double chipHeight) {
    const QFont& font = NSFont::body();
    const double twoBlanks = stringWidth(QStringLiteral("  "), font);
    std::vector<Row> out;
    Row current;
    double x = 0;
    bool closedAny = false;
    auto close = [&] {
        out.push_back(std::move(current));
        current = Row{};
        closedAny = true;
    };
    for (const auto& piece : input) {
        if (const auto* chip = std::get_if<VmTextFieldQuery::ReferencePiece>(&piece)) {
            const QString name = QString::fromStdString(chip->name);
            const double width = stringWidth(name, font);
            x += 0.5 * chipHeight + width + 32;
            if (x >= maxWidth) {
                close();
                x = width;
            }
            if (current.height < chipHeight) current.height = chipHeight + 2;
            current.items.push_back({RowItem::Kind::chip, name, chip->icon});
            continue;
        }
        const auto& text = std::get<VmTextFieldQuery::TextPiece>(piece).text;
        for (const QString& word : QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts)) {
            const double width = stringWidth(word, font);
            x += twoBlanks + width;
            const double wordHeight = stringHeight(word, font) + 2;
            if (x >= maxWidth) {
                close();
                x = width;
            }
            current.height = std::max(current.height, wordHeight);
            current.items.push_back({RowItem::Kind::word, word, {}});
        }
    }
    if (!closedAny || !current.items.empty()) out.push_back(std::move(current));
    return out;
}

QWidget* VmReferenceTextField::makeView(const RowItem& item, double chipHeight, QWidget* parent) {
    if (item.kind == RowItem::Kind::chip) return new ReferenceTextView(item.icon.bitmap(), item.text, chipHeight, parent);
    auto* word = new QLabel(parent);
    word->setTextFormat(Qt::PlainText);
    word->setText(item.text);
    word->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*word, "dark-headings");
    return word;
}

// ---- the field -----------------------------------------------------------------

namespace {

constexpr double kTextFontSize = 15;

const QFont& textFont() { return NSFont::body(); }
const QFont& chipFont() { return NSFont::subtitleBody(); }

// The window the reference search opens in, under its "@" entry.
class SearchPopover : public QWidget {
public:
    explicit SearchPopover(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("referenceSearchPopover"));
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
};

} // namespace

// One entry: a text control, or a chip around one.
struct VmReferenceTextField::EntryView : public QWidget {
    EntryView(std::string id, bool chip, QWidget* parent) : QWidget(parent), id(std::move(id)), chip(chip) {}

    void paintEvent(QPaintEvent*) override {
        if (!chip) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style::color("cloud-burst"));
        const double radius = height() / 2.0;
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

    std::string id;
    bool chip;
    VmTextField* control = nullptr;
    QLabel* placeholder = nullptr;
};

VmReferenceTextField::VmReferenceTextField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), debouncer_(inputDebounceSeconds, [this](const int&) {
          if (options_.onInputChange) options_.onInputChange(buildQuery());
      }) {
    setObjectName(QStringLiteral("referenceTextField"));
    if (!options_.referenceViewModel) options_.referenceViewModel = std::make_shared<ReferenceTextFieldViewModel>();
    entries_.emplace_back(ReferenceTextInput::TextType::stringText, "");
    setFixedHeight(static_cast<int>(options_.barHeight));

    // 8 above and below the text; a chip (bar height - 8) reaches into that margin.
    auto* column = new QHBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    strip_ = new QScrollArea(this);
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setWidgetResizable(true);
    strip_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(strip_);
    row_ = new QHBoxLayout(content);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(style::defaultSpacing);
    row_->addStretch(1);
    strip_->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turns it on
    column->addWidget(strip_);

    syncViews();
    subs_.push_back(options_.referenceViewModel->reference.sink([this](const std::shared_ptr<GeneralReference>& r) {
        if (r) referenceChosen(r);
    }));
}

VmReferenceTextField::~VmReferenceTextField() {
    subs_.clear();
    debouncer_.cancel();
    delete panel_.data();
}

bool VmReferenceTextField::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            closeReferencePanel();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VmReferenceTextField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    focusInput(std::ptrdiff_t{0});
}

void VmReferenceTextField::later(double seconds, std::function<void(VmReferenceTextField&)> block) {
    QPointer<VmReferenceTextField> self(this);
    ClockTimer::after(seconds, DispatchQueue::main(), [self, block = std::move(block)] {
        if (self) block(*self);
    });
}

std::optional<std::size_t> VmReferenceTextField::position(const std::string& id) const {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].id == id) return i;
    }
    return std::nullopt;
}

QWidget* VmReferenceTextField::entryView(const std::string& id) const {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second;
}

VmTextField* VmReferenceTextField::entryControl(const std::string& id) const {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second->control;
}

void VmReferenceTextField::setBarHovered(bool hovered) {
    barHovered_ = hovered;
    updateWidths();
}

VmReferenceTextField::EntryView* VmReferenceTextField::makeEntryView(const ReferenceTextInput& entry) {
    const bool chip = entry.isReference();
    auto* view = new EntryView(entry.id, chip, row_->parentWidget());
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    view->setObjectName(chip ? QStringLiteral("referenceChip") : QStringLiteral("textEntry"));
    auto* line = new QHBoxLayout(view);
    line->setSpacing(style::defaultSpacing);
    const std::string id = entry.id;
    VmTextFieldOptions o;
    o.text = {[this, id] {
                  auto p = position(id);
                  return p ? QString::fromStdString(entries_[*p].query) : QString();
              },
              [this, id](QString text) { inputChanged(id, text); }};
    o.textSelectionColor = style::color("plum-50");
    o.caretColor = options_.caretColor;
    o.scrollX = true;
    o.onWindowFocus = options_.onWindowFocus;
    o.onSubmit = [this] { submit(); };
    if (!chip) {
        line->setContentsMargins(0, 0, 0, 0);
        o.foregroundColor = options_.textColor;
        o.font = textFont();
        o.startWithFocus = options_.startWithFocus;
        o.onDelete = DeleteAction{[this, id] {
                                      auto p = position(id);
                                      if (!p || *p == 0 || !entries_[*p - 1].isReference()) return;
                                      if (auto removed = removeInput(entries_[*p - 1].id)) focusInput(static_cast<std::ptrdiff_t>(*removed));
                                  },
                                  CursorPosition::start};
        o.onDeleteForward = DeleteAction{[this, id] {
                                             auto p = position(id);
                                             if (!p || *p + 1 >= entries_.size() || !entries_[*p + 1].isReference()) return;
                                             if (auto removed = removeInput(entries_[*p + 1].id)) focusInput(static_cast<std::ptrdiff_t>(*removed));
                                         },
                                         CursorPosition::end};
    } else {
        const double h = options_.barHeight - 8;
        line->setContentsMargins(8, 0, 16, 0);
        view->setFixedHeight(static_cast<int>(h));
        if (entry.reference) {
            auto* holder = new QWidget(view);
            holder->setFixedSize(static_cast<int>(0.75 * h), static_cast<int>(0.75 * h));
            auto* centre = new QHBoxLayout(holder);
            centre->setContentsMargins(0, 0, 0, 0);
            const NSImage icon = entry.reference->memoryItem ? entry.reference->memoryItem->appIcon() : entry.reference->icon;
            centre->addWidget(new WhiteBubbleImage(icon.bitmap(), 0.65 * h, 0.6 * 0.65 * h, holder), 0, Qt::AlignCenter);
            line->addWidget(holder);
        }
        o.foregroundColor = options_.textColorReference;
        o.font = chipFont();
        o.extraScrollOffset = 32;
        o.canEdit = !entry.reference;
    }
    view->control = new VmTextField(std::move(o), view);
    view->control->setObjectName(QString::fromStdString(id));
    // Escape reaches the field from whichever entry has the keyboard.
    view->control->field()->installEventFilter(this);
    line->addWidget(view->control, 0, Qt::AlignVCenter);
    if (!chip) {
        view->placeholder = new QLabel(view);
        view->placeholder->setObjectName(QStringLiteral("placeholder"));
        view->placeholder->setTextFormat(Qt::PlainText);
        view->placeholder->setFont(style::font("MatterSQTrial-Regular", kTextFontSize));
        view->placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return view;
}

void VmReferenceTextField::syncViews() {
    // Views stay with their entry; entries that went take their views along.
    std::map<std::string, EntryView*> kept;
    for (const auto& entry : entries_) {
        auto it = views_.find(entry.id);
        if (it != views_.end() && it->second->chip == entry.isReference()) {
            kept[entry.id] = it->second;
            views_.erase(it);
        } else {
            kept[entry.id] = makeEntryView(entry);
        }
    }
    // The views held are the entries' before any goes: hiding one under the
    // pointer reports hover at once, which lays the entries out again.
    std::map<std::string, EntryView*> gone = std::exchange(views_, std::move(kept));
    for (auto& [id, view] : gone) {
        row_->removeWidget(view);
        view->hide();
        view->deleteLater(); // it may be inside its own signal
    }
    for (const auto& entry : entries_) row_->removeWidget(views_[entry.id]);
    int index = 0;
    for (const auto& entry : entries_) {
        auto* view = views_[entry.id];
        row_->insertWidget(index++, view, 0, Qt::AlignVCenter);
        view->show();
        view->control->refresh();
    }
    updateWidths();
}

void VmReferenceTextField::updateWidths() {
    const bool onlyEmpty = entries_.size() == 1 && !entries_[0].isReference() && entries_[0].query.empty();
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& entry = entries_[i];
        auto* view = views_[entry.id];
        const QString text = QString::fromStdString(entry.query);
        int width;
        if (entry.isReference()) {
            width = static_cast<int>(std::ceil(stringWidth(text, chipFont()) + 8));
        } else if (onlyEmpty) {
            width = static_cast<int>(std::ceil(stringWidth(options_.placeholder, textFont()) + 15));
        } else {
            width = static_cast<int>(std::ceil(stringWidth(text, textFont()) + (i + 1 == entries_.size() ? 20 : 6)));
        }
        view->control->setFixedWidth(width);
        if (view->placeholder) {
            view->placeholder->setText(onlyEmpty ? QStringLiteral(" ") + options_.placeholder : QString());
            style::setTextColor(*view->placeholder, barHovered_ ? "dark-body" : "light-body");
            view->placeholder->setGeometry(0, 0, width + 40, view->height() > 0 ? view->height() : 24);
            view->placeholder->setVisible(onlyEmpty);
            view->placeholder->raise();
        }
    }
}

void VmReferenceTextField::inputChanged(const std::string& id, const QString& newText) {
    auto p = position(id);
    if (!p) return;
    entries_[*p].query = newText.toStdString();
    debouncer_.send(0);
    const bool lastText = *p + 1 == entries_.size() && !entries_[*p].isReference();
    if (!lastText && newText.isEmpty()) {
        if (auto removed = removeInput(id)) {
            focusInput(static_cast<std::ptrdiff_t>(*removed) - 1);
            scrollToEnd();
        }
        return;
    }
    scrollToEnd();
    const ReferenceTextInput entry = entries_[*p];
    if (!entry.isReference()) {
        if (auto split = entry.splitReferences()) {
            insertSplit(std::move(*split), id);
        } else {
            updateWidths();
        }
        return;
    }
    if (entry.reference) return;
    setReferenceQuery(newText.startsWith(u'@') ? newText.mid(1) : newText);
    setPanel(id);
    updateWidths();
}

void VmReferenceTextField::insertSplit(std::vector<ReferenceTextInput> split, const std::string& id) {
    if (options_.isReferencePanelOpen) options_.isReferencePanelOpen(true);
    auto p = position(id);
    if (!p) return;
    setReferenceQuery({});
    // Text that ends the split joins the text entry after it (unless that one is the last).
    if (*p + 1 < entries_.size() - 1 && !entries_[*p + 1].isReference() && !split.back().isReference()) {
        entries_[*p + 1].query = split.back().query + entries_[*p + 1].query;
        split.pop_back();
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*p));
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(*p), split.begin(), split.end());
    syncViews();
    auto first = std::find_if(split.begin(), split.end(), [](const auto& e) { return e.isReference(); });
    if (first == split.end()) return;
    const std::string refId = first->id;
    options_.referenceViewModel->idReference = refId;
    later(splitFocusDelaySeconds, [refId](VmReferenceTextField& f) {
        f.focusedFieldId_ = refId;
        f.applyFocus();
    });
    later(panelDelaySeconds, [refId](VmReferenceTextField& f) { f.setPanel(refId); });
}

void VmReferenceTextField::referenceChosen(const std::shared_ptr<GeneralReference>& reference) {
    ReferenceTextInput chip(ReferenceTextInput::TextType::stringReference, "", reference);
    if (auto p = position(reference->forReferenceId)) {
        setPanel(std::nullopt);
        setReferenceQuery({});
        entries_[*p] = chip;
        syncViews();
        ensureTextInput(*p + 1);
        options_.referenceViewModel->reference.send(nullptr);
    }
    if (options_.onInputChange) options_.onInputChange(buildQuery());
}

void VmReferenceTextField::ensureTextInput(std::size_t at) {
    if (at < entries_.size()) {
        if (!entries_[at].isReference()) {
            focusInput(static_cast<std::ptrdiff_t>(at));
            return;
        }
        ReferenceTextInput text(ReferenceTextInput::TextType::stringText, "");
        entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), text);
        syncViews();
        focusInput(text.id);
    } else if (at == entries_.size()) {
        entries_.emplace_back(ReferenceTextInput::TextType::stringText, "");
        syncViews();
        focusInput(entries_.back().id);
    }
}

std::optional<std::size_t> VmReferenceTextField::removeInput(const std::string& id) {
    auto found = position(id);
    if (!found) return std::nullopt;
    const std::size_t p = *found;
    if (p == 0 && !entries_[p].isReference()) return std::nullopt;
    setPanel(std::nullopt);
    setReferenceQuery({});
    if (entries_.size() == 1) {
        entries_ = {ReferenceTextInput(ReferenceTextInput::TextType::stringText, "")};
        syncViews();
        return 1;
    }
    // Text on both sides becomes one entry.
    if (p > 0 && p + 1 < entries_.size() && !entries_[p - 1].isReference() && !entries_[p + 1].isReference()) {
        entries_[p - 1].query += entries_[p + 1].query;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(p) + 1);
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(p));
    // An identifier is good only until the next removal.
    for (auto& entry : entries_) entry.id = ReferenceTextInput::newId();
    syncViews();
    return p;
}

void VmReferenceTextField::closeReferencePanel() {
    setReferenceQuery({});
    if (options_.isReferencePanelOpen) options_.isReferencePanelOpen(false);
    if (!presentIdReferencesPanel_) return;
    const std::string id = *presentIdReferencesPanel_;
    setPanel(std::nullopt);
    if (auto removed = removeInput(id)) focusInput(static_cast<std::ptrdiff_t>(*removed));
}

void VmReferenceTextField::focusInput(std::ptrdiff_t at) {
    later(focusDelaySeconds, [at](VmReferenceTextField& f) {
        const auto& list = f.entries_;
        const auto n = static_cast<std::ptrdiff_t>(list.size());
        std::optional<std::string> chosen;
        if (at >= n) {
            for (auto it = list.rbegin(); it != list.rend() && !chosen; ++it) {
                if (!it->isReference()) chosen = it->id;
            }
        } else if (at < 0) {
            for (const auto& e : list) {
                if (!e.isReference()) {
                    chosen = e.id;
                    break;
                }
            }
        } else if (!list[static_cast<std::size_t>(at)].isReference()) {
            chosen = list[static_cast<std::size_t>(at)].id;
        } else {
            std::ptrdiff_t best = -1;
            for (std::ptrdiff_t i = 0; i < n; ++i) {
                if (list[static_cast<std::size_t>(i)].isReference()) continue;
                if (best < 0 || std::abs(i - at) < std::abs(best - at)) best = i;
            }
            if (best >= 0) chosen = list[static_cast<std::size_t>(best)].id;
        }
        f.focusedFieldId_ = chosen;
        f.applyFocus();
    });
}

void VmReferenceTextField::focusInput(const std::string& id) {
    later(focusDelaySeconds, [id](VmReferenceTextField& f) {
        f.focusedFieldId_ = f.position(id) ? id : f.entries_.back().id;
        f.applyFocus();
    });
}

void VmReferenceTextField::focusText() {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->isReference()) continue;
        focusedFieldId_ = it->id;
        if (auto* control = entryControl(it->id)) {
            control->field()->setFocus(Qt::MouseFocusReason);
            control->field()->end(false);
            strip_->ensureWidgetVisible(entryView(it->id));
        }
        return;
    }
}

void VmReferenceTextField::applyFocus() {
    if (!focusedFieldId_) return;
    if (auto* control = entryControl(*focusedFieldId_)) {
        control->field()->setFocus(Qt::OtherFocusReason);
        strip_->ensureWidgetVisible(entryView(*focusedFieldId_));
    }
}

void VmReferenceTextField::submit() {
    if (!options_.onSubmit || !options_.onSubmit(buildQuery())) return;
    resetInputs();
}

void VmReferenceTextField::resetInputText() {
    later(focusDelaySeconds, [](VmReferenceTextField& f) { f.resetInputs(); });
}

void VmReferenceTextField::resetInputs() {
    setPanel(std::nullopt);
    entries_ = {ReferenceTextInput(ReferenceTextInput::TextType::stringText, "")};
    syncViews();
    focusInput(std::ptrdiff_t{0});
}

void VmReferenceTextField::scrollToEnd() {
    if (entries_.empty()) return;
    QPointer<VmReferenceTextField> self(this);
    // Once the new widths are laid out.
    QMetaObject::invokeMethod(this, [self] {
        if (self && !self->entries_.empty()) self->strip_->horizontalScrollBar()->setValue(self->strip_->horizontalScrollBar()->maximum());
    }, Qt::QueuedConnection);
}

void VmReferenceTextField::setReferenceQuery(QString query) {
    referenceQuery_ = std::move(query);
    if (panel_ && panelView_) panelView_->setQuery(referenceQuery_);
}

void VmReferenceTextField::setPanel(std::optional<std::string> id) {
    if (id && !position(*id)) id.reset();
    if (presentIdReferencesPanel_ == id && (panel_ || !id)) return;
    presentIdReferencesPanel_ = id;
    if (panel_) {
        auto* old = panel_.data();
        panel_ = nullptr;
        panelView_ = nullptr;
        old->hide();
        old->deleteLater();
    }
    if (!id) return;
    auto* popover = new SearchPopover(this);
    auto* layout = new QHBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    auto model = options_.referenceViewModel;
    QPointer<VmReferenceTextField> self(this);
    panelView_ = new SearchReferenceView(
        options_.from, [model](std::shared_ptr<MemoryItem> item) { model->setReference(item); },
        [self] {
            QMetaObject::invokeMethod(self, [self] {
                if (self) self->closeReferencePanel();
            }, Qt::QueuedConnection);
        },
        popover);
    layout->addWidget(panelView_);
    if (QWidget* anchor = entryView(*id)) popover->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4)));
    panel_ = popover;
    popover->show();
    // The search starts from the text typed after "@" so far.
    if (!referenceQuery_.isEmpty()) panelView_->setQuery(referenceQuery_);
}

} // namespace velmora::app
