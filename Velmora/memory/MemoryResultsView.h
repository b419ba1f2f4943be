#pragma once
// The results area of a memory page: the empty view when a finished search
// found nothing, otherwise the results as a grid of cards or a list of wide
// rows (the "visual_search" setting), each replaced by its placeholder while
// a fresh search loads and by the error panel when it failed. Cards and rows
// are painted by one delegate over a model of the view model's results; the
// hovered item's tile gets the overlay with the Ask and Block actions.
#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>
#include <list>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Velmora/app/AskVelmoraThreadDraft.h"
#include "Velmora/memory/MemoryMeetingItem.h"
#include "Velmora/memory/MemoryViewModel.h"
#include "Velmora/ui/helpers/RichText.h"
#include "VelmoraKit/core/Cancellable.h"
#include "VelmoraKit/core/ClockTimer.h"

class QStackedLayout;
class QLabel;

namespace velmora::app {

class VmButton;
class Text;

// The view model's results as rows; meeting rows own the model that loads
// their meeting (made once per result, when first drawn) and screenshots are
// kept downscaled to the tile. Main thread only.
class MemoryResultsModel : public QAbstractListModel {
public:
    enum Role { ItemRole = Qt::UserRole + 1 };
    explicit MemoryResultsModel(std::shared_ptr<MemoryViewModel> viewModel, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const MemoryViewModel::Results& items() const { return items_; }
    std::shared_ptr<MemoryItem> item(int row) const;
    MemoryViewModel& viewModel() const { return *viewModel_; }
    const std::shared_ptr<MemoryViewModel>& sharedViewModel() const { return viewModel_; }
    // A result's title as its row shows it: the search's marks when the
    // results were found with a query, plain text otherwise.
    StyledText title(const MemoryItem& item) const;

    // The meeting's loading model, made (and loading) on the first call for the result.
    std::shared_ptr<MemoryMeetingItemViewModel> meetingModel(int row);
    std::size_t meetingModelCount() const { return meetings_.size(); }
    // The screenshot at `size` points, once downloaded; asks for it otherwise.
    std::optional<QImage> screenshot(const std::string& blobId, QSize pixelSize);
    bool hasScreenshot(const std::string& blobId) const { return imageIndex_.contains(blobId); }
    std::size_t screenshotBytes() const { return imageBytes_; }
    static constexpr std::size_t screenshotCapacityBytes = 48u * 1024 * 1024;

private:
    void follow(const MemoryViewModel::Results& next);
    void rowChanged(const MemoryItem* item);

    std::shared_ptr<MemoryViewModel> viewModel_;
    MemoryViewModel::Results items_;
    std::unordered_map<const MemoryItem*, int> rows_;
    struct Meeting {
        std::shared_ptr<MemoryMeetingItemViewModel> model;
        Cancellable details;
        Cancellable state;
    };
    std::unordered_map<const MemoryItem*, Meeting> meetings_;
    // Downscaled screenshots, least recently used first.
    std::list<std::pair<std::string, QImage>> images_;
    std::unordered_map<std::string, std::list<std::pair<std::string, QImage>>::iterator> imageIndex_;
    std::unordered_set<std::string> downloading_;
    std::size_t imageBytes_ = 0;
    std::shared_ptr<MemoryResultsModel*> self_;
    Cancellable subscription_;
};

namespace memorypaint {
// An icon fitted into 16 points on a white 32-point circle with a soft shadow.
void drawBubble(QPainter& p, QPointF topLeft, const QImage& icon);
// The styled runs laid out within `area`'s width, at most `maxLines` lines,
// the last ending in "…" when the text goes on; with no painter only measured.
// Returns the height used.
double drawStyledText(QPainter* p, const QRectF& area, const StyledText& text, const QFont& font, const QColor& color, int maxLines);
} // namespace memorypaint

// The speaker tiles over a meeting result's picture: one 48-point column for
// one speaker, two otherwise, at most four tiles. With five speakers or more
// the fourth tile counts the rest ("+N"); a speaker with no name shows the
// unknown-speaker picture, an unconfirmed one a small badge.
struct MeetingTileSpeakers {
    static constexpr int maxTiles = 4;
    static constexpr int tileSize = 48;
    struct Cell {
        enum class Kind { avatar, more, unknown };
        Kind kind = Kind::unknown;
        QRectF frame;
        QString name;            // avatar: the name, also its tooltip
        bool suggested = false;  // avatar: the speaker is unconfirmed
        QString moreText;        // more: "+N"
        double opacity = 1;
    };
    static int columns(std::size_t speakers) { return speakers == 1 ? 1 : 2; }
    // The cells of the grid centred on `centre`, in reading order.
    static std::vector<Cell> cells(const std::vector<MeetingSpeaker>& speakers, QPointF centre);
};

// A results list painted by `delegate` over the model: no frame, selection,
// editing or scroll bars, scrolled by pixels, followed by the pointer,
// redrawn when a row changes.
void prepareResultList(QListView& view, MemoryResultsModel& model, QAbstractItemDelegate* delegate);

// Tells when the item `distance` places before the end of a list comes into
// view: once per appearance, not for an item that was on screen before the
// list grew.
class PagingWatch {
public:
    static constexpr int distance = 15;
    // Call after every scroll, resize and change of the list; true: ask for the next page.
    bool check(QAbstractItemView& view, int count);
    void reset();

private:
    int target_ = -1;
    bool shown_ = false;
    int known_ = 0;
};

// Paints a card (grid) or a row (list) with its tile, title, icon and times.
class MemoryResultDelegate : public QStyledItemDelegate {
public:
    MemoryResultDelegate(MemoryResultsModel& model, bool gridView, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the card or row and its tile lie in an item's rectangle.
    QRectF cardRect(const QRect& itemRect) const;
    QRectF tileRect(const QRect& itemRect) const;
    // A meeting result's speaker tiles in an item's rectangle; none while its meeting loads.
    std::vector<MeetingTileSpeakers::Cell> speakerCells(const QRect& itemRect, int row) const;
    bool gridView() const { return gridView_; }

    // The size of one item's rectangle: the grid's column width, or the list's width.
    void setItemWidth(int width) { itemWidth_ = width; }
    static constexpr int cardWidth = 280;
    static constexpr int cardHeight = 264;
    static constexpr int rowHeight = 232;
    static constexpr int gapAbove = 16;
    static constexpr int gridPitch = 304; // 16 above, 264, 23.5 between rows (rounded up)

    std::optional<int> hoveredRow;

    // Cells still loading show the shimmer at this frame; painting one calls
    // `loadingPainted` (the view's cue to move the frame on).
    int shimmerFrame = 0;
    std::function<void()> loadingPainted;
    bool isLoading(int row) const;
    // The rows painted loading since they last stopped loading or left the view.
    std::set<int>& loadingRows() const { return loadingRows_; }

    // Blurred hover pictures, made on a worker (a few milliseconds each at
    // 2x) and kept least recently used first; until one is ready the picture
    // shows sharp under the overlay and `pictureReady` is called once it is.
    std::function<void()> pictureReady;
    std::size_t blurredBytes() const { return blurredBytes_; }
    bool blurring() const { return !blurring_.empty(); }
    static constexpr std::size_t blurredCapacityBytes = 16u * 1024 * 1024;
    static constexpr double hoverBlurRadius = 5;

private:
    void paintTile(QPainter& p, const QRectF& tile, MemoryItem& item, int row, bool hovered) const;
    void paintMeetingTile(QPainter& p, const QRectF& tile, MemoryMeetingItem& item, int row) const;
    void paintLoading(QPainter& p, const QRectF& rect, const QPainterPath& clip, int row) const;
    // `draw` (the picture, cut to `shape`) blurred, made once per key; null while it is being made.
    const QImage* blurredPicture(const QString& key, QSize pixels, qreal ratio, const QPainterPath& shape,
                                 const std::function<void(QPainter&)>& draw) const;
    void keepBlurred(const QString& key, QImage image);
    MemoryResultsModel& model_;
    bool gridView_;
    int itemWidth_ = cardWidth;
    mutable std::set<int> loadingRows_;
    mutable std::list<std::pair<QString, QImage>> blurred_;
    mutable QHash<QString, std::list<std::pair<QString, QImage>>::iterator> blurredIndex_;
    mutable std::size_t blurredBytes_ = 0;
    mutable QSet<QString> blurring_;
};

// The hover overlay of an item tile: the dimmed picture, "Ask Velmora" and
// "Block" with its two choices, then "Undo" for the block chosen. The block's
// notice is the results view's: the search that follows the block removes
// the tile, not the notice.
class MemoryResultScreenshotBlurView : public QWidget {
public:
    MemoryResultScreenshotBlurView(std::shared_ptr<MemoryItem> item, bool gridView, QSizeF size, double radius,
                                   std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent = nullptr);

    const std::shared_ptr<MemoryItem>& item() const { return item_; }
    bool blockBtnActive() const { return blockBtnActive_; }
    bool blockOperationSelected() const { return blockOperationSelected_; }
    // The notice of the block chosen here, while it is shown.
    std::optional<std::uint64_t> noticeId() const { return noticeId_; }
    VmButton* askButton() const { return askButton_; }
    VmButton* blockButton() const { return blockButton_; }
    VmButton* blockApplicationButton() const { return blockApplication_; }
    VmButton* blockItemButton() const { return blockItem_; }
    QLabel* blockLabel() const { return blockText_; }

    void toggleBlockOrUndo();
    void blockApplication(std::optional<QString> appName);
    void blockItem();
    void resetOnHoverExit(bool hovering);
    void askAboutItem();
    // The thread "Ask Velmora" opens for an item: named by its plain title
    // (without the search's marks), with the item as its one source.
    static std::shared_ptr<AskVelmoraThreadDraft> draftAbout(const MemoryItem& item);
    // The block-option label: "Block all " and the application's name.
    static QString blockAllText(std::optional<QString> appName);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announce(std::optional<QUrl> url, const QString& text);
    void render();

    std::shared_ptr<MemoryItem> item_;
    bool gridView_;
    double radius_;
    std::shared_ptr<MemoryViewModel> memoryViewModel_;
    bool blockBtnActive_ = false;
    bool blockOperationSelected_ = false;
    std::optional<std::uint64_t> noticeId_;

    QWidget* controls_;
    QWidget* options_;
    VmButton* askButton_;
    VmButton* blockButton_;
    VmButton* blockApplication_;
    VmButton* blockItem_;
    QLabel* blockIcon_;
    QLabel* blockText_;
};

// The scrolling grid or list of results: opens an item on a click, asks for
// the next page when the item 15 places before the end comes into view, and
// lays the hover overlay over the hovered item's tile.
class MemoryResultsCollection : public QListView {
public:
    MemoryResultsCollection(MemoryResultsModel& model, bool gridView, QWidget* parent = nullptr);
    MemoryResultDelegate& delegate() const { return *delegate_; }
    MemoryResultScreenshotBlurView* overlay() const { return overlay_; }
    // The invisible anchors of the hovered meeting tile's speaker names.
    std::vector<QWidget*> speakerAnchors() const;
    bool gridView() const { return gridView_; }
    // Runs the paging check now (after a change of results or of the scroll position).
    void checkPaging();
    // Shows the overlay for a row, or removes it.
    void hoverRow(std::optional<int> row);
    // Puts a tooltip anchor over each named speaker tile of the row's meeting, or removes them.
    void hoverSpeakers(std::optional<int> row);
    // The loading cells' shimmer is moving on.
    bool shimmering() const { return shimmer_.isValid(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void updateItemSize();
    void followPointer(QPoint viewportPos);
    // The focus ring round the current tile's card, placed again as it moves.
    void ringCurrentTile();
    QRect currentCardArea() const;
    // The keyboard's tile shows its buttons as a hovered one does; Tab goes
    // on to them from the tile.
    void showKeyboardOverlay(int row);
    void focusMoved(QWidget* now);
    // The overlay holds the Undo of the block its notice still offers.
    bool overlayOffersUndo() const;
    void startShimmer();
    void shimmerTick();

    MemoryResultsModel& model_;
    bool gridView_;
    MemoryResultDelegate* delegate_;
    QPointer<MemoryResultScreenshotBlurView> overlay_;
    std::vector<QPointer<QWidget>> speakerAnchors_;
    // What the anchors were made for: the row and its tiles' frames and names.
    std::optional<int> speakerRow_;
    std::vector<std::pair<QRectF, QString>> speakerAnchorsFor_;
    PagingWatch paging_;
    ClockTimer shimmer_;
    // The results changed under a pointer that has not moved since: what lies
    // under it now is not what the user aimed at, so a click there opens nothing.
    bool pointerInside_ = false;
    bool changedUnderPointer_ = false;
    QPoint lastPointer_;
    bool clickOpens_ = false;
    bool keyboardOverlay_ = false;
    Cancellable noticeSubscription_;
};

// The notice of a block chosen on a tile, at the foot of the results: what
// was added to the Block List, and "Undo" while the block can be taken back.
class MemoryBlockNoticeView : public QWidget {
public:
    explicit MemoryBlockNoticeView(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent = nullptr);
    QLabel* text() const { return text_; }
    VmButton* undoButton() const { return undo_; }
    // Where it lies in a results area of `area`: centred, above the foot.
    QRect placeIn(const QRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    std::shared_ptr<MemoryViewModel> viewModel_;
    QLabel* text_;
    VmButton* undo_;
    Cancellable subscription_;
};

class MemoryResultsView : public QWidget {
public:
    enum class Shown { empty, grid, list, gridLoading, listLoading, error, none };
    MemoryResultsView(std::shared_ptr<MemoryViewModel> memoryViewModel, QWidget* parent = nullptr);
    ~MemoryResultsView() override;

    Shown shown() const { return shown_; }
    QWidget* current() const { return current_; }
    MemoryResultsModel& model() const { return *model_; }
    MemoryResultsCollection* collection() const;
    MemoryBlockNoticeView* blockNotice() const { return notice_; }
    static QString helpMessage(MemoryNavigationViewModel::Page page);
    // Chooses what to show from the view model's state and the setting.
    void render();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showView(Shown shown, QWidget* view);
    void placeNotice();

    std::shared_ptr<MemoryViewModel> viewModel_;
    MemoryResultsModel* model_;
    QStackedLayout* stack_;
    MemoryBlockNoticeView* notice_ = nullptr;
    QWidget* current_ = nullptr;
    Shown shown_ = Shown::none;
    std::vector<Cancellable> subscriptions_;
};

} // namespace velmora::app
