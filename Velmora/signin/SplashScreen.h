#pragma once
// The full-window pages around sign-in and onboarding: the first-install
// greeting, the sign-in flow (zoomed in from a dot), a loading picture while
// a sign-in request runs, the welcome and get-started pages, and "All Set!".
// Pages step on their own by timers, by the sign-in model's loading state and
// by the page button, which calls the action the owner gave. Everything the
// view schedules belongs to it and ends with it.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QPixmap>
#include <QWidget>

#include "VelmoraKit/accounts/Authentication/UILayer/AuthenticationViewModel.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class QVariantAnimation;

namespace velmora::app {

class GradientAnimationView;
class LoginHandler;
class VmPillButton;

struct SplashScreenPage {
    enum class Case { welcome, weBringTheMagic, rightWhenYouNeedIt, loginView, loading, letGetStarted, allSet };
    Case kind = Case::weBringTheMagic;
    std::string username; // welcome only

    static SplashScreenPage welcome(std::string username) { return {Case::welcome, std::move(username)}; }
    static SplashScreenPage weBringTheMagic() { return {Case::weBringTheMagic, {}}; }
    static SplashScreenPage rightWhenYouNeedIt() { return {Case::rightWhenYouNeedIt, {}}; }
    static SplashScreenPage loginView() { return {Case::loginView, {}}; }
    static SplashScreenPage loading() { return {Case::loading, {}}; }
    static SplashScreenPage letGetStarted() { return {Case::letGetStarted, {}}; }
    static SplashScreenPage allSet() { return {Case::allSet, {}}; }

    // Same case; two welcomes also need the same name.
    bool operator==(const SplashScreenPage& other) const;
    // The case name, a welcome with its name: "welcome(Ada)".
    std::string description() const;
    // The page's title ("" for the sign-in page and the loading picture).
    QString title() const;
};

// Four bars in the logo that pop up one after another while something loads.
class LoadingSplashScreenV2 : public QWidget {
public:
    static constexpr double dotScaleMin = 0.9;
    static constexpr double dotScaleMax = 1.2;
    static constexpr int dotNr = 4;
    static constexpr double dotSize = 4.0;
    static constexpr double dotSpacing = 4.0;

    explicit LoadingSplashScreenV2(QWidget* parent = nullptr);
    const std::array<double, dotNr>& dotScales() const { return dotScales_; }
    // The bar sent up most recently.
    int currentIndex() const { return index_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void animate(int index);
    void springTo(int index, double scale);

    std::array<double, dotNr> dotScales_{dotScaleMin, dotScaleMin, dotScaleMin, dotScaleMin};
    std::array<QVariantAnimation*, dotNr> springs_{};
    std::array<QImage, dotNr> bars_;
    QTimer* settle_ = nullptr;
    QTimer* step_ = nullptr;
    int index_ = -1;
};

class SplashScreen : public QWidget {
public:
    using Page = SplashScreenPage;
    using ViewModelFactory = std::function<std::shared_ptr<AuthenticationViewModel>()>;

    // The main window's ideal size, which the pages are laid out in.
    static constexpr int idealWidth = 1250;
    static constexpr int idealHeight = 760;

    SplashScreen(ViewModelFactory viewModel, Page screen, std::optional<Page> oldScreen = std::nullopt,
                 std::function<void()> action = {}, QWidget* parent = nullptr);
    ~SplashScreen() override;

    // The factory of a sign-in model made in `state`.
    static ViewModelFactory viewModelIn(AuthenticationViewModel::State state);

    const std::shared_ptr<AuthenticationViewModel>& viewModel() const { return viewModel_; }
    const Page& screen() const { return screen_; }
    const std::optional<Page>& oldScreen() const { return oldScreen_; }
    bool infoIsHidden() const { return infoIsHidden_; }
    double infoOpacity() const { return infoOpacity_; }
    double contentOpacity() const { return contentOpacity_; }
    double loginScaleEffect() const { return loginScaleEffect_; }
    bool endLoginAnimation() const { return endLoginAnimation_; }
    LoginHandler* loginHandler() const { return login_; }
    QLabel* titleLabel() const { return title_; }
    VmPillButton* button() const { return button_; }
    LoadingSplashScreenV2* loadingBars() const { return bars_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Logo;
    class Zoom;

    void setScreen(const Page& page);
    void scheduleNextScreen(bool firstAppearance);
    void open(const Page& target, bool zoom, bool fadeAll);
    void transition(const Page& target, bool fadeAll);
    void revealContent(bool isLoading);
    void zoomInLogin();
    void loadingChanged(const AuthenticationViewModel::LoadingState& state);
    void after(ClockTimer& timer, double seconds, std::function<void()> step);
    void render();
    void applyOpacity();
    void layOut();

    std::shared_ptr<AuthenticationViewModel> viewModel_;
    Page screen_;
    std::optional<Page> oldScreen_;
    bool infoIsHidden_ = true;
    double infoOpacity_ = 0;
    double contentOpacity_ = 0;
    double loginScaleEffect_ = 0.0001;
    bool endLoginAnimation_ = false;
    std::function<void()> action_;
    std::optional<std::size_t> lastLoading_;
    bool appeared_ = false;

    GradientAnimationView* frame_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* page_ = nullptr;
    Logo* logo_ = nullptr;
    LoadingSplashScreenV2* bars_ = nullptr;
    QLabel* title_ = nullptr;
    VmPillButton* button_ = nullptr;
    QWidget* buttonSpace_ = nullptr;
    QWidget* close_ = nullptr;
    LoginHandler* login_ = nullptr;
    Zoom* zoom_ = nullptr;
    QGraphicsOpacityEffect* titleFade_ = nullptr;
    QGraphicsOpacityEffect* buttonFade_ = nullptr;
    QGraphicsOpacityEffect* logoFade_ = nullptr;
    QVariantAnimation* contentAnimation_ = nullptr;
    QVariantAnimation* infoAnimation_ = nullptr;
    QVariantAnimation* scaleAnimation_ = nullptr;
    // The page's own steps run on the platform clock; the loading bars are
    // only motion and keep Qt's timers.
    ClockTimer pageStep_;
    ClockTimer swap_;
    ClockTimer reveal_;
    ClockTimer unclip_;
    ClockTimer returnAfterLoading_;
    std::vector<Cancellable> subs_;
};

} // namespace velmora::app
