#include "Velmora/dot/widgets/AnswerViews.h"

#include <algorithm>
#include <mutex>

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "Velmora/ui/helpers/Loading.h"
#include "Velmora/ui/helpers/Modifiers.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/cloud/Network.h"
#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

// ---- AnswerText

AnswerText::AnswerText(const QFont& font, const QColor& color, QWidget* parent) : QTextBrowser(parent) {
    setFont(font);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(0);
    setFrameShape(QFrame::NoFrame);
    setReadOnly(true);
    setOpenLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet("background: transparent;");
    style::setTextColor(*this, color);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AnswerText::setAnswer(const QString& text) {
    if (text == text_) return;
    if (!text_.isEmpty() && text.startsWith(text_)) {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        end.insertText(text.mid(text_.size()));
    } else {
        setPlainText(text);
    }
    text_ = text;
    cachedWidth_ = -1;
    updateGeometry();
}

int AnswerText::heightForWidth(int width) const {
    if (width == cachedWidth_) return cachedHeight_;
    if (document()->textWidth() != width) document()->setTextWidth(width);
    cachedWidth_ = width;
    cachedHeight_ = int(std::ceil(document()->size().height()));
    return cachedHeight_;
}

QSize AnswerText::sizeHint() const { return {width() > 0 ? width() : 300, heightForWidth(width() > 0 ? width() : 300)}; }
QSize AnswerText::minimumSizeHint() const { return {0, 0}; }

void AnswerText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (heightForWidth(width()) != height()) updateGeometry();
}

// ---- FittedScrollArea

FittedScrollArea::FittedScrollArea(QWidget* content, int maxHeight, bool showIndicators, QWidget* parent)
    : QScrollArea(parent), maxHeight_(maxHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(showIndicators ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Transparent, so the card's fill and corners show through.
    viewport()->setAutoFillBackground(false);
    setStyleSheet("QScrollArea { background: transparent; }");
    setWidget(content);
    // The scroll area paints its widget's background by default: the card shows through instead.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int FittedScrollArea::heightForWidth(int width) const {
    auto* content = widget();
    if (!content) return 0;
    const int h = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
    return std::min(maxHeight_, std::max(0, h));
}

QSize FittedScrollArea::sizeHint() const {
    const int w = viewport()->width() > 0 ? viewport()->width() : 300;
    return {w, heightForWidth(w)};
}
QSize FittedScrollArea::minimumSizeHint() const { return {0, 0}; }

bool FittedScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

void FittedScrollArea::scrollToEnd() {
    // After the content's new height is laid out.
    QPointer<FittedScrollArea> self(this);
    DispatchQueue::main().async([self] {
        if (!self) return;
        if (auto* content = self->widget()) {
            // A grown row tells its parents one layout request at a time: they
            // are all answered first, so the height below is the new one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            // The size the scroll area would give it, at the viewport's width:
            // a size of the content's own choosing is another width, which
            // lays every row out again, twice (there and back).
            const QSize viewport = self->viewport()->size();
            const int height = content->hasHeightForWidth() ? content->heightForWidth(viewport.width()) : content->sizeHint().height();
            content->resize(QSize(viewport.width(), std::max(height, viewport.height()))
                                .expandedTo(content->minimumSize())
                                .boundedTo(content->maximumSize()));
        }
        self->verticalScrollBar()->setValue(self->verticalScrollBar()->maximum());
    });
}

void FittedScrollArea::scrollToTop() { verticalScrollBar()->setValue(0); }

// ---- WSTextLoadingView

WSTextLoadingView::WSTextLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName("loading");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    for (int i = 0; i < bars; ++i) {
        auto* bar = new LoadingShape(std::nullopt, 24, LoadingShape::roundedRectangle(6), this);
        bar->setFixedHeight(24);
        column->addWidget(bar);
    }
}

QWidget* answerCard(QVBoxLayout*& column, int padding, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName("answerCard");
    column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    roundedBorder(*card, style::color("neutral-25"), style::color("neutral-75"), 16);
    return card;
}

// ---- OperationIcon

struct OperationIcon::Load {
    std::mutex lock;
    QByteArray bytes;
    bool cancelled = false;
    std::shared_ptr<cloud::TransferHandle> handle;
};

bool OperationIcon::mayLoad(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    // Plain http only from this machine (the local stack's own server).
    const QString host = url.host().toLower();
    const bool loopback = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
    return url.scheme() == QLatin1String("https") || (url.scheme() == QLatin1String("http") && loopback);
}

void OperationIcon::showFallback() {
    // The operation's own picture could not be had: the application's sparkles stand in.
    image_ = style::image("sparkles", QSizeF(size()), devicePixelRatioF());
    if (placeholder_) placeholder_->hide();
    update();
}

OperationIcon::OperationIcon(QUrl url, int size, QColor tint, QWidget* parent)
    : QWidget(parent), url_(std::move(url)), tint_(std::move(tint)) {
    setFixedSize(size, size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    placeholder_ = new LoadingShape(size, size, LoadingShape::circle(), this);
    layout->addWidget(placeholder_);
}

OperationIcon::~OperationIcon() {
    if (!load_) return;
    std::lock_guard guard(load_->lock);
    load_->cancelled = true;
    if (load_->handle) load_->handle->cancel();
}

void OperationIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (load_ || !image_.isNull()) return;
    if (!mayLoad(url_)) {
        showFallback();
        return;
    }
    auto load = std::make_shared<Load>();
    load_ = load;
    QPointer<OperationIcon> self(this);
    const std::weak_ptr<Load> weak = load;
    cloud::Transfer transfer;
    transfer.request.url = url_;
    transfer.session = cloud::SessionKind::download;
    transfer.onData = [weak](const QByteArray& piece) {
        auto load = weak.lock();
        if (!load) return;
        std::lock_guard guard(load->lock);
        if (load->cancelled) return;
        load->bytes += piece;
        // Too big for an icon: stop reading.
        if (load->bytes.size() > maxBytes) {
            load->cancelled = true;
            if (load->handle) load->handle->cancel();
        }
    };
    transfer.onFinished = [weak, self](cloud::TransferResult result) {
        auto load = weak.lock();
        if (!load) return;
        const auto failed = [self] {
            Log::warn("operationIconFailed", "an operation's icon could not be loaded; the placeholder shows");
            DispatchQueue::main().async([self] {
                if (self) self->showFallback();
            });
        };
        QByteArray bytes;
        {
            std::lock_guard guard(load->lock);
            if (load->cancelled && !(load->bytes.size() > maxBytes)) return;
            if (load->cancelled || !result.status || *result.status != 200) return failed();
            bytes = load->bytes.isEmpty() ? result.data : load->bytes;
        }
        if (bytes.size() > maxBytes) return failed();
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        reader.setAllocationLimit(16);
        QImage image = reader.read();
        if (image.isNull()) return failed();
        DispatchQueue::main().async([self, image = std::move(image)] {
            if (!self) return;
            self->image_ = image;
            self->placeholder_->hide();
            self->update();
        });
    };
    auto handle = cloud::Network::shared().start(std::move(transfer));
    std::lock_guard guard(load->lock);
    if (load->cancelled) {
        if (handle) handle->cancel();
    } else {
        load->handle = std::move(handle);
    }
}

void OperationIcon::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    const qreal ratio = devicePixelRatioF();
    QImage tinted = image_.scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        // A template: the picture's shape in the tint.
        QPainter shape(&tinted);
        shape.setCompositionMode(QPainter::CompositionMode_SourceIn);
        shape.fillRect(tinted.rect(), tint_);
    }
    tinted.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF drawn = QSizeF(tinted.size()) / ratio;
    painter.drawImage(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), tinted);
}

} // namespace velmora::app
