#pragma once
// Read-only text with inline Markdown at a given width, as high as the text
// needs (measured line by line; the height only grows while shown). A line
// without a place to break may break anywhere past its first part, so it
// lays out in linear time; a copy holds the text as written. Links call back
// and are opened by the system, http, https and the application's own links
// only.
#include <functional>
#include <optional>
#include <unordered_map>

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBrowser>
#include <QUrl>

namespace velmora::app {

class VmTextView : public QTextBrowser {
public:
    VmTextView(const QString& text, double width, const QFont& font, const QColor& foregroundColor,
               std::optional<double> lineSpacing, std::function<void(const QUrl&)> onLinkClick,
               QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& markdown() const { return text_; }
    // The height of `text` at the view's width: each line laid out alone,
    // an empty line counting as one line of a single space.
    double measureHeight(const QString& text) const;
    double viewHeight() const { return height_; }

    // Schemes a clicked link may be opened with.
    static bool mayOpen(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void render();
    void grow(double height);
    void linkClicked(const QUrl& url);

    QString text_;
    double width_;
    QFont font_;
    QColor foregroundColor_;
    std::optional<double> lineSpacing_;
    std::function<void(const QUrl&)> onLinkClick_;
    double height_ = 0;
    bool shown_ = false;
    mutable std::unordered_map<QString, double> lineHeights_;
};

} // namespace velmora::app
