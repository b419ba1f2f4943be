#pragma once
// The list of the telemetry and extension panels: a row per entry with its
// title, a copy button and, when the entry has one, its JSON text below; a
// "Copied!" badge beside the button for half a second after a copy. Entries
// are only appended, or all cleared.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>

#include "Velmora/developer/DeveloperLists.h"

namespace velmora::app::developer {

class CopyableList : public RowList {
public:
    struct Row {
        QString title;
        std::optional<QString> text;
        QColor background;
    };
    // What a row shows, asked once when the entry is added.
    using RowOf = std::function<Row(int row)>;
    // The copy button's action for a row.
    using Copy = std::function<void(int row)>;

    static constexpr int badgeMilliseconds = 500;
    static constexpr int horizontalPadding = 8;
    static constexpr int iconSize = 20;
    static constexpr int badgeWidth = 71;
    static constexpr int badgeHeight = 24;

    CopyableList(QAbstractItemModel& model, RowOf rowOf, Copy copy, QWidget* parent = nullptr);

    // What the list says while it holds no row.
    void setEmptyText(QString text);
    const QString& emptyText() const { return emptyText_; }

    const Row& shown(int row) const { return rows_[static_cast<std::size_t>(row)].row; }
    bool badgeShowing(int row) const;
    // The copy button of a row pressed: the badge shows, its hiding is
    // scheduled (a later press does not move it), then the row is copied.
    void copyRow(int row);
    // Where a row's copy button is, in the viewport.
    QRect copyButtonRect(const QRect& rowRect) const;
    // The rows' plain font: the application's, not the desktop's.
    static QFont defaultFont();
    // The ground of every other row: the application's pale grey.
    static QColor stripeColor();
    std::uint64_t generation() const { return generation_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Entry {
        Row row;
        bool copiedOverlayShowing = false;
    };
    std::vector<Entry> rows_;
    // Grows with every clear, so a badge's hiding never reaches a later row
    // that took the same place.
    std::uint64_t generation_ = 0;
    RowOf rowOf_;
    Copy copy_;
    QString emptyText_;
};

// The panels' clear button: a red trash can on a white circle.
QWidget* clearButton(std::function<void()> action, QWidget* parent = nullptr);

} // namespace velmora::app::developer
