#pragma once
// One filter of memory search: a rounded label with the filter's title and a
// badge counting the chosen values; clicked, a searchable list opens below it
// in which values are ticked on and off, each staying where it is while the
// list is open. Escape, a click beside the list or a second click on the
// label closes it.
#include <functional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "Velmora/memory/MemoryFilters.h"
#include "Velmora/ui/controls/VmTextField.h"
#include "VelmoraKit/ui/VmToggle.h"

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace velmora::app {

class HandleKeyPress;
class RoundedBorder;
class SearchableDropdownListBase;
class Text;
class VmButton;
class VmSelectableView;
class WindowOverlay;

// One row of the list: the value's picture and name and a round selector.
class SearchableApplicationRowView : public QWidget {
public:
    SearchableApplicationRowView(Binding<FilterOption> model, FilterType filterType, QWidget* parent = nullptr);
    bool hovered() const { return hovered_; }
    VmSelectableView* selector() const { return selector_; }
    QWidget* picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Binding<FilterOption> model_;
    VmSelectableView* selector_ = nullptr;
    QWidget* picture_ = nullptr;
    bool hovered_ = false;
};

class VmFilterDropdown : public QWidget {
public:
    VmFilterDropdown(QString title, FilterType filterType, VmToggle::Binding isDropdownShown,
                     Binding<std::vector<FilterOption>> filters, std::function<void()> filtersChanged,
                     QWidget* parent = nullptr);

    // Re-reads the owner's values: the open flag and the values.
    void refresh();

    // The largest width of a value's name (its key when the name is empty)
    // plus 100; 232 without values.
    static double listWidth(const std::vector<FilterOption>& options, const QString& placeholder = {});

    bool isActive() const;
    int selectedCount() const;
    VmButton* label() const { return label_; }
    QLabel* badge() const { return badge_; }
    SearchableDropdownListBase* list() const;
    QColor backgroundColor() const;
    QColor strokeColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void setShown(bool shown);
    void renderLabel();
    void renderList();
    QWidget* makeList();

    QString title_;
    Text* titleText_ = nullptr;
    FilterType filterType_;
    VmToggle::Binding isDropdownShown_;
    Binding<std::vector<FilterOption>> filters_;
    std::function<void()> filtersChanged_;
    VmButton* label_ = nullptr;
    QLabel* badge_ = nullptr;
    WindowOverlay* overlay_ = nullptr;
    HandleKeyPress* escape_ = nullptr;
    QPointer<QWidget> catcher_; // takes clicks beside the open list
    bool listShown_ = false;
};

} // namespace velmora::app
