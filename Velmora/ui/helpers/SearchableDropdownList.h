#pragma once
// A search field above a list of options that narrows, as the user types, to
// the options whose text contains what was typed. The caller gives the rows,
// a header, a footer and the view for no match; choosing is the rows' affair.
#include <concepts>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmora::app {

template <class T>
concept SearchableContent = requires(const T& option) {
    { option.id() } -> std::convertible_to<QString>;
    { option.searchableContent() } -> std::convertible_to<QString>;
};

struct SearchableDropdownSettings {
    QString placeholderText;
    std::optional<double> height;                // used only without maxDisplayedElements
    std::optional<float> maxDisplayedElements;   // rows shown before the list scrolls
    std::optional<double> width;
    std::optional<double> rowsSpacing;
    std::optional<double> externalTopPadding;
    std::optional<double> externalLeadingPadding;
    std::optional<double> externalBottomPadding;
    std::optional<double> externalTrailingPadding;
    double verticalSearchPadding = 0;
    bool showScrollIndicator = true;
    std::function<void(const QString&)> onSubmitAction;
};

// The list over option indices; SearchableDropdownList<Option> below is the typed form.
class SearchableDropdownListBase : public QWidget {
public:
    using Builder = std::function<QWidget*(const QString& searchText)>;
    using RowBuilder = std::function<QWidget*(std::size_t option)>;

    SearchableDropdownListBase(std::vector<QString> ids, std::vector<QString> searchable,
                               SearchableDropdownSettings settings, Builder emptyResultsView, RowBuilder rowContent,
                               Builder headerContent, Builder footerContent, QWidget* parent = nullptr);

    QString searchText() const;
    void setSearchText(const QString& text);
    const std::vector<std::size_t>& filteredOptions() const { return filtered_; }
    QSizeF rowSize() const { return rowSize_; }
    bool isFocused() const { return isFocused_; }
    bool barHovered() const { return barHovered_; }
    bool closeHovered() const { return closeHovered_; }
    QColor barColor() const;
    // The list area's height while a maximum row count is set.
    std::optional<double> listHeight() const;
    QLineEdit* field() const { return field_; }
    QScrollArea* list() const { return scroll_; }
    // The row shown for an option, if it is shown.
    QWidget* row(std::size_t option) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void filter();
    void renderList();
    void renderBar();
    void measureRow();

    std::vector<QString> ids_;
    std::vector<QString> searchable_;
    SearchableDropdownSettings settings_;
    Builder emptyResultsView_;
    RowBuilder rowContent_;
    Builder headerContent_;
    Builder footerContent_;

    std::vector<std::size_t> filtered_;
    QSizeF rowSize_{0, 0};
    bool closeHovered_ = false;
    bool barHovered_ = false;
    bool isFocused_ = false;

    QVBoxLayout* column_;
    QWidget* header_ = nullptr;
    QWidget* footer_ = nullptr;
    QWidget* bar_;
    QLineEdit* field_;
    QLabel* clear_;
    QWidget* listArea_;
    QVBoxLayout* listLayout_;
    QScrollArea* scroll_;
    QWidget* rowsHost_;
    QVBoxLayout* rows_;
    QWidget* empty_ = nullptr;
    std::map<QString, QWidget*> rowById_;
    std::vector<std::size_t> created_;  // options whose row exists
};

template <SearchableContent Option> class SearchableDropdownList : public SearchableDropdownListBase {
public:
    SearchableDropdownList(std::vector<Option> options, SearchableDropdownSettings settings, Builder emptyResultsView,
                           std::function<QWidget*(const Option&)> rowContent, Builder headerContent,
                           Builder footerContent, QWidget* parent = nullptr)
        : SearchableDropdownListBase(
              collect(options, [](const Option& o) { return QString(o.id()); }),
              collect(options, [](const Option& o) { return QString(o.searchableContent()); }), std::move(settings),
              std::move(emptyResultsView),
              [options, rowContent = std::move(rowContent)](std::size_t i) { return rowContent(options[i]); },
              std::move(headerContent), std::move(footerContent), parent),
          options_(std::move(options)) {}

    const Option& option(std::size_t index) const { return options_[index]; }

private:
    template <class F> static std::vector<QString> collect(const std::vector<Option>& options, F f) {
        std::vector<QString> out;
        out.reserve(options.size());
        for (const auto& o : options) out.push_back(f(o));
        return out;
    }
    std::vector<Option> options_;
};

// What a caller shows when nothing matches: a rotating loader and
// "We couldn't find / any <filterLabel> for / <userQuery>", centred.
class EmptyFilteredResultsView : public QWidget {
public:
    EmptyFilteredResultsView(QString userQuery, QString filterLabel, QWidget* parent = nullptr);
};

} // namespace velmora::app
