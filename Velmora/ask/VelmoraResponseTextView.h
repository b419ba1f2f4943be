#pragma once
// An answer's text: inline Markdown, one block per line, at a given width and
// exactly as high as its lines. A streamed answer grows by what each chunk
// adds: only the lines from the first one that changed are parsed and laid
// out again, and each line's height is kept until its line changes.
//
// Links: a link whose text holds "citation:" names a source (the text after
// the last "citation:"): a click posts `markdownSourceClicked` (every answer
// closes its preview) and then calls `onCitationPress` with the id and where
// the click was, as fractions of the view's width and height. Any other link
// opens in the default application only when it is http or https; every
// other scheme, files included, is refused and logged.
#include <functional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>

namespace velmora::app {

class VelmoraResponseTextView : public QTextBrowser {
public:
    using CitationPress = std::function<void(const QString& id, QPointF unitPoint)>;

    VelmoraResponseTextView(const QString& text, double width, const QFont& font, const QColor& foregroundColor,
                            CitationPress onCitationPress, QWidget* parent = nullptr);

    // Replaces the text; only the lines from the first changed one on are redone.
    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The sum of the lines' heights; an empty line counts one line of the font.
    double textHeight() const;
    // The height of one line of the font.
    double lineHeight() const { return lineHeight_; }
    // How many lines the last setText parsed and laid out.
    int linesRedoneLastTime() const { return redone_; }

    // What a click on the link does, `at` in the view's coordinates.
    void linkClicked(const QUrl& link, QPointF at);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layOutFrom(int line);

    QString text_;
    QStringList lines_;
    std::vector<double> heights_; // by line
    double width_;
    QFont font_;
    QColor foregroundColor_;
    CitationPress onCitationPress_;
    double lineHeight_ = 0;
    int redone_ = 0;
    QPointF lastRelease_;
};

} // namespace velmora::app
