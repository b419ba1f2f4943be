#include "Velmora/meetings/StandInSpeakers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "Velmora/meetings/AvatarPlaceholder.h"
#include "Velmora/meetings/ConfirmedSpeakersStack.h"
#include "Velmora/meetings/MeetingPageText.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {

constexpr int columnSpacing = 32;
constexpr int avatarSize = 48;

// A speaker still to name: its avatar; a click opens the naming dialog.
class SpeakerToName : public QWidget {
public:
    SpeakerToName(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
        : QWidget(parent), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)) {
        setObjectName("unconfirmedSpeaker");
        setCursor(Qt::PointingHandCursor);
        const QString name = QString::fromStdString(speaker_.systemProvidedLabel.value_or(speaker_.label));
        setToolTip(name);
        setAccessibleName(name);
        setFixedSize(avatarSize, avatarSize + 2);
        auto* avatar = new AvatarPlaceholder(name, style::font("MatterSQTrial-Regular", 15), avatarSize, 8, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || dialog_) return;
        dialog_ = openSpeakerNamingDialog(speaker_, viewModel_, QString::fromStdString(speaker_.label), *this);
    }

private:
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    QPointer<QDialog> dialog_;
};

} // namespace

StandInSpeakerNamingDialog::StandInSpeakerNamingDialog(MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                                                       std::function<void()> dismissAction, const QString& headerTitle,
                                                       QWidget* parent)
    : QDialog(parent), speaker_(std::move(speaker)), viewModel_(std::move(viewModel)), dismiss_(std::move(dismissAction)) {
    setObjectName("speakerNamingDialog");
    setWindowTitle(headerTitle);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::defaultPadding, style::defaultPadding, style::defaultPadding, style::defaultPadding);
    column->setSpacing(style::defaultSpacing);
    auto* header = new QLabel(headerTitle, this);
    header->setObjectName("namingHeader");
    header->setTextFormat(Qt::PlainText);
    header->setFont(style::font("MatterSQTrial-Medium", 15));
    column->addWidget(header);
    field_ = new QLineEdit(this);
    field_->setObjectName("speakerName");
    field_->setPlaceholderText(localized("Name"));
    column->addWidget(field_);
    auto* save = new QPushButton(localized("Save"), this);
    save->setObjectName("saveSpeakerName");
    save->setDefault(true);
    column->addWidget(save, 0, Qt::AlignRight);
    connect(save, &QPushButton::clicked, this, [this] { assign(); });
    connect(this, &QDialog::finished, this, [this] {
        if (dismiss_) dismiss_();
    });
}

void StandInSpeakerNamingDialog::assign() {
    const std::string name = field_->text().trimmed().toStdString();
    if (name.empty()) return;
    viewModel_->assignSpeakerName(speaker_, name, false);
    accept();
}

QDialog* openSpeakerNamingDialog(const MeetingSpeaker& speaker, const std::shared_ptr<MeetingViewModel>& viewModel,
                                 const QString& headerTitle, QWidget& anchor, std::function<void()> dismissAction) {
    auto* dialog = new StandInSpeakerNamingDialog(speaker, viewModel, std::move(dismissAction), headerTitle, anchor.window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

StandInSpeakersStack::StandInSpeakersStack(std::shared_ptr<MeetingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("speakersStack");
    setFixedWidth(width);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(columnSpacing);
    confirmed_ = new ConfirmedSpeakersStack(viewModel_, this);
    column_->addWidget(confirmed_);
    unconfirmed_ = new QWidget(this);
    unconfirmed_->setObjectName("unconfirmedSpeakersStack");
    auto* row = new QHBoxLayout(unconfirmed_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    column_->addWidget(unconfirmed_);
    column_->addStretch();
    render(viewModel_->speakers.value());
    subscriptions_.push_back(viewModel_->speakers.sink(DispatchQueue::main(), [this](const auto& s) { render(s); }));
}

void StandInSpeakersStack::render(const std::vector<MeetingSpeaker>& speakers) {
    const bool anyConfirmed = std::any_of(speakers.begin(), speakers.end(), [](const MeetingSpeaker& s) {
        return s.type == MeetingSpeaker::SpeakerType::confirmed;
    });
    confirmed_->setVisible(anyConfirmed);
    auto* row = static_cast<QHBoxLayout*>(unconfirmed_->layout());
    while (auto* item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    int count = 0;
    for (const auto& s : speakers) {
        if (s.type == MeetingSpeaker::SpeakerType::confirmed) continue;
        row->addWidget(new SpeakerToName(s, viewModel_, unconfirmed_));
        ++count;
    }
    row->addStretch();
    unconfirmed_->setVisible(count > 0);
}

} // namespace velmora::app
