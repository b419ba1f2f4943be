#pragma once
// The privacy page: two tabs, the block list and the questions and answers
// about the user's data, over the selected one.
#include <QWidget>
#include <memory>

#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/Subject.h"

class QLabel;
class QVBoxLayout;

namespace velmora::app {

namespace settings {
class UnderlinedTab;
}
class VmTextView;

class SettingsPrivacyNavigationViewModel {
public:
    enum class Page { blockList, myData };
    // Every assignment publishes, also of the page already shown.
    CurrentValueSubject<Page> currentPage{Page::blockList};
};

class SettingsPrivacyView : public QWidget {
public:
    explicit SettingsPrivacyView(std::shared_ptr<SettingsPrivacyNavigationViewModel> viewModel, QWidget* parent = nullptr);
    settings::UnderlinedTab* tab(SettingsPrivacyNavigationViewModel::Page page) const;
    // The sub-page shown now (built anew on every publication).
    QWidget* subPage() const { return subPage_; }

private:
    void render(SettingsPrivacyNavigationViewModel::Page page);
    void paintTabs();

    std::shared_ptr<SettingsPrivacyNavigationViewModel> viewModel_;
    settings::UnderlinedTab* blockList_ = nullptr;
    settings::UnderlinedTab* faq_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* subPage_ = nullptr;
    Cancellable subscription_;
};

// The "FAQ" sub-page: a sentence and three questions that open on a click.
class SettingsPrivacyMyDataView : public QWidget {
public:
    enum class FAQ { isMyDataPrivate, isVelmoraSecure, whatDoesVelmoraCapture };
    class FAQView;

    explicit SettingsPrivacyMyDataView(QWidget* parent = nullptr);
    FAQView* card(FAQ faq) const;
    static QString question(FAQ faq);
    // The Markdown (or plain) answer.
    static QString answer(FAQ faq);

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::vector<FAQView*> cards_;
};

class SettingsPrivacyMyDataView::FAQView : public QWidget {
public:
    FAQView(FAQ faq, QWidget* parent = nullptr);
    bool isExpanded() const { return expanded_; }
    bool isHover() const { return hover_; }
    QString chevronName() const;
    QColor chevronColor() const;
    // The open answer's view (a VmTextView for the linked answers); null while closed.
    QWidget* answerView() const { return answer_; }
    QWidget* header() const { return header_; }
    void toggle();
    // What a click on a link of this answer records.
    void linkClicked(const QUrl& url);

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void renderChevron();

    FAQ faq_;
    bool expanded_ = false;
    bool hover_ = false;
    QWidget* header_ = nullptr;
    QLabel* chevron_ = nullptr;
    QWidget* answer_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

} // namespace velmora::app
