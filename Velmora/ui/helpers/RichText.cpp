#include "Velmora/ui/helpers/RichText.h"

#include <algorithm>

#include <QRegularExpression>

namespace velmora::app {
namespace {

const QRegularExpression& boldExpression() {
    static const QRegularExpression expression(QStringLiteral("<b>([^<]*)</b>"));
    return expression;
}

const QRegularExpression& underlineExpression() {
    static const QRegularExpression expression(QStringLiteral("<u>([^<]*)</u>"));
    return expression;
}

QString paragraph(const QString& body, double lineSpacing) {
    QString style = QStringLiteral("margin:0;");
    if (lineSpacing > 0) {
        style += QStringLiteral("-qt-line-height-type:line-distance;line-height:%1px;").arg(lineSpacing);
    }
    return QStringLiteral("<p style=\"%1\">%2</p>").arg(style, body);
}

// Plain-text escaping that keeps the text's own line breaks.
QString escaped(const QString& text) { return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br/>")); }

// Lower-cased and without diacritics, with the source position of every folded unit.
struct Folded {
    QString text;
    std::vector<int> origin;  // per unit of `text`: its first unit in the source
};

Folded fold(const QString& source) {
    Folded out;
    out.text.reserve(source.size());
    out.origin.reserve(source.size());
    int i = 0;
    while (i < source.size()) {
        const char16_t unit = source[i].unicode();
        if (unit < 0x80) {
            // ASCII needs neither case tables nor decomposition.
            out.text.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
            out.origin.push_back(i);
            ++i;
            continue;
        }
        const int length = source[i].isHighSurrogate() && i + 1 < source.size() ? 2 : 1;
        QString piece = source.mid(i, length).toLower();
        if (length == 2 || piece.size() != 1 || piece[0].decompositionTag() != QChar::NoDecomposition) {
            piece = piece.normalized(QString::NormalizationForm_KD);
        }
        for (const QChar c : piece) {
            if (c.isMark()) continue;
            out.text.append(c);
            out.origin.push_back(i);
        }
        i += length;
    }
    return out;
}

} // namespace

QString foldedForSearch(const QString& text) { return fold(text).text; }

QString toHtml(const StyledText& text, double lineSpacing) {
    QString body;
    for (const StyledRun& run : text) {
        QString piece = escaped(run.text);
        if (run.underline) piece = QStringLiteral("<u>") + piece + QStringLiteral("</u>");
        if (run.bold) piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        body += piece;
    }
    return paragraph(body, lineSpacing);
}

RichTextView::RichTextView(StyledText text, double lineSpacing, QWidget* parent)
    : QLabel(parent), text_(std::move(text)), lineSpacing_(lineSpacing) {
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setText(toHtml(text_, lineSpacing_));
}

StyledText RichTextView::formattedText(const QString& input) {
    struct Match {
        QRegularExpressionMatch match;
        bool bold;
    };
    std::vector<Match> matches;
    for (auto it = boldExpression().globalMatch(input); it.hasNext();) matches.push_back({it.next(), true});
    for (auto it = underlineExpression().globalMatch(input); it.hasNext();) matches.push_back({it.next(), false});
    std::stable_sort(matches.begin(), matches.end(),
                     [](const Match& a, const Match& b) { return a.match.capturedStart(0) < b.match.capturedStart(0); });
    StyledText out;
    qsizetype position = 0;
    for (const auto& [match, bold] : matches) {
        if (match.capturedStart(1) < 0) continue;
        if (position < match.capturedStart(0)) {
            out.push_back({input.mid(position, match.capturedStart(0) - position)});
        }
        position = match.capturedEnd(0);
        out.push_back({match.captured(1), bold, !bold});
    }
    if (position < input.size()) out.push_back({input.mid(position)});
    return out;
}

QString RichTextView::plainText(const QString& text) {
    static const QRegularExpression tags(QStringLiteral("</?[bu]>"));
    QString out = text;
    return out.remove(tags);
}

StyledText RichTextView::titleText(const QString& title, bool highlighted) {
    if (!highlighted) {
        const QString plain = plainText(title);
        return plain.isEmpty() ? StyledText{} : StyledText{{plain}};
    }
    StyledText out;
    for (StyledRun& run : formattedText(title)) {
        run.text = plainText(run.text);
        if (!run.text.isEmpty()) out.push_back(std::move(run));
    }
    return out;
}

HighlightedText::HighlightedText(QString text, QString highlightText, QColor highlightColor, QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setContent(std::move(text), std::move(highlightText), std::move(highlightColor));
}

void HighlightedText::setContent(QString text, QString highlightText, QColor highlightColor) {
    setText(html(text, highlightText, highlightColor));
}

std::vector<std::pair<int, int>> HighlightedText::occurrences(const QString& text, const QString& term) {
    std::vector<std::pair<int, int>> found;
    const Folded haystack = fold(text);
    const QString needle = fold(term).text;
    if (needle.isEmpty()) return found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = haystack.text.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0) break;
        const qsizetype last = at + needle.size() - 1;
        const int start = haystack.origin[static_cast<std::size_t>(at)];
        // The occurrence ends after the source character its last folded unit came from.
        int end = haystack.origin[static_cast<std::size_t>(last)] + 1;
        if (end < text.size() && text[end].isLowSurrogate()) ++end;
        // Combining accents written after the last letter belong to it.
        while (end < text.size() && text[end].isMark()) ++end;
        found.emplace_back(start, end - start);
        from = at + needle.size();
    }
    return found;
}

QString HighlightedText::html(const QString& text, const QString& term, const QColor& color) {
    QString body;
    int position = 0;
    for (const auto& [start, length] : occurrences(text, term)) {
        body += escaped(text.mid(position, start - position));
        body += QStringLiteral("<span style=\"background-color:%1\">").arg(color.name(QColor::HexArgb)) +
                escaped(text.mid(start, length)) + QStringLiteral("</span>");
        position = start + length;
    }
    body += escaped(text.mid(position));
    return paragraph(body, 0);
}

} // namespace velmora::app
