#pragma once
// The one-line question field with inline references, and the row layout
// with which a sent question is drawn again.
//
// The field keeps its line as entries: pieces of typed text, each in a text
// control of its own, and references shown as chips. Typing " @" (or a lone
// "@") makes a reference entry and opens the reference search under it; the
// picked memory item becomes a chip. Return submits the query (emptied when
// the host accepts it), Escape closes the search, Backspace at the start of a
// text entry removes the chip before it and Forward delete at its end the chip
// after it. The host hears the query settled 300 ms after typing and right
// after a reference is chosen. Main thread only.
//
//   VmReferenceTextField::Options o;
//   o.placeholder = "Ask anything";
//   o.referenceViewModel = std::make_shared<ReferenceTextFieldViewModel>();
//   o.onSubmit = [&](const VmTextFieldQuery& q) { return chat.ask(q, false, false); };
//   auto* field = new VmReferenceTextField(o, bar);
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "Velmora/ask/ReferenceTextFieldViewModel.h"
#include "Velmora/ask/SearchReferenceViewModel.h"
#include "Velmora/ask/VmTextFieldQuery.h"
#include "Velmora/ui/helpers/Debouncer.h"
#include "VelmoraKit/core/Cancellable.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace velmora::app {

class SearchReferenceView;
class VmTextField;

class VmReferenceTextField : public QWidget {
public:
    // One view of a laid-out row: a word, or a reference chip.
    struct RowItem {
        enum class Kind { word, chip };
        Kind kind = Kind::word;
        QString text;
        NSImage icon; // chips only
    };
    struct Row {
        std::vector<RowItem> items;
        double height = 0;
    };

    struct Options {
        QColor textColor;
        QColor textColorReference;
        QColor caretColor;
        QString placeholder;
        bool startWithFocus = false;
        double barHeight = 48;
        std::shared_ptr<ReferenceTextFieldViewModel> referenceViewModel; // made when none is given
        std::function<void(QWidget* window)> onWindowFocus;
        std::function<void(bool)> isReferencePanelOpen;
        std::function<bool(const VmTextFieldQuery&)> onSubmit; // true empties the field
        std::function<void(const VmTextFieldQuery&)> onInputChange;
        SearchReferenceViewModel::From from = SearchReferenceViewModel::From::ask_velmora;
    };

    static constexpr double inputDebounceSeconds = 0.3;
    static constexpr double focusDelaySeconds = 0.2;
    static constexpr double splitFocusDelaySeconds = 0.1;
    static constexpr double panelDelaySeconds = 0.2;

    explicit VmReferenceTextField(Options options, QWidget* parent = nullptr);
    ~VmReferenceTextField() override;

    // The host's bar is under the pointer (colours the placeholder).
    void setBarHovered(bool hovered);
    // Focuses the last text of the field, caret at its end, now: a click on the host's bar.
    void focusText();
    // The host asks for an empty field (its resetInputText turned true): 0.2 s later.
    void resetInputText();
    // Empties the field now, as an accepted Return does (a question the host sent later).
    void resetInputs();

    const std::vector<ReferenceTextInput>& entries() const { return entries_; }
    const std::optional<std::string>& presentIdReferencesPanel() const { return presentIdReferencesPanel_; }
    const QString& referenceQuery() const { return referenceQuery_; }
    const std::optional<std::string>& focusedFieldId() const { return focusedFieldId_; }
    // The entry's view, and its text control; null for an unknown id.
    QWidget* entryView(const std::string& id) const;
    VmTextField* entryControl(const std::string& id) const;
    // The reference search while it is open.
    SearchReferenceView* searchPanel() const { return panel_ ? panelView_ : nullptr; }
    VmTextFieldQuery buildQuery() const { return VmTextFieldQuery::build(entries_); }

    // True when the text holds a character that is neither whitespace nor a line break.
    static bool hasContent(std::string_view text) { return hasQueryContent(text); }

    // A greedy left-to-right fill of rows, measured in the 15-point
    // application font: words (text split at blanks) and chips (name width +
    // chipHeight / 2 + 32). A row closes when the next piece would reach
    // maxWidth; a chip makes its row at least chipHeight + 2 high. An empty
    // input gives one empty row of height 0.
    static std::vector<Row> rows(const std::vector<VmTextFieldQuery::OriginalInput>& input, double maxWidth, double chipHeight);
    // The view of one item: a chip of chipHeight, or the word in
    // "MatterSQTrial-Regular" 15, "dark-headings", one line.
    static QWidget* makeView(const RowItem& item, double chipHeight, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct EntryView;
    std::optional<std::size_t> position(const std::string& id) const;
    void inputChanged(const std::string& id, const QString& text);
    void insertSplit(std::vector<ReferenceTextInput> split, const std::string& id);
    void referenceChosen(const std::shared_ptr<GeneralReference>& reference);
    void ensureTextInput(std::size_t at);
    std::optional<std::size_t> removeInput(const std::string& id);
    void closeReferencePanel();
    void focusInput(std::ptrdiff_t at);
    void focusInput(const std::string& id);
    void applyFocus();
    void submit();
    void scrollToEnd();
    void setPanel(std::optional<std::string> id);
    void setReferenceQuery(QString query);
    void syncViews();
    void updateWidths();
    EntryView* makeEntryView(const ReferenceTextInput& entry);
    // Runs `block` `seconds` later on the main queue while the field lives.
    void later(double seconds, std::function<void(VmReferenceTextField&)> block);

    Options options_;
    std::vector<ReferenceTextInput> entries_;
    std::optional<std::string> presentIdReferencesPanel_;
    QString referenceQuery_;
    std::optional<std::string> focusedFieldId_;
    bool barHovered_ = false;
    QScrollArea* strip_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::map<std::string, EntryView*> views_;
    QPointer<QWidget> panel_;
    SearchReferenceView* panelView_ = nullptr;
    Debouncer<int> debouncer_;
    std::vector<Cancellable> subs_; // last: cancelled first
};

} // namespace velmora::app
