#include "Velmora/shell/StandIn.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

namespace {
constexpr int titleSize = 24;
constexpr int detailSize = 15;
constexpr int actionWidth = 220;
constexpr int actionHeight = 44;
constexpr int tabWidth = 130;
constexpr int tabHeight = 36;

constexpr SettingsViewModel::Page settingsPages[] = {SettingsViewModel::Page::preferences, SettingsViewModel::Page::privacy,
                                                     SettingsViewModel::Page::calendars,   SettingsViewModel::Page::shortcuts,
                                                     SettingsViewModel::Page::account,     SettingsViewModel::Page::help_and_support};

QString text(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QLabel* label(const QString& objectName, int size, const char* colour, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(style::font("MatterSQTrial-Regular", size));
    style::setTextColor(*l, colour);
    return l;
}

VmPillButton* button(const QString& title, std::function<void()> run, int width, int height, bool dark, QWidget* parent) {
    const VmPillButtonStyle::Custom colours =
        dark ? VmPillButtonStyle::Custom{style::color("woodsmoke"), style::color("woodsmoke"), style::color("neutral-100"),
                                         style::color("light-headings")}
             : VmPillButtonStyle::Custom{style::color("neutral-75"), style::color("neutral-50"), style::color("neutral-75"),
                                         style::color("dark-headings")};
    auto* b = new VmPillButton(std::nullopt, title, QSizeF(width, height), std::move(run), colours, parent);
    b->setAccessibleName(title);
    return b;
}

QVBoxLayout* column(QWidget* w, int top) {
    auto* c = new QVBoxLayout(w);
    c->setContentsMargins(style::defaultPadding * 2, top, style::defaultPadding * 2, style::defaultPadding);
    c->setSpacing(style::defaultSpacing * 2);
    return c;
}

} // namespace

StandInPage::StandInPage(const QString& objectName, const QString& title, const QString& detail, std::vector<Action> actions,
                         QWidget* parent)
    : QWidget(parent) {
    setObjectName(objectName);
    auto* c = column(this, style::defaultPadding);
    c->addStretch();
    auto* heading = label("title", titleSize, "dark-headings", this);
    heading->setText(title);
    heading->setAlignment(Qt::AlignCenter);
    c->addWidget(heading);
    if (!detail.isEmpty()) {
        auto* d = label("detail", detailSize, "dark-body", this);
        d->setText(detail);
        d->setAlignment(Qt::AlignCenter);
        c->addWidget(d);
    }
    for (auto& a : actions) {
        auto* b = button(a.title, std::move(a.run), actionWidth, actionHeight, true, this);
        b->setObjectName(a.objectName);
        c->addWidget(b, 0, Qt::AlignHCenter);
    }
    c->addStretch();
}

StandInSettings::StandInSettings(std::shared_ptr<SettingsViewModel> viewModel, QWidget* parent) : QWidget(parent), viewModel_(std::move(viewModel)) {
    setObjectName("settingsView");
    auto* c = column(this, style::defaultPadding * 4);
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(style::defaultSpacing);
    for (auto page : settingsPages) {
        auto* tab = button(text(rawValue(page)), [this, page] { viewModel_->currentPage.send(page); }, tabWidth, tabHeight, false, this);
        tab->setObjectName(text(rawValue(page)));
        tabs->addWidget(tab);
    }
    tabs->addStretch();
    c->addLayout(tabs);
    page_ = label("page", titleSize, "dark-headings", this);
    c->addWidget(page_);
    c->addStretch();
    subscription_ = viewModel_->currentPage.sink(DispatchQueue::main(), [this](const SettingsViewModel::Page& p) { page_->setText(text(rawValue(p))); });
}

} // namespace velmora::app
