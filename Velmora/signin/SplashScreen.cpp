#include "Velmora/signin/SplashScreen.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Velmora/app/SettingsManager.h"
#include "Velmora/signin/AuthForm.h"
#include "Velmora/signin/LoginHandler.h"
#include "Velmora/ui/controls/Activity.h"
#include "Velmora/ui/controls/CenteredContent.h"
#include "Velmora/ui/controls/LocalizedStrings.h"
#include "Velmora/ui/controls/VmPillButton.h"
#include "Velmora/ui/helpers/GradientAnimation.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/ui/Spring.h"

namespace velmora::app {
namespace splash_screen {
namespace {

using Case = SplashScreenPage::Case;
using Loading = AuthenticationViewModel::LoadingState;

constexpr FileId logFile{"Velmora/SplashScreen"};
constexpr double kFrameBorder = 8;
constexpr double kFrameRadius = 16;
constexpr int kCloseSize = 12;
constexpr int kClosePadding = 4;
constexpr int kPageSpacing = 40;
constexpr int kLogoSize = 60;
constexpr int kMarkSize = 16;
constexpr double kTitleSize = 64;
constexpr QSizeF kButtonSize{230, 36};
constexpr int kWelcomeSpace = 36;
constexpr double kPageSeconds = 3.0;
constexpr double kSwapSeconds = 0.6;
constexpr double kRevealDelay = 4.0 / 15.0;
constexpr int kRevealMs = 800;
constexpr int kZoomMs = 500;
constexpr double kUnclipSeconds = 0.3;
constexpr double kReturnSeconds = 3.0;
constexpr double kBarStepSeconds = 0.2;
constexpr double kBarSettleSeconds = 0.15;
constexpr SpringParameters kBarSpring{1, 170, 10};
constexpr int kBarSpringMs = 1000;

// The bars' own spring, run over kBarSpringMs and scaled to end exactly at 1.
qreal barSpring(qreal t) {
    static const double end = springValue(kBarSpring, kBarSpringMs / 1000.0);
    return springValue(kBarSpring, t * kBarSpringMs / 1000.0) / end;
}

QVariantAnimation* makeAnimation(QObject* parent, std::function<void(double)> apply) {
    auto* animation = new QVariantAnimation(parent);
    QObject::connect(animation, &QVariantAnimation::valueChanged, parent,
                     [apply = std::move(apply)](const QVariant& v) { apply(v.toDouble()); });
    return animation;
}

void run(QVariantAnimation& animation, double from, double to, int ms, const QEasingCurve& curve) {
    animation.stop();
    animation.setDuration(std::max(1, ms));
    animation.setEasingCurve(curve);
    startAnimation(animation, from, to);
}

} // namespace
} // namespace splash_screen

// ---- pages --------------------------------------------------------------------------------

bool SplashScreenPage::operator==(const SplashScreenPage& other) const {
    if (kind != other.kind) return false;
    return kind != splash_screen::Case::welcome || username == other.username;
}

std::string SplashScreenPage::description() const {
    switch (kind) {
    case splash_screen::Case::welcome: return "welcome(" + username + ")";
    case splash_screen::Case::weBringTheMagic: return "weBringTheMagic";
    case splash_screen::Case::rightWhenYouNeedIt: return "rightWhenYouNeedIt";
    case splash_screen::Case::loginView: return "loginView";
    case splash_screen::Case::loading: return "loading";
    case splash_screen::Case::letGetStarted: return "letGetStarted";
    case splash_screen::Case::allSet: return "allSet";
    }
    return {};
}

QString SplashScreenPage::title() const {
    switch (kind) {
    case splash_screen::Case::welcome: return LocalizedStrings::welcome() + " " + QString::fromStdString(username);
    case splash_screen::Case::weBringTheMagic: return LocalizedStrings::weBringMagic();
    case splash_screen::Case::rightWhenYouNeedIt: return LocalizedStrings::rightWhenYouNeed();
    case splash_screen::Case::letGetStarted: return LocalizedStrings::letSGetStarted();
    case splash_screen::Case::allSet: return QStringLiteral("All Set!");
    case splash_screen::Case::loginView:
    case splash_screen::Case::loading: return {};
    }
    return {};
}

// ---- the loading bars ------------------------------------------------------------------------

LoadingSplashScreenV2::LoadingSplashScreenV2(QWidget* parent) : QWidget(parent) {
    setObjectName("loadingBars");
    const int width = int((dotNr - 1) * dotSpacing + dotNr * dotSize + 4);
    setFixedSize(width, splash_screen::kMarkSize + 4);
    static constexpr const char* names[dotNr] = {"bar-1", "bar-2", "bar-3", "bar-4"};
    for (int i = 0; i < dotNr; ++i) {
        bars_[std::size_t(i)] = style::image(names[i], QSizeF(dotSize, splash_screen::kMarkSize), 2);
        springs_[std::size_t(i)] = splash_screen::makeAnimation(this, [this, i](double v) {
            dotScales_[std::size_t(i)] = v;
            update();
        });
    }
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    step_ = new QTimer(this);
    step_->setSingleShot(true);
}

void LoadingSplashScreenV2::springTo(int index, double scale) {
    splash_screen::run(*springs_[std::size_t(index)], dotScales_[std::size_t(index)], scale, splash_screen::kBarSpringMs,
        [] {
            QEasingCurve curve;
            curve.setCustomType(splash_screen::barSpring);
            return curve;
        }());
}

void LoadingSplashScreenV2::animate(int index) {
    index_ = index;
    springTo(index, dotScaleMax);
    settle_->disconnect();
    connect(settle_, &QTimer::timeout, this, [this, index] { springTo(index, dotScaleMin); });
    settle_->start(signin::delayMs(splash_screen::kBarSettleSeconds));
    step_->disconnect();
    connect(step_, &QTimer::timeout, this, [this, index] { animate((index + 1) % dotNr); });
    step_->start(signin::delayMs(splash_screen::kBarStepSeconds));
}

void LoadingSplashScreenV2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    animate(0);
}

void LoadingSplashScreenV2::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Off screen the cycle has nothing to show.
    settle_->stop();
    step_->stop();
}

void LoadingSplashScreenV2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const double rowWidth = dotNr * dotSize + (dotNr - 1) * dotSpacing;
    double x = (width() - rowWidth) / 2;
    const double bottom = height() - 2;
    for (int i = 0; i < dotNr; ++i) {
        const double scale = dotScales_[std::size_t(i)];
        const double w = dotSize * scale;
        const double h = splash_screen::kMarkSize * scale;
        // Scaled about the bar's bottom edge.
        p.drawImage(QRectF(x + (dotSize - w) / 2, bottom - h, w, h), bars_[std::size_t(i)]);
        x += dotSize + dotSpacing;
    }
}

// ---- the splash ------------------------------------------------------------------------------------

// The white circle with the mark or the loading bars.
class SplashScreen::Logo : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) {
        setFixedSize(splash_screen::kLogoSize, splash_screen::kLogoSize);
    }
    bool showsMark = true;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.setPen(Qt::NoPen);
        p.setBrush(style::color("neutral-00"));
        p.drawEllipse(QRectF(rect()));
        if (!showsMark) return;
        // Drawn from its SVG the first time it shows: the loading page has the bars instead.
        if (!markRead_) {
            markRead_ = true;
            mark_ = style::image("velmora-logo-black", QSizeF(splash_screen::kMarkSize, splash_screen::kMarkSize), 2);
        }
        // The mark as a template in "orchid".
        QImage tinted(mark_.size(), QImage::Format_ARGB32_Premultiplied);
        tinted.setDevicePixelRatio(mark_.devicePixelRatio());
        tinted.fill(Qt::transparent);
        QPainter t(&tinted);
        t.drawImage(QPointF(0, 0), mark_);
        t.setCompositionMode(QPainter::CompositionMode_SourceIn);
        t.fillRect(tinted.rect(), style::color("orchid"));
        t.end();
        p.drawImage(QRectF((width() - splash_screen::kMarkSize) / 2.0, (height() - splash_screen::kMarkSize) / 2.0, splash_screen::kMarkSize, splash_screen::kMarkSize), tinted);
    }

private:
    QImage mark_;
    bool markRead_ = false;
};

// The sign-in flow while it zooms in: a picture of it, scaled about the
// middle and cut to a circle, drawn over everything until the zoom ends.
class SplashScreen::Zoom : public QWidget {
public:
    explicit Zoom(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QPixmap picture;
    double scale = 0.0001;

protected:
    void paintEvent(QPaintEvent*) override {
        if (picture.isNull()) return;
        QPainter p(this);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        const QRectF area(rect());
        p.translate(area.center());
        p.scale(scale, scale);
        p.translate(-area.center());
        const double diameter = std::min(area.width(), area.height());
        QPainterPath circle;
        circle.addEllipse(QRectF(area.center().x() - diameter / 2, area.center().y() - diameter / 2, diameter, diameter));
        p.setClipPath(circle);
        p.drawPixmap(area, picture, QRectF(picture.rect()));
    }
};

SplashScreen::ViewModelFactory SplashScreen::viewModelIn(AuthenticationViewModel::State state) {
    return [state] { return AuthenticationViewModel::make(state); };
}

SplashScreen::SplashScreen(ViewModelFactory viewModel, Page screen, std::optional<Page> oldScreen,
                           std::function<void()> action, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel ? viewModel() : nullptr), screen_(std::move(screen)),
      oldScreen_(std::move(oldScreen)), action_(std::move(action)) {
    setObjectName("splashScreen");
    if (!viewModel_) viewModel_ = AuthenticationViewModel::make({AuthenticationViewModel::State::Signin{
        AuthenticationViewModel::State::Step::common}});

    content_ = new QWidget;
    auto* contentGrid = new QGridLayout(content_);
    contentGrid->setContentsMargins(0, 0, 0, 0);
    // The frame is the window's edge: square where windows do not blend, so no corner shows black.
    frame_ = new GradientAnimationView(content_, splash_screen::kFrameBorder, style::surfaceRadius(splash_screen::kFrameRadius), QColor(Qt::transparent),
                                       false, true, this);
    style::whenBlendingChanges(*this, [this] { frame_->setCornerRadius(style::surfaceRadius(splash_screen::kFrameRadius)); });
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame_);

    page_ = new QWidget(content_);
    page_->setObjectName("page");
    auto* pageGrid = new QGridLayout(page_);
    pageGrid->setContentsMargins(0, 0, 0, 0);
    auto* close = new CloseBarButton(true, page_);
    close->setObjectName("closeBar");
    close->setFixedSize(splash_screen::kCloseSize, splash_screen::kCloseSize);
    auto* closeBox = new QWidget(page_);
    auto* closeLayout = new QVBoxLayout(closeBox);
    closeLayout->setContentsMargins(splash_screen::kClosePadding, splash_screen::kClosePadding, 0, 0);
    closeLayout->addWidget(close);
    close_ = closeBox;
    auto* column = new QWidget(page_);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(splash_screen::kPageSpacing);
    logo_ = new Logo(column);
    logo_->setObjectName("logo");
    auto* logoLayout = new QGridLayout(logo_);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    bars_ = new LoadingSplashScreenV2(logo_);
    logoLayout->addWidget(bars_, 0, 0, Qt::AlignCenter);
    columnLayout->addWidget(logo_, 0, Qt::AlignHCenter);
    title_ = new QLabel(column);
    title_->setObjectName("title");
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(style::font("MatterSQTrial-Regular", splash_screen::kTitleSize));
    style::setTextColor(*title_, "light-headings");
    columnLayout->addWidget(title_, 0, Qt::AlignHCenter);
    button_ = new VmPillButton(std::nullopt, QString(), splash_screen::kButtonSize,
                               [this] {
                                   if (action_) action_();
                               },
                               VmPillButtonStyle::Custom{QColor(Qt::transparent), style::color("light-headings"),
                                                         style::color("neutral-75"), style::color("dark-headings")},
                               column);
    button_->setObjectName("pageButton");
    columnLayout->addWidget(button_, 0, Qt::AlignHCenter);
    buttonSpace_ = new QWidget(column);
    buttonSpace_->setFixedHeight(splash_screen::kWelcomeSpace);
    columnLayout->addWidget(buttonSpace_);
    pageGrid->addWidget(column, 0, 0, Qt::AlignCenter);
    pageGrid->addWidget(closeBox, 0, 0, Qt::AlignTop | Qt::AlignLeft);
    contentGrid->addWidget(page_, 0, 0);

    logoFade_ = new QGraphicsOpacityEffect(logo_);
    logo_->setGraphicsEffect(logoFade_);
    titleFade_ = new QGraphicsOpacityEffect(title_);
    title_->setGraphicsEffect(titleFade_);
    buttonFade_ = new QGraphicsOpacityEffect(button_);
    button_->setGraphicsEffect(buttonFade_);

    zoom_ = new Zoom(content_);
    zoom_->hide();

    contentAnimation_ = splash_screen::makeAnimation(this, [this](double v) {
        contentOpacity_ = v;
        applyOpacity();
    });
    infoAnimation_ = splash_screen::makeAnimation(this, [this](double v) {
        infoOpacity_ = v;
        applyOpacity();
    });
    scaleAnimation_ = splash_screen::makeAnimation(this, [this](double v) {
        loginScaleEffect_ = v;
        zoom_->scale = v;
        zoom_->update();
    });
    render();
    viewModel_->loadingState.sink(DispatchQueue::main(), [this](const splash_screen::Loading& s) { loadingChanged(s); }).store(subs_);
}

SplashScreen::~SplashScreen() { subs_.clear(); }

void SplashScreen::after(ClockTimer& timer, double seconds, std::function<void()> step) {
    // Replaces the step waiting on this timer; the timer goes with the view.
    timer = ClockTimer::scheduled(signin::delayMs(seconds) / 1000.0, false, DispatchQueue::main(), std::move(step));
}

// ---- drawing ----------------------------------------------------------------------------

void SplashScreen::render() {
    const bool login = screen_.kind == splash_screen::Case::loginView;
    if (login) page_->setVisible(false);
    if (login && !login_) {
        login_ = new LoginHandler(viewModel_, LoginTypeScreen::registerLogin, content_);
        static_cast<QGridLayout*>(content_->layout())->addWidget(login_, 0, 0);
    }
    if (!login && login_) {
        // The flow leaves with its page; it starts afresh when the page comes back.
        login_->hide();
        login_->setParent(nullptr);
        login_->deleteLater();
        login_ = nullptr;
    }
    if (login_) {
        login_->setVisible(endLoginAnimation_);
        zoom_->setVisible(!endLoginAnimation_);
        if (!endLoginAnimation_) {
            layOut();
            zoom_->picture = login_->grab();
            zoom_->scale = loginScaleEffect_;
            zoom_->raise();
            zoom_->update();
        }
    } else {
        zoom_->hide();
    }
    if (login) return;

    const bool loading = screen_.kind == splash_screen::Case::loading;
    logo_->showsMark = !loading;
    bars_->setVisible(loading);
    logo_->update();
    title_->setText(screen_.title());
    const bool hasButton = screen_.kind == splash_screen::Case::letGetStarted || screen_.kind == splash_screen::Case::allSet;
    if (hasButton) {
        button_->labelView()->setText(screen_.kind == splash_screen::Case::allSet ? QStringLiteral("Start using Velmora")
                                                                   : LocalizedStrings::startedWithPermissions());
    }
    const bool hasTitle = screen_.kind != splash_screen::Case::loading;
    title_->setVisible(!infoIsHidden_ && hasTitle);
    button_->setVisible(!infoIsHidden_ && hasButton);
    buttonSpace_->setVisible(!infoIsHidden_ && screen_.kind == splash_screen::Case::welcome);
    // Shown once its parts are: showing lays the page out, and a title or
    // button about to be hidden would be measured for nothing.
    page_->setVisible(true);
    applyOpacity();
}

void SplashScreen::applyOpacity() {
    logoFade_->setOpacity(contentOpacity_);
    titleFade_->setOpacity(contentOpacity_ * infoOpacity_);
    buttonFade_->setOpacity(contentOpacity_ * infoOpacity_);
}

void SplashScreen::layOut() {
    if (content_->layout()) content_->layout()->activate();
    zoom_->setGeometry(content_->rect());
    if (login_) login_->setGeometry(content_->rect());
}

void SplashScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

// ---- page steps ------------------------------------------------------------------------------

void SplashScreen::setScreen(const Page& page) {
    if (page == screen_) {
        render();
        return;
    }
    screen_ = page;
    pageStep_.invalidate(); // the step belonged to the page being left
    render();
    scheduleNextScreen(false);
}

void SplashScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (appeared_) return;
    appeared_ = true;
    scheduleNextScreen(true);
    infoIsHidden_ = screen_.kind != splash_screen::Case::allSet;
    revealContent(screen_.kind == splash_screen::Case::loading);
}

void SplashScreen::scheduleNextScreen(bool firstAppearance) {
    Log::debug([&] { return "Checking for a redirect to the next screen. From screen: " + screen_.description(); },
               splash_screen::logFile);
    switch (screen_.kind) {
    case splash_screen::Case::weBringTheMagic:
        after(pageStep_, splash_screen::kPageSeconds, [this] {
            const Page target = Page::rightWhenYouNeedIt();
            Log::debug([&] { return "Open screen: " + target.description(); }, splash_screen::logFile);
            if (!(screen_ == target)) transition(target, false);
        });
        break;
    case splash_screen::Case::rightWhenYouNeedIt:
        after(pageStep_, splash_screen::kPageSeconds, [this] {
            auto& settings = SettingsManager::shared();
            settings.sendWillChange();
            settings.setFirstInstallCompleted(true);
            settings.sendWillChange();
            open(Page::loginView(), true, true);
        });
        break;
    case splash_screen::Case::welcome:
        after(pageStep_, splash_screen::kPageSeconds, [this] {
            const Page target = Page::letGetStarted();
            Log::debug([&] { return "Open screen: " + target.description(); }, splash_screen::logFile);
            if (!(screen_ == target)) transition(target, false);
        });
        break;
    case splash_screen::Case::loginView:
        if (firstAppearance) {
            screen_ = Page::loginView();
            loginScaleEffect_ = 1.0;
            endLoginAnimation_ = true;
            render();
        }
        break;
    case splash_screen::Case::loading:
    case splash_screen::Case::letGetStarted:
    case splash_screen::Case::allSet: break;
    }
}

void SplashScreen::open(const Page& target, bool zoom, bool fadeAll) {
    Log::debug([&] { return "Open screen: " + target.description(); }, splash_screen::logFile);
    if (target == screen_) return;
    switch (target.kind) {
    case splash_screen::Case::loginView:
        setScreen(target);
        if (zoom) zoomInLogin();
        return;
    case splash_screen::Case::allSet: return;
    case splash_screen::Case::welcome:
        if (target.username != viewModel_->firstName.value()) return;
        break;
    default: break;
    }
    transition(target, fadeAll);
}

void SplashScreen::transition(const Page& target, bool fadeAll) {
    Activity::animate([&] {
        Activity::configure(*contentAnimation_);
        Activity::run(*contentAnimation_, contentOpacity_, fadeAll ? 0.0 : 1.0);
        Activity::configure(*infoAnimation_);
        Activity::run(*infoAnimation_, infoOpacity_, 0.0);
    });
    after(swap_, splash_screen::kSwapSeconds, [this, target, fadeAll] {
        infoIsHidden_ = fadeAll;
        setScreen(target);
        revealContent(target.kind == splash_screen::Case::loading);
    });
}

void SplashScreen::revealContent(bool isLoading) {
    contentAnimation_->stop();
    contentOpacity_ = 1;
    applyOpacity();
    render();
    after(reveal_, splash_screen::kRevealDelay, [this, isLoading] {
        infoIsHidden_ = isLoading;
        render();
        splash_screen::run(*infoAnimation_, infoOpacity_, 1.0, splash_screen::kRevealMs, QEasingCurve(QEasingCurve::InQuad));
    });
}

void SplashScreen::zoomInLogin() {
    loginScaleEffect_ = 0.0001;
    endLoginAnimation_ = false;
    render();
    splash_screen::run(*scaleAnimation_, loginScaleEffect_, 1.0, splash_screen::kZoomMs, QEasingCurve(QEasingCurve::InQuad));
    after(unclip_, splash_screen::kUnclipSeconds, [this] {
        endLoginAnimation_ = true;
        render();
    });
}

void SplashScreen::loadingChanged(const splash_screen::Loading& state) {
    const std::size_t index = state.value().index();
    const bool changed = lastLoading_ && *lastLoading_ != index;
    lastLoading_ = index;
    if (!changed) return; // the value at subscription is no change
    if (state.is<splash_screen::Loading::Loading>()) {
        // A return scheduled by an earlier end must not pull the page back mid-request.
        returnAfterLoading_.invalidate();
        // The loading picture is never a page to come back to.
        if (!(screen_ == Page::loading())) oldScreen_ = screen_;
        Log::debug([&] { return "Open screen: " + Page::loading().description(); }, splash_screen::logFile);
        if (!(screen_ == Page::loading())) transition(Page::loading(), true);
        return;
    }
    if (!oldScreen_) return;
    after(returnAfterLoading_, splash_screen::kReturnSeconds, [this] {
        if (oldScreen_) open(*oldScreen_, false, true);
    });
}

} // namespace velmora::app
