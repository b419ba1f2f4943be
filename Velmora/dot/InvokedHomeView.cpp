#include "Velmora/dot/InvokedHomeView.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Velmora/app/Navigator.h"
#include "Velmora/app/ShortcutText.h"
#include "Velmora/dot/DotsViewModel.h"
#include "Velmora/dot/transcription/TranscriptionWidgetRecordingView.h"
#include "Velmora/dot/widgets/DotRowViews.h"
#include "Velmora/meetings/AudioRecorderManager.h"
#include "Velmora/dot/RecordingWatch.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/ImageView.h"
#include "Velmora/ui/controls/VmButton.h"
#include "Velmora/ui/helpers/SizeReaders.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {
namespace invoked_home_view {
namespace {

using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kCloseSide = 20;
constexpr int kRecordingTopPadding = 8;
constexpr int kRecordingBottomPadding = 4;
constexpr int kOptionsTopPadding = 8;
constexpr int kChevronSide = 28;
constexpr int kChevronBottomPadding = InvokedPermanentActionButton::circleSide / 2;
constexpr int kActionWidth = 80;
constexpr int kActionSpacing = 12;
constexpr int kIconSide = 20;
constexpr int kMarkSide = 16;
// The mark's padding on its bottom and leading edges puts it at the circle's upper right.
constexpr int kMarkPadding = 28;

const char* const kSummarizeTitle = "Summarize";
const char* const kSummarizeSubtitle = "Get the key info from this page";
const char* const kTranscribing = "Transcribing";

// A filled circle; its colour follows the hover.
class Circle : public QWidget {
public:
    Circle(int side, QColor color, QWidget* parent = nullptr) : QWidget(parent), color_(std::move(color)) {
        setFixedSize(side, side);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(const QColor& color) {
        if (color == color_) return;
        color_ = color;
        update();
    }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor color_;
};

ImageView* templateIcon(std::string_view name, int side, const char* color) {
    auto* icon = new ImageView(style::image(name, {}, 2), ImageView::ContentMode::fit);
    icon->setTemplateTint(style::color(color));
    icon->setFixedSize(side, side);
    icon->setObjectName(QString::fromUtf8(name.data(), int(name.size())));
    return icon;
}

VmButton* chevron(const char* image, const char* name, std::function<void()> action) {
    auto* icon = templateIcon(image, kChevronSide, "woodsmoke");
    auto* button = new VmButton(icon, nullptr, std::move(action));
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->onHoverChanged = [icon](bool hovered) { icon->setTemplateTint(style::color(hovered ? "links" : "woodsmoke")); };
    return button;
}

} // namespace
} // namespace invoked_home_view

// ---- InvokedPermanentActionButton ----

InvokedPermanentActionButton::InvokedPermanentActionButton(std::shared_ptr<DotsViewModel> dotsViewModel,
                                                           InvokedCardRoundedButtonType type, QWidget* parent)
    : QWidget(parent), dotsViewModel_(std::move(dotsViewModel)), audioRecorder_(AudioRecorderManager::shared()),
      type_(type) {
    const QString label = QString::fromUtf8(rawValue(type_).data(), int(rawValue(type_).size()));
    setObjectName(label);
    setAttribute(Qt::WA_Hover);

    // The circle, its icon and the recording mark share one centred box; the
    // mark's padded box is the widest, so the content is as wide as it.
    const int box = invoked_home_view::kMarkSide + invoked_home_view::kMarkPadding;
    const int inset = (box - circleSide) / 2;
    auto* content = new QWidget;
    content->setFixedSize(box, box);
    circle_ = new invoked_home_view::Circle(circleSide, style::color("bone"), content);
    circle_->move(inset, inset);
    auto* icon = invoked_home_view::templateIcon(imageName(type_), invoked_home_view::kIconSide, "woodsmoke");
    icon->setParent(content);
    icon->move((box - invoked_home_view::kIconSide) / 2, (box - invoked_home_view::kIconSide) / 2);
    if (type_ == InvokedCardRoundedButtonType::transcribeAudio) {
        mark_ = new invoked_home_view::Circle(invoked_home_view::kMarkSide, style::color("crimson"), content);
        mark_->setObjectName("recordingMark");
        mark_->move(invoked_home_view::kMarkPadding, 0);
        mark_->hide();
    }
    button_ = new VmButton(content, nullptr, [this] { perform(); });
    button_->setObjectName("action");
    button_->setAccessibleName(label);

    label_ = new QLabel(label);
    label_->setObjectName("label");
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(style::font("MatterSQTrial-Regular", 13));
    style::setTextColor(*label_, "dark-body");
    label_->setAlignment(Qt::AlignHCenter);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(invoked_home_view::kActionSpacing);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addWidget(label_, 0, Qt::AlignHCenter);

    audioRecorder_.recordingSession
        .sink(DispatchQueue::main(), [this](const RecordingSessionPtr& s) { followSession(s); })
        .store(subs_);
    render();
}

InvokedPermanentActionButton::~InvokedPermanentActionButton() = default;

void InvokedPermanentActionButton::followSession(const RecordingSessionPtr& session) {
    sessionState_ = watchRecordingState(session, [this] { render(); });
    render();
}

bool InvokedPermanentActionButton::isRecording() const {
    return isRecordingStarted(audioRecorder_.recordingSession.value());
}

void InvokedPermanentActionButton::render() {
    const bool recording = type_ == InvokedCardRoundedButtonType::transcribeAudio && isRecording();
    label_->setText(recording ? QString(invoked_home_view::kTranscribing)
                              : QString::fromUtf8(rawValue(type_).data(), int(rawValue(type_).size())));
    if (mark_) mark_->setVisible(recording);
    static_cast<invoked_home_view::Circle*>(circle_)->setColor(style::color(hovered_ ? "neutral-75" : "bone"));
}

void InvokedPermanentActionButton::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovered_ = true;
    render();
}

void InvokedPermanentActionButton::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovered_ = false;
    render();
}

void InvokedPermanentActionButton::perform() {
    auto& model = *dotsViewModel_;
    switch (type_) {
    case InvokedCardRoundedButtonType::transcribeAudio:
        model.startManualRecording();
        model.setInvokedCardWidget(InvokedCardWidget::Kind::transcribeOnGoing);
        break;
    case InvokedCardRoundedButtonType::recallItem:
        Telemetry::recordV2(telemetry::Command::velmora_dot_memory_clicked, {});
        model.setInvokedCardWidget(InvokedCardWidget::Kind::memory);
        break;
    case InvokedCardRoundedButtonType::openApp:
        if (auto* navigator = Navigator::shared()) navigator->showMainWindow(telemetry::MDValues::velmora_dot);
        break;
    case InvokedCardRoundedButtonType::turnOff:
        Telemetry::recordV2(telemetry::Command::velmora_dot_hide_clicked, {});
        model.setInvokedCardWidget(InvokedCardWidget::Kind::turnOff);
        break;
    }
}

// ---- InvokedHomeView ----

InvokedHomeView::InvokedHomeView(std::shared_ptr<DotsViewModel> dotsViewModel, AudioRecorderManager& audioRecorderManager,
                                 std::function<void()> onClose, Binding<QSizeF> size, QWidget* parent)
    : QWidget(parent), dotsViewModel_(std::move(dotsViewModel)), audioRecorderManager_(audioRecorderManager),
      onClose_(std::move(onClose)) {
    setObjectName("home");
    // The options row reaches past the page's edges: the page is that much
    // wider and keeps its other content in from them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(style::defaultSpacing);
    column_ = new QVBoxLayout;
    column_->setContentsMargins(overhang, 0, overhang, 0);
    column_->setSpacing(style::defaultSpacing);
    outer->addLayout(column_);

    close_ = new VmButton(invoked_home_view::templateIcon("X", invoked_home_view::kCloseSide, "woodsmoke"), nullptr, [this] {
        if (onClose_) onClose_();
    }, invoked_home_view::kCloseSide, invoked_home_view::kCloseSide);
    close_->setObjectName("close");
    close_->setAccessibleName("Close");
    column_->addWidget(close_, 0, Qt::AlignRight);

    recordingBox_ = new QWidget;
    recordingBox_->setObjectName("recordingBox");
    auto* recordingLayout = new QVBoxLayout(recordingBox_);
    recordingLayout->setContentsMargins(0, invoked_home_view::kRecordingTopPadding, 0, invoked_home_view::kRecordingBottomPadding);
    recordingLayout->setSpacing(0);
    recordingBox_->hide();
    column_->addWidget(recordingBox_);

    const auto shortcut = storedShortcutText("openVelmoraTLDR");
    summarize_ = new WhiteRowOption(invoked_home_view::kSummarizeTitle, invoked_home_view::kSummarizeSubtitle,
                                    shortcut ? std::optional<QString>(QString::fromStdString(*shortcut)) : std::nullopt,
                                    [this] { summarize(); });
    summarize_->setObjectName("summarize");
    column_->addWidget(summarize_);

    optionsRow_ = new QWidget;
    optionsRow_->setObjectName("options");
    optionsRow_->setContentsMargins(0, invoked_home_view::kOptionsTopPadding, 0, 0);
    new QHBoxLayout(optionsRow_);
    outer->addWidget(optionsRow_);
    buildOptions();

    // The size of the page without the overhang.
    readSize(*this, size.set, -2 * overhang, 0);

    audioRecorderManager_.recordingSession
        .sink(DispatchQueue::main(), [this](const RecordingSessionPtr& s) { showRecording(s); })
        .store(subs_);
    dotsViewModel_->optionsPageSelected.sink(DispatchQueue::main(), [this](int) { buildOptions(); }).store(subs_);
}

InvokedHomeView::~InvokedHomeView() = default;

void InvokedHomeView::showRecording(const RecordingSessionPtr& session) {
    if (!recording_ || recording_->recordingSession() != session) {
        if (recording_) {
            // It may be gone from inside its own click: deleted later.
            recording_->hide();
            recording_->setParent(nullptr);
            recording_->deleteLater();
            recording_ = nullptr;
        }
        if (session) {
            recording_ = new TranscriptionWidgetRecordingView(session, nullptr);
            std::weak_ptr<DotsViewModel> model = dotsViewModel_;
            recording_->setOnTakeNotes([model, session] {
                if (auto m = model.lock()) m->setInvokedCardWidget(InvokedCardWidget::meetingNotes(session));
            });
            recordingBox_->layout()->addWidget(recording_);
        }
    }
    recordingBox_->setVisible(session != nullptr);
}

void InvokedHomeView::buildOptions() {
    auto* row = static_cast<QHBoxLayout*>(optionsRow_->layout());
    while (QLayoutItem* item = row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    buttons_.clear();
    previous_ = next_ = nullptr;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const int page = dotsViewModel_->optionsPageSelected.value();
    auto padded = [](QWidget* view) {
        auto* box = new QWidget;
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, invoked_home_view::kChevronBottomPadding);
        layout->setSpacing(0);
        layout->addWidget(view);
        return box;
    };

    previous_ = invoked_home_view::chevron("chevron-left", "previous", [this] {
        Telemetry::recordV2(telemetry::Command::velmora_dot_back_button_clicked, {{telemetry::MDKeys::source, telemetry::MDValues::velmora_dot_card}});
        dotsViewModel_->previousOptionsPage();
    });
    previous_->onHoverChanged = [this, inner = previous_->onHoverChanged](bool hovered) {
        previousButtonHovered_ = hovered;
        inner(hovered);
    };
    auto* previousBox = padded(previous_);
    // On the first page it keeps its place but neither shows nor takes clicks.
    if (page == 0) {
        QSizePolicy policy = previousBox->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        previousBox->setSizePolicy(policy);
        previousBox->hide();
    }
    row->addWidget(previousBox, 0, Qt::AlignVCenter);

    const auto types = dotsViewModel_->currentRoundedButtons();
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto* button = new InvokedPermanentActionButton(dotsViewModel_, types[i]);
        button->setFixedWidth(invoked_home_view::kActionWidth);
        buttons_.push_back(button);
        row->addWidget(button, 0, Qt::AlignVCenter);
        if (i != 2) row->addStretch();
    }

    if ((page + 1) * DotsViewModel::optionsPerPage < int(allRoundedButtonTypes.size())) {
        next_ = invoked_home_view::chevron("chevron-right", "next", [this] {
            dotsViewModel_->nextOptionsPage();
            Telemetry::record(telemetry::Command::velmora_dot_card_next_page_clicked, {});
        });
        next_->onHoverChanged = [this, inner = next_->onHoverChanged](bool hovered) {
            nextButtonHovered_ = hovered;
            inner(hovered);
        };
        row->addWidget(padded(next_), 0, Qt::AlignVCenter);
    } else {
        row->addStretch();
    }
}

void InvokedHomeView::summarize() {
    Telemetry::recordV2(telemetry::Command::velmora_dot_summarized, {{telemetry::MDKeys::interaction, telemetry::MDValues::click}});
    dotsViewModel_->setInvokedCardWidget(InvokedCardWidget::Kind::summarizeContent);
}

} // namespace velmora::app
