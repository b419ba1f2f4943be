#pragma once
// The panel in which the user names one speaker of a meeting: a header, a
// search field, the names the backend's entity search offers for the text,
// and, while text is typed, a footer offering the text itself. Naming goes
// through the meeting's view model; the panel then calls its dismiss action.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "Velmora/meetings/MeetingSpeaker.h"
#include "VelmoraKit/core/Cancellable.h"

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmora::app {

class ElidedText;
class ImageView;
class MeetingViewModel;
class RoundedBorderBackground;
class SpeakerAvatar;
class SpeakerNameChoicesViewModel;
class Text;
class VmButton;
class VmTextField;

// One candidate name: its avatar, the name and the action word.
class SpeakerRowView : public QWidget {
public:
    SpeakerRowView(MeetingSpeaker initialSpeaker, MeetingSpeaker speaker, QString actionButtonTitle,
                   std::shared_ptr<MeetingViewModel> viewModel, std::function<void()> dismissAction, QWidget* parent = nullptr);
    const MeetingSpeaker& speaker() const { return speaker_; }
    bool hovered() const { return hovered_; }
    VmButton* button() const { return button_; }
    ElidedText* name() const { return name_; }
    // What a click does: names the initial speaker after the candidate.
    void assign();
    // The row's corner radius (half the shared row height).
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingSpeaker initialSpeaker_;
    MeetingSpeaker speaker_;
    std::shared_ptr<MeetingViewModel> viewModel_;
    std::function<void()> dismissAction_;
    bool hovered_ = false;
    double radius_ = 0;
    VmButton* button_ = nullptr;
    ElidedText* name_ = nullptr;
};

// The typed text offered as the name: "query" and "Create Speaker".
class SearchFooter : public QWidget {
public:
    SearchFooter(std::string query, MeetingSpeaker speaker, std::shared_ptr<MeetingViewModel> viewModel,
                 std::function<void()> dismissAction, QWidget* parent = nullptr);
    Text* queryText() const { return queryText_; }
    VmButton* createButton() const { return create_; }
    bool createSpeakerButtonHovered() const { return hovered_; }

private:
    Text* queryText_ = nullptr;
    VmButton* create_ = nullptr;
    Text* createLabel_ = nullptr;
    bool hovered_ = false;
};

// Nothing found: two lines and the text searched for.
class EmptyFilteredSpeakersResultsView : public QWidget {
public:
    explicit EmptyFilteredSpeakersResultsView(const std::string& userQuery, QWidget* parent = nullptr);
    std::vector<QString> lines() const;
};

class SpeakerRemoteSearchView : public QWidget {
public:
    static constexpr int width = 370;
    static constexpr int height = 410;
    static constexpr int placeholderCount = 20;

    SpeakerRemoteSearchView(std::shared_ptr<MeetingViewModel> meetingViewModel, MeetingSpeaker targetSpeaker,
                            QString headerTitle, std::function<void(const std::string&)> onSubmitAction,
                            std::function<void()> dismissAction, QWidget* parent = nullptr);
    ~SpeakerRemoteSearchView() override;

    // A candidate for a name: a confirmed speaker with the target's label and a new id.
    MeetingSpeaker candidateSpeaker(const std::string& name) const;

    const std::vector<MeetingSpeaker>& filteredOptions() const { return filteredOptions_; }
    const std::shared_ptr<SpeakerNameChoicesViewModel>& queryViewModel() const { return queryViewModel_; }
    bool isFocused() const { return isFocused_; }
    bool barHovered() const { return barHovered_; }
    ElidedText* header() const { return header_; }
    QWidget* searchBar() const { return bar_; }
    VmTextField* searchField() const { return field_; }
    QWidget* clearButton() const { return clear_; }
    // The results area's view now: the list, the empty message, the error or the placeholders.
    QWidget* results() const;
    std::vector<SpeakerRowView*> rows() const;
    SearchFooter* footer() const { return footer_; }

    // Return in the search field.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void render();
    void renderResults();
    void rebuildRows();
    void renderBar();
    void setFocused(bool focused);
    void clearQuery();

    std::shared_ptr<MeetingViewModel> meetingViewModel_;
    MeetingSpeaker targetSpeaker_;
    QString headerTitle_;
    std::function<void(const std::string&)> onSubmitAction_;
    std::function<void()> dismissAction_;
    std::shared_ptr<SpeakerNameChoicesViewModel> queryViewModel_;
    std::vector<MeetingSpeaker> filteredOptions_;
    std::optional<std::vector<std::string>> shownResults_;
    double rowHeight_ = 0;
    bool closeHovered_ = false;
    bool barHovered_ = false;
    bool isFocused_ = false;

    QVBoxLayout* column_ = nullptr;
    ElidedText* header_ = nullptr;
    QWidget* bar_ = nullptr;
    RoundedBorderBackground* barBackground_ = nullptr;
    VmTextField* field_ = nullptr;
    QWidget* clear_ = nullptr;
    ImageView* clearIcon_ = nullptr;
    QStackedWidget* resultsStack_ = nullptr;
    QScrollArea* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* footerHolder_ = nullptr;
    SearchFooter* footer_ = nullptr;
    std::string footerQuery_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
