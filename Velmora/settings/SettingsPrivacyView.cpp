#include "Velmora/settings/SettingsPrivacyView.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Velmora/app/LinkBuilder.h"
#include "Velmora/settings/SettingsBlocklistView.h"
#include "Velmora/settings/SettingsParts.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmTextView.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Telemetry.h"

namespace velmora::app {

namespace settings_privacy_view {
namespace {

using Page = SettingsPrivacyNavigationViewModel::Page;
using FAQ = SettingsPrivacyMyDataView::FAQ;
using telemetry::Command;
using telemetry::MDKeys;
using telemetry::MDValues;

constexpr int kTabSize = 24;
constexpr int kTabSpacing = 24;
constexpr int kColumnSpacing = 32;
constexpr int kBodySize = 15;
constexpr int kSentenceGap = 24;
constexpr QMargins kCardPadding{20, 28, 20, 28};
constexpr double kCardRadius = 16;
constexpr int kChevronSize = 24;
constexpr double kAnswerLineSpacing = 10;
constexpr int kAnswerBottom = 32;

constexpr FAQ kAllFAQ[] = {FAQ::isMyDataPrivate, FAQ::isVelmoraSecure, FAQ::whatDoesVelmoraCapture};

QString tabTitle(Page page) { return page == Page::blockList ? LocalizedStrings::settingsBlocked() : QStringLiteral("FAQ"); }

MDValues expandedSource(FAQ faq) {
    switch (faq) {
    case FAQ::isMyDataPrivate: return MDValues::data_private;
    case FAQ::isVelmoraSecure: return MDValues::velmora_secure;
    case FAQ::whatDoesVelmoraCapture: return MDValues::velmora_capture;
    }
    return MDValues::data_private;
}

} // namespace
} // namespace settings_privacy_view

// ---- Navigation and page

SettingsPrivacyView::SettingsPrivacyView(std::shared_ptr<SettingsPrivacyNavigationViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("privacyPage");
    auto* outer = settings::column(this);
    auto* content = new QWidget;
    outer->addWidget(settings::scrollPage(content, this));
    column_ = settings::column(content, settings_privacy_view::kColumnSpacing);

    auto* tabs = new QWidget(content);
    auto* row = new QHBoxLayout(tabs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(settings_privacy_view::kTabSpacing);
    for (settings_privacy_view::Page page : {settings_privacy_view::Page::blockList, settings_privacy_view::Page::myData}) {
        auto* tab = new settings::UnderlinedTab(settings_privacy_view::tabTitle(page), style::font("MatterSQTrial-Regular", settings_privacy_view::kTabSize), {}, tabs);
        tab->setObjectName(page == settings_privacy_view::Page::blockList ? "blockListTab" : "faqTab");
        tab->onClick = [this, page] { viewModel_->currentPage.send(page); };
        tab->onHoverChanged = [this](bool) { paintTabs(); };
        (page == settings_privacy_view::Page::blockList ? blockList_ : faq_) = tab;
        row->addWidget(tab, 0, Qt::AlignVCenter);
    }
    row->addStretch();
    column_->addWidget(tabs);
    column_->addStretch();
    subscription_ = viewModel_->currentPage.sink([this](const settings_privacy_view::Page& page) { render(page); });
}

settings::UnderlinedTab* SettingsPrivacyView::tab(settings_privacy_view::Page page) const { return page == settings_privacy_view::Page::blockList ? blockList_ : faq_; }

void SettingsPrivacyView::paintTabs() {
    const settings_privacy_view::Page current = viewModel_->currentPage.value();
    for (settings_privacy_view::Page page : {settings_privacy_view::Page::blockList, settings_privacy_view::Page::myData}) {
        auto* t = tab(page);
        const QColor text = style::color(t->hovered() ? "links" : page == current ? "dark-headings" : "dark-body");
        t->setColors(text, page == current ? text : QColor(Qt::transparent));
    }
}

void SettingsPrivacyView::render(settings_privacy_view::Page page) {
    paintTabs();
    if (subPage_) {
        column_->removeWidget(subPage_);
        subPage_->hide();
        subPage_->deleteLater();
    }
    // Every publication starts the sub-page afresh: the block list is read again.
    if (page == settings_privacy_view::Page::blockList) {
        subPage_ = new SettingsBlocklistView(std::make_shared<SettingsBlocklistViewModel>(), column_->parentWidget());
    } else {
        subPage_ = new SettingsPrivacyMyDataView(column_->parentWidget());
    }
    column_->insertWidget(1, subPage_, 1);
    subPage_->show();
}

// ---- FAQ

QString SettingsPrivacyMyDataView::question(settings_privacy_view::FAQ faq) {
    switch (faq) {
    case settings_privacy_view::FAQ::isMyDataPrivate: return "Is my data private?";
    case settings_privacy_view::FAQ::isVelmoraSecure: return "Is Velmora secure?";
    case settings_privacy_view::FAQ::whatDoesVelmoraCapture: return "What does Velmora capture?";
    }
    return {};
}

QString SettingsPrivacyMyDataView::answer(settings_privacy_view::FAQ faq) {
    switch (faq) {
    case settings_privacy_view::FAQ::isMyDataPrivate:
        return QString::fromUtf8("Absolutely. We go out of our way to ensure your data stays private. You\u2019ll find everything you need "
                                 "to know in our jargon-free [") +
               LocalizedStrings::privacyPolicy().toLower() + "](" + LinkBuilder::privacyURL().toString() + ") and [" +
               LocalizedStrings::termsAndConditions() + "](" + LinkBuilder::termsURL().toString() + ").";
    case settings_privacy_view::FAQ::isVelmoraSecure:
        return QString("You bet. Velmora is built using the latest security standards including encryption in transit and at rest and "
                       "security testing all regularly monitored by third party accreditors. You can find out more in our [") +
               LocalizedStrings::trustCenter() + "](" + LinkBuilder::trustURL().toString() + ").";
    case settings_privacy_view::FAQ::whatDoesVelmoraCapture:
        return QObject::tr("Velmora knows about whatever you've seen, said, or heard. However, Velmora ignores all activity on incognito "
                           "browser windows, password input fields, banking information, and NSFW content by default.");
    }
    return {};
}

SettingsPrivacyMyDataView::SettingsPrivacyMyDataView(QWidget* parent) : QWidget(parent) {
    setObjectName("faqPage");
    auto* column = settings::column(this);
    auto* sentence = settings::text(tr("We\u2019re committed to protecting your data and only use it to power Velmora features."),
                                    "MatterSQTrial-Regular", settings_privacy_view::kBodySize, "dark-body", this, "sentence");
    sentence->setWordWrap(true);
    column->addWidget(sentence);
    column->addSpacing(settings_privacy_view::kSentenceGap);
    auto* list = new QWidget(this);
    auto* cards = settings::column(list, style::defaultSpacing);
    for (settings_privacy_view::FAQ faq : settings_privacy_view::kAllFAQ) {
        auto* card = new FAQView(faq, list);
        cards_.push_back(card);
        cards->addWidget(card);
    }
    cards->addStretch();
    column->addWidget(list, 1);
}

void SettingsPrivacyMyDataView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) Telemetry::recordV2(telemetry::Command::privacy_FAQ_opened, {});
}

SettingsPrivacyMyDataView::FAQView* SettingsPrivacyMyDataView::card(settings_privacy_view::FAQ faq) const { return cards_.at(std::size_t(faq)); }

SettingsPrivacyMyDataView::FAQView::FAQView(settings_privacy_view::FAQ faq, QWidget* parent) : QWidget(parent), faq_(faq) {
    setObjectName(QString("faq%1").arg(int(faq)));
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(question(faq));
    style::markKeyboardFocus(*this, settings_privacy_view::kCardRadius);
    column_ = settings::column(this, style::defaultSpacing);
    column_->setContentsMargins(settings_privacy_view::kCardPadding);
    header_ = new QWidget(this);
    header_->setObjectName("header");
    header_->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(style::defaultSpacing);
    row->addWidget(settings::text(question(faq), "MatterSQTrial-Medium", settings_privacy_view::kBodySize, "dark-headings", header_, "question"), 1);
    chevron_ = new QLabel(header_);
    chevron_->setObjectName("chevron");
    chevron_->setFixedSize(settings_privacy_view::kChevronSize, settings_privacy_view::kChevronSize);
    row->addWidget(chevron_, 0, Qt::AlignVCenter);
    column_->addWidget(header_);
    renderChevron();
}

QString SettingsPrivacyMyDataView::FAQView::chevronName() const { return expanded_ ? "chevron-down" : "chevron-up"; }
QColor SettingsPrivacyMyDataView::FAQView::chevronColor() const { return style::color(hover_ ? "links" : "woodsmoke"); }

void SettingsPrivacyMyDataView::FAQView::renderChevron() {
    chevron_->setPixmap(style::icon(chevronName().toStdString(), QSizeF(settings_privacy_view::kChevronSize, settings_privacy_view::kChevronSize), chevronColor(), devicePixelRatioF()));
}

void SettingsPrivacyMyDataView::FAQView::toggle() {
    expanded_ = !expanded_;
    if (expanded_) {
        const int width = std::max(200, this->width() - settings_privacy_view::kCardPadding.left() - settings_privacy_view::kCardPadding.right());
        if (faq_ == settings_privacy_view::FAQ::whatDoesVelmoraCapture) {
            auto* text = settings::text(answer(faq_), "MatterSQTrial-Regular", settings_privacy_view::kBodySize, "dark-body", this, "answer");
            text->setWordWrap(true);
            answer_ = text;
        } else {
            answer_ = new VmTextView(answer(faq_), width, style::font("MatterSQTrial-Regular", settings_privacy_view::kBodySize), style::color("dark-body"),
                                     settings_privacy_view::kAnswerLineSpacing, [this](const QUrl& url) { linkClicked(url); }, this);
            answer_->setObjectName("answer");
            answer_->setContentsMargins(0, 0, 0, settings_privacy_view::kAnswerBottom);
        }
        column_->addWidget(answer_);
        answer_->show();
        Telemetry::recordV2(telemetry::Command::privacy_FAQ_question_expanded, {{telemetry::MDKeys::source, settings_privacy_view::expandedSource(faq_)}});
    } else if (answer_) {
        column_->removeWidget(answer_);
        answer_->hide();
        answer_->deleteLater();
        answer_ = nullptr;
    }
    renderChevron();
}

void SettingsPrivacyMyDataView::FAQView::linkClicked(const QUrl& url) {
    if (faq_ == settings_privacy_view::FAQ::isMyDataPrivate) {
        if (url == LinkBuilder::termsURL()) {
            Telemetry::recordV2(telemetry::Command::legal_notes_clicked, {{telemetry::MDKeys::value, telemetry::MDValues::terms_and_conditions}, {telemetry::MDKeys::source, telemetry::MDValues::settings}});
        } else if (url == LinkBuilder::privacyURL()) {
            Telemetry::recordV2(telemetry::Command::legal_notes_clicked, {{telemetry::MDKeys::value, telemetry::MDValues::privacy_policy}, {telemetry::MDKeys::source, telemetry::MDValues::settings}});
        }
    } else if (faq_ == settings_privacy_view::FAQ::isVelmoraSecure) {
        Telemetry::recordV2(telemetry::Command::legal_notes_clicked, {{telemetry::MDKeys::value, telemetry::MDValues::trust_center}, {telemetry::MDKeys::source, telemetry::MDValues::settings}});
    }
}

void SettingsPrivacyMyDataView::FAQView::enterEvent(QEnterEvent*) {
    hover_ = true;
    renderChevron();
}

void SettingsPrivacyMyDataView::FAQView::leaveEvent(QEvent*) {
    hover_ = false;
    renderChevron();
}

void SettingsPrivacyMyDataView::FAQView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggle();
}

void SettingsPrivacyMyDataView::FAQView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) {
        toggle();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPrivacyMyDataView::FAQView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), settings_privacy_view::kCardRadius, settings_privacy_view::kCardRadius);
    p.fillPath(path, style::color("neutral-25"));
    p.setPen(QPen(style::color("neutral-75"), 1));
    p.drawPath(path);
}

void SettingsPrivacyMyDataView::FAQView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) settings::completeTutorialStep("B3");
}

} // namespace velmora::app
