#pragma once
// What the developer windows share: their live lists (a list model over value
// records, bounded or not), the row painting, application icons, the time
// format, the two-column frame and the clipboard copies.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QByteArray>
#include <QDateTime>
#include <QFont>
#include <QListView>
#include <QLocale>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>

#include "Velmora/ui/helpers/RichText.h"

class QLabel;
class QPainter;
class QScrollArea;
class QTextLayout;

namespace velmora::app::developer {

// A list of value records as a list model, main thread only. `rows()` is the
// list as it stands, changed at once by every call. The views follow it a
// frame later: the changes since the last frame are replayed for them in
// order (appends, trims, replacements, clears), so rows arriving faster than
// the screen redraws cost one layout and one drawing per frame, and a view
// keeps its scroll position. What a view shows is `shown(row)`.
template <class T> class RecordList : public QAbstractListModel {
public:
    // The text a row stands for (accessibility and tests); none by default.
    using TextOf = std::function<QString(const T&)>;
    enum class Pace { perFrame, atOnce };
    static constexpr int frameMilliseconds = 16;

    explicit RecordList(TextOf textOf = {}, Pace pace = Pace::perFrame) : textOf_(std::move(textOf)), pace_(pace) {
        frame_.setSingleShot(true);
        frame_.setInterval(frameMilliseconds);
        QObject::connect(&frame_, &QTimer::timeout, this, [this] { flush(); });
    }

    const std::vector<T>& rows() const { return rows_; }
    const T& at(std::size_t row) const { return rows_[row]; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // What the views show at a row.
    const T& shown(int row) const { return shown_[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || !textOf_) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return textOf_(shown(index.row()));
        return {};
    }

    void append(T row) {
        rows_.push_back(row);
        pending_.push_back({Op::append, 0, std::move(row), {}});
        schedule();
    }
    // Appends; once the list holds more than `maxDepth`, its oldest half of
    // `maxDepth` goes in one step, so a trim happens once per maxDepth/2 appends.
    void appendBounded(T row, std::size_t maxDepth) {
        append(std::move(row));
        if (rows_.size() > maxDepth) removeFront(maxDepth / 2);
    }
    void replace(std::size_t row, T value) {
        rows_[row] = value;
        pending_.push_back({Op::replace, row, std::move(value), {}});
        schedule();
    }
    void removeFront(std::size_t count) {
        count = std::min(count, rows_.size());
        if (count == 0) return;
        rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
        pending_.push_back({Op::removeFront, count, {}, {}});
        schedule();
    }
    // The whole list replaced.
    void assign(std::vector<T> rows) {
        rows_ = rows;
        pending_.push_back({Op::assign, 0, {}, std::move(rows)});
        schedule();
    }
    void clear() {
        rows_.clear();
        pending_.push_back({Op::clear, 0, {}, {}});
        schedule();
    }
    template <class Pred> std::optional<std::size_t> findFirst(Pred&& pred) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (pred(rows_[i])) return i;
        return std::nullopt;
    }

    // The views are told of every change so far, now.
    void flush() {
        frame_.stop();
        auto ops = std::move(pending_);
        pending_.clear();
        for (auto& op : ops) replay(op);
    }

private:
    enum class Op { append, replace, removeFront, assign, clear };
    struct Change {
        Op op;
        std::size_t row;
        T value;
        std::vector<T> rows;
    };

    void schedule() {
        if (pace_ == Pace::atOnce) flush();
        else if (!frame_.isActive()) frame_.start();
    }

    void replay(Change& change) {
        switch (change.op) {
        case Op::append: {
            const int at = rowCount();
            beginInsertRows({}, at, at);
            shown_.push_back(std::move(change.value));
            endInsertRows();
            break;
        }
        case Op::replace: {
            shown_[change.row] = std::move(change.value);
            const QModelIndex changed = index(static_cast<int>(change.row));
            Q_EMIT dataChanged(changed, changed);
            break;
        }
        case Op::removeFront:
            beginRemoveRows({}, 0, static_cast<int>(change.row) - 1);
            shown_.erase(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(change.row));
            endRemoveRows();
            break;
        case Op::assign: {
            // Rows past the new end removed, new ones added at the end, the rest redrawn in place.
            auto& rows = change.rows;
            const int before = rowCount();
            const int after = static_cast<int>(rows.size());
            if (after < before) {
                beginRemoveRows({}, after, before - 1);
                shown_.resize(rows.size());
                endRemoveRows();
            }
            const int common = std::min(before, after);
            for (int i = 0; i < common; ++i) shown_[static_cast<std::size_t>(i)] = std::move(rows[static_cast<std::size_t>(i)]);
            if (after > before) {
                beginInsertRows({}, before, after - 1);
                for (int i = before; i < after; ++i) shown_.push_back(std::move(rows[static_cast<std::size_t>(i)]));
                endInsertRows();
            }
            if (common > 0) Q_EMIT dataChanged(index(0), index(common - 1));
            break;
        }
        case Op::clear:
            beginResetModel();
            shown_.clear();
            endResetModel();
            break;
        }
    }

    std::vector<T> rows_;
    std::vector<T> shown_;
    std::vector<Change> pending_;
    TextOf textOf_;
    Pace pace_;
    QTimer frame_;
};

// A list of rows that a delegate draws: no frame, scrolled by pixels, no
// selection chrome (the windows draw their own highlight). A click, or a move
// of the current row by the keyboard, picks a row.
class RowList : public QListView {
public:
    explicit RowList(QWidget* parent = nullptr);
    std::function<void(int row)> onRowPicked;
    // Every row measured again, after a change of how rows are drawn.
    void relayout() { scheduleDelayedItemsLayout(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A delegate whose rows are as wide as the list and whose heights depend on
// that width: they are kept per row key and measured again when it changes.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(QListView& list) : QStyledItemDelegate(&list), list_(list) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    // The row's height at `width`, and the key it is kept under (none: not kept).
    virtual int measure(const QModelIndex& index, int width) const = 0;
    virtual std::optional<std::int64_t> key(const QModelIndex&) const { return std::nullopt; }
    int rowWidth() const;
    void forgetHeights() const { heights_.clear(); }
    // The keyboard's current row, when the list has the focus.
    static void paintFocus(QPainter& painter, const QStyleOptionViewItem& option);

private:
    QListView& list_;
    mutable int measuredWidth_ = -1;
    mutable std::unordered_map<std::int64_t, int> heights_;
};

// A long text as rows of pieces in a scrolling list, each wrapped without a
// line limit. Rows are laid out a batch at a time, so the first show at once
// however many there are.
class TextRows : public RowList {
public:
    TextRows(std::vector<QString> rows, QFont font, QColor color, QWidget* parent = nullptr);
    const RecordList<QString>& rows() const { return rows_; }
    // The pieces joined again: the whole text.
    QString joined() const;

private:
    RecordList<QString> rows_;
};

// Text the developer windows show: what other applications wrote is never
// taken as markup; long texts wrap and can be selected.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, const char* objectName = "",
                  QWidget* parent = nullptr);
inline QString qtext(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A list beside the scrolling detail of its selected row: the list 65 % and
// the detail 30 % of `view`'s width, the detail `trailingPadding` narrower;
// while the detail is hidden (nothing selected) the list takes the width.
QScrollArea* detailArea(const char* objectName);
void placeListAndDetail(QWidget& view, QWidget* list, QScrollArea* detail, int trailingPadding = 0);

// The highlight of the selected row ("#D3D3D3").
QColor selectionColor();

// Row painting. Texts are drawn as plain text, elided with "…" when they
// do not fit.
void paintHighlight(QPainter& painter, const QRect& rect);
void paintDivider(QPainter& painter, const QRect& rect); // a black line along the bottom edge
void paintText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
               Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// A text laid out in lines of at most `width`; bold and underlined runs keep
// their marks. The layout's height is in `height`.
std::unique_ptr<QTextLayout> layoutText(const StyledText& text, const QFont& font, double width, double& height);
std::unique_ptr<QTextLayout> layoutText(const QString& text, const QFont& font, double width, double& height);

// An activity event's sentence: its bold runs, each drawn as plain text (the
// values in it come from other applications and are never markup).
StyledText sentenceRuns(const std::string& description);
QString plainText(const StyledText& text);

// The installed application's icon at `size` points; none when no
// application has that bundle identifier. Kept once found (main thread).
std::optional<QPixmap> installedIcon(const std::string& bundleIdentifier, int size, qreal devicePixelRatio);
// As installedIcon(), the default application icon when none is installed.
QPixmap iconOrDefault(const std::string& bundleIdentifier, int size, qreal devicePixelRatio);

// The developer windows' time format ("MMM d, h:mm:ss.SSS a") in the user's
// locale and time zone; one per window.
class TimeFormatter {
public:
    TimeFormatter();
    QString string(const QDateTime& date) const;

private:
    QLocale locale_;
    QString pattern_;
};

// The text as a plain RTF document: "\", "{" and "}" escaped, other
// characters beyond ASCII written as Unicode escapes, line breaks as \par.
QByteArray rtfDocument(const QString& text);
// The general pasteboard replaced by the text as RTF only.
void copyAsRTF(const QString& text);
// The general pasteboard replaced by the plain text.
void copyAsString(const QString& text);

// Two columns side by side inside a margin of `margin` at either side: the
// left `leftShare` and the right `rightShare` of the width (minus
// `trailingPadding` for the right one), `spacing` apart, both as tall as the
// frame. While the right one is hidden the left one takes the whole width.
class SplitColumns : public QWidget {
public:
    static constexpr int margin = 8;
    SplitColumns(QWidget* left, QWidget* right, double leftShare, double rightShare, int spacing, int trailingPadding,
                 QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* left_;
    QWidget* right_;
    double leftShare_, rightShare_;
    int spacing_, trailingPadding_;
};

} // namespace velmora::app::developer
