#pragma once
// The shared single-choice dropdown: a compact button with the chosen text
// and a chevron; a click opens the list of options under it, choosing one
// closes the list and reports it. Nothing else closes it.
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace velmora::app {

class ImageView;
class VmButton;

struct DropdownOption {
    QString key;   // rows are matched to the selection by key
    QString value; // the text shown
    bool operator==(const DropdownOption&) const = default;
};

class DropdownRow;

// The scrolling list: 28 per option up to 250, padded 10 above and below.
class Dropdown : public QWidget {
public:
    Dropdown(std::vector<DropdownOption> options, std::optional<DropdownOption> selectedOption,
             std::function<void(const DropdownOption&)> onOptionSelected, QWidget* parent = nullptr);

    static constexpr double rowHeight = 28;
    static constexpr double maxListHeight = 250;
    static constexpr double verticalPadding = 10;
    static constexpr double listWidth = 110;
    // The scroll view's height for `count` options.
    static double listHeight(std::size_t count);

    const std::vector<DropdownRow*>& rows() const { return rows_; }
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<DropdownRow*> rows_;
    QScrollArea* scroll_ = nullptr;
};

class DropdownRow : public QWidget {
public:
    DropdownRow(DropdownOption option, bool selected, std::function<void(const DropdownOption&)> onOptionSelected,
                QWidget* parent = nullptr);
    const DropdownOption& option() const { return option_; }
    bool selected() const { return selected_; }
    VmButton* button() const { return button_; }
    QLabel* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DropdownOption option_;
    bool selected_;
    VmButton* button_ = nullptr;
    QLabel* text_ = nullptr;
};

class VmDropdown : public QWidget {
public:
    VmDropdown(DropdownOption selectedOption, std::vector<DropdownOption> options,
               std::function<void(const DropdownOption&)> onOptionSelected, double buttonHeight,
               QWidget* parent = nullptr);

    bool shouldShowDropdown() const { return shouldShowDropdown_; }
    const DropdownOption& selectedOption() const { return selectedOption_; }
    VmButton* button() const { return button_; }
    QLabel* buttonText() const { return text_; }
    ImageView* chevron() const { return chevron_; }
    // The open list (laid over the window, below the button), else null.
    Dropdown* list() const { return list_; }

private:
    void toggle();
    void choose(const DropdownOption& option);
    void render();

    DropdownOption selectedOption_;
    std::vector<DropdownOption> options_;
    std::function<void(const DropdownOption&)> onOptionSelected_;
    double buttonHeight_;
    bool shouldShowDropdown_ = false;
    VmButton* button_ = nullptr;
    QLabel* text_ = nullptr;
    ImageView* chevron_ = nullptr;
    QPointer<Dropdown> list_;
    class WindowOverlay* overlay_ = nullptr;
};

} // namespace velmora::app
