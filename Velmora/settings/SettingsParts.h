#pragma once
// Pieces the settings pages share: plain texts in the application font, the
// scrolling page body, the rounded card and a surface whose empty area takes
// clicks.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QImage;
class QScrollArea;
class QVBoxLayout;

namespace velmora::app::settings {

// Sizes every settings page shares.
inline constexpr int pageTitleSize = 24;
inline constexpr int bodySize = 15;
inline constexpr double cardRadius = 16;

// Fills `page` with a scroll area without indicators and returns the column
// inside it; a title (24, "dark-headings") with 16 below and a subtitle (15,
// "dark-body") with 24 below start it when given. `content` is the scrolled
// widget (a plain one when null).
QVBoxLayout* scrollingPage(QWidget& page, const QString& title = {}, const QString& subtitle = {}, QWidget* content = nullptr);

// A plain (never rich) text in one face, size and named colour.
QLabel* text(const QString& content, std::string_view face, double size, std::string_view color, QWidget* parent,
             const QString& objectName = {});

// A vertical scroll area without indicators around `content`; its own
// background stays transparent.
QScrollArea* scrollPage(QWidget* content, QWidget* parent);

// A surface that runs `onBackgroundClick` for a click on itself, not on a child that takes it.
class Surface : public QWidget {
public:
    explicit Surface(QWidget* parent = nullptr) : QWidget(parent) {}
    std::function<void()> onBackgroundClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// A rounded card filled and outlined with named colours (no outline for an
// empty name); its column is padded on every side.
class Card : public Surface {
public:
    Card(double cornerRadius, QMargins padding, std::string_view fill, std::string_view stroke, QWidget* parent = nullptr);
    Card(double cornerRadius, int padding, std::string_view fill, std::string_view stroke, QWidget* parent = nullptr)
        : Card(cornerRadius, QMargins(padding, padding, padding, padding), fill, stroke, parent) {}
    QVBoxLayout* column() const { return column_; }
    void setFill(std::string_view fill);
    QColor fill() const { return fill_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double radius_;
    QColor fill_;
    std::optional<QColor> stroke_;
    QVBoxLayout* column_;
};

// A text tab: its label, padded, with a 1-point underline as wide as the
// text, 17 points below the label's centre. A click runs `onClick`; hover
// changes reach `onHoverChanged`. The owner picks the colours.
class UnderlinedTab : public QWidget {
public:
    UnderlinedTab(const QString& title, const QFont& font, QMargins padding, QWidget* parent = nullptr);
    QString title() const { return title_; }
    bool hovered() const { return hovered_; }
    void setColors(const QColor& text, const QColor& underline);
    QColor textColor() const { return text_; }
    QColor underlineColor() const { return underline_; }
    std::function<void()> onClick;
    std::function<void(bool)> onHoverChanged;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void setHovered(bool hovered);
    QString title_;
    QMargins padding_;
    QColor text_;
    QColor underline_ = Qt::transparent;
    bool hovered_ = false;
};

// A list row 56 points high, padded 16 at the sides, that lays a "plum-25"
// wash at 25 % behind itself while the pointer is over it.
class HoverCell : public QWidget {
public:
    explicit HoverCell(QWidget* parent = nullptr);
    QHBoxLayout* row() const { return row_; }
    bool isHovered() const { return hovered_; }
    // The icon in a white bubble and the name (two lines at most), then a stretch.
    QLabel* addIconAndName(const QImage& icon, const QString& name);
    std::function<void(bool)> onHoverChanged;

protected:
    virtual void hoverChanged(bool) {}
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void setHovered(bool hovered);
    QHBoxLayout* row_;
    bool hovered_ = false;
};

// Marks a Learn tutorial step done from a settings page: only while the
// checklist is loaded, and unless its first step of that id is completed.
void completeTutorialStep(const std::string& id);

// A column layout with no margins and the given spacing.
QVBoxLayout* column(QWidget* owner, int spacing = 0);

} // namespace velmora::app::settings
