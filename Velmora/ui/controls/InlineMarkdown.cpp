#include "Velmora/ui/controls/InlineMarkdown.h"

#include <cmath>

#include <QTextBrowser>

#include "Velmora/ui/helpers/Style.h"

#include <optional>
#include <vector>

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QUrl>

namespace velmora::app {
namespace {

// One piece of output before emphasis is resolved.
struct Node {
    enum class Kind { text, delimiter, code, linkStart, linkEnd } kind = Kind::text;
    QString text;
    // Delimiter runs.
    QChar marker;
    int count = 0;
    bool canOpen = false;
    bool canClose = false;
    // Emphasis that wraps this node once resolved: +1 italic, +1 bold, +1 strike per level.
    QString href; // linkStart
};

bool isPunctuation(QChar c) { return c.isPunct() || c.isSymbol(); }

// What a delimiter run may do, by the flanking rules of CommonMark.
void classify(Node& node, QChar before, QChar after) {
    const bool beforeSpace = before.isNull() || before.isSpace();
    const bool afterSpace = after.isNull() || after.isSpace();
    const bool beforePunct = !before.isNull() && isPunctuation(before);
    const bool afterPunct = !after.isNull() && isPunctuation(after);
    const bool leftFlanking = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool rightFlanking = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    if (node.marker == u'_') {
        node.canOpen = leftFlanking && (!rightFlanking || beforePunct);
        node.canClose = rightFlanking && (!leftFlanking || afterPunct);
    } else {
        node.canOpen = leftFlanking;
        node.canClose = rightFlanking;
    }
}

// Tries a link at `i` ("[text](url)"); returns the end index and fills the parts.
std::optional<qsizetype> matchLink(const QString& s, qsizetype i, QString& label, QString& href) {
    int depth = 0;
    qsizetype j = i;
    for (; j < s.size(); ++j) {
        if (s[j] == u'\\') {
            ++j;
            continue;
        }
        if (s[j] == u'[') ++depth;
        if (s[j] == u']' && --depth == 0) break;
        if (s[j] == u'\n' && j + 1 < s.size() && s[j + 1] == u'\n') return std::nullopt;
    }
    if (j >= s.size() || j + 1 >= s.size() || s[j + 1] != u'(') return std::nullopt;
    qsizetype k = j + 2;
    while (k < s.size() && s[k] == u' ') ++k;
    qsizetype urlStart = k;
    QString url;
    if (k < s.size() && s[k] == u'<') {
        const qsizetype close = s.indexOf(u'>', k + 1);
        if (close < 0) return std::nullopt;
        url = s.mid(k + 1, close - k - 1);
        k = close + 1;
    } else {
        int parens = 0;
        for (; k < s.size(); ++k) {
            const QChar c = s[k];
            if (c.isSpace()) break;
            if (c == u'(') ++parens;
            if (c == u')') {
                if (parens == 0) break;
                --parens;
            }
        }
        url = s.mid(urlStart, k - urlStart);
    }
    while (k < s.size() && s[k] == u' ') ++k;
    if (k < s.size() && (s[k] == u'"' || s[k] == u'\'')) {
        const qsizetype close = s.indexOf(s[k], k + 1);
        if (close < 0) return std::nullopt;
        k = close + 1;
        while (k < s.size() && s[k] == u' ') ++k;
    }
    if (k >= s.size() || s[k] != u')') return std::nullopt;
    label = s.mid(i + 1, j - i - 1);
    href = url;
    return k + 1;
}

class Parser {
public:
    std::vector<Node> parse(const QString& s) {
        std::vector<Node> nodes;
        QString text;
        auto flush = [&] {
            if (text.isEmpty()) return;
            nodes.push_back({Node::Kind::text, text});
            text.clear();
        };
        for (qsizetype i = 0; i < s.size();) {
            const QChar c = s[i];
            if (c == u'\\' && i + 1 < s.size() && s[i + 1].unicode() < 128 && isPunctuation(s[i + 1])) {
                text += s[i + 1];
                i += 2;
                continue;
            }
            if (c == u'`') {
                qsizetype run = i;
                while (run < s.size() && s[run] == u'`') ++run;
                const qsizetype ticks = run - i;
                // The closing run of the same length.
                qsizetype search = run;
                qsizetype close = -1;
                while ((search = s.indexOf(u'`', search)) >= 0) {
                    qsizetype end = search;
                    while (end < s.size() && s[end] == u'`') ++end;
                    if (end - search == ticks) {
                        close = search;
                        break;
                    }
                    search = end;
                }
                if (close < 0) {
                    text += s.mid(i, ticks);
                    i = run;
                    continue;
                }
                flush();
                QString code = s.mid(run, close - run);
                if (code.size() > 2 && code.startsWith(u' ') && code.endsWith(u' ') && !code.trimmed().isEmpty()) {
                    code = code.mid(1, code.size() - 2);
                }
                nodes.push_back({Node::Kind::code, code});
                i = close + ticks;
                continue;
            }
            if (c == u'<') {
                const qsizetype close = s.indexOf(u'>', i + 1);
                if (close > i) {
                    const QString inner = s.mid(i + 1, close - i - 1);
                    const QUrl url(inner, QUrl::StrictMode);
                    if (!inner.contains(u' ') && url.isValid() && !url.scheme().isEmpty()) {
                        flush();
                        Node start{Node::Kind::linkStart};
                        start.href = inner;
                        nodes.push_back(start);
                        nodes.push_back({Node::Kind::text, inner});
                        nodes.push_back({Node::Kind::linkEnd});
                        i = close + 1;
                        continue;
                    }
                }
            }
            if (c == u'[') {
                QString label, href;
                if (auto end = matchLink(s, i, label, href)) {
                    flush();
                    Node start{Node::Kind::linkStart};
                    start.href = href;
                    nodes.push_back(start);
                    for (auto& inner : parse(label)) nodes.push_back(std::move(inner));
                    nodes.push_back({Node::Kind::linkEnd});
                    i = *end;
                    continue;
                }
            }
            if (c == u'*' || c == u'_' || c == u'~') {
                qsizetype run = i;
                while (run < s.size() && s[run] == c) ++run;
                const int count = int(run - i);
                if (c == u'~' && count != 2) {
                    text += s.mid(i, count);
                    i = run;
                    continue;
                }
                flush();
                Node d{Node::Kind::delimiter};
                d.marker = c;
                d.count = count;
                d.text = s.mid(i, count);
                classify(d, i > 0 ? s[i - 1] : QChar(), run < s.size() ? s[run] : QChar());
                nodes.push_back(d);
                i = run;
                continue;
            }
            text += c;
            ++i;
        }
        flush();
        return nodes;
    }
};

struct Span {
    int begin; // node index of the opener (exclusive)
    int end;   // node index of the closer (exclusive)
    bool bold = false;
    bool italic = false;
    bool strike = false;
};

// Pairs delimiter runs from the innermost out, as CommonMark does.
std::vector<Span> resolveEmphasis(std::vector<Node>& nodes) {
    std::vector<Span> spans;
    for (int closer = 0; closer < int(nodes.size()); ++closer) {
        Node& c = nodes[closer];
        if (c.kind != Node::Kind::delimiter || !c.canClose) continue;
        while (c.count > 0) {
            int opener = -1;
            for (int o = closer - 1; o >= 0; --o) {
                const Node& n = nodes[o];
                if (n.kind == Node::Kind::linkStart || n.kind == Node::Kind::linkEnd) {
                    // Emphasis never crosses a link boundary.
                    if (n.kind == Node::Kind::linkStart) break;
                    continue;
                }
                if (n.kind != Node::Kind::delimiter || n.marker != c.marker || !n.canOpen || n.count == 0) continue;
                // The rule of three for runs that can both open and close.
                if ((n.canClose || c.canOpen) && (n.count + c.count) % 3 == 0 && !(n.count % 3 == 0 && c.count % 3 == 0) &&
                    c.marker != u'~') {
                    continue;
                }
                opener = o;
                break;
            }
            if (opener < 0) break;
            Node& o = nodes[opener];
            Span span{opener, closer};
            if (c.marker == u'~') {
                span.strike = true;
                o.count = 0;
                c.count = 0;
            } else {
                const int use = (o.count >= 2 && c.count >= 2) ? 2 : 1;
                span.bold = use == 2;
                span.italic = use == 1;
                o.count -= use;
                c.count -= use;
            }
            o.text = o.text.left(o.count);
            c.text = c.text.left(c.count);
            spans.push_back(span);
            // Delimiters between them can no longer pair.
            for (int between = opener + 1; between < closer; ++between) {
                if (nodes[between].kind == Node::Kind::delimiter) {
                    nodes[between].canOpen = false;
                    nodes[between].canClose = false;
                }
            }
        }
    }
    return spans;
}

} // namespace

QTextBlockFormat blockFormat(const InlineMarkdownStyle& style) {
    QTextBlockFormat block;
    if (style.lineSpacing > 0) block.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    return block;
}

QTextCharFormat baseFormat(const InlineMarkdownStyle& style) {
    QTextCharFormat base;
    base.setFont(style.font, QTextCharFormat::FontPropertiesAll);
    if (style.foregroundColor.isValid()) base.setForeground(style.foregroundColor);
    return base;
}

void appendInlineMarkdown(QTextCursor& cursor, const QString& markdown, const InlineMarkdownStyle& style) {
    Parser parser;
    std::vector<Node> nodes = parser.parse(markdown);
    const std::vector<Span> spans = resolveEmphasis(nodes);
    const QTextBlockFormat block = blockFormat(style);
    const QTextCharFormat base = baseFormat(style);

    std::vector<QString> links; // open links, innermost last
    for (int i = 0; i < int(nodes.size()); ++i) {
        const Node& node = nodes[i];
        if (node.kind == Node::Kind::linkStart) {
            links.push_back(node.href);
            continue;
        }
        if (node.kind == Node::Kind::linkEnd) {
            if (!links.empty()) links.pop_back();
            continue;
        }
        if (node.text.isEmpty()) continue;
        QTextCharFormat format = base;
        for (const Span& span : spans) {
            if (i <= span.begin || i >= span.end) continue;
            if (span.bold) format.setFontWeight(QFont::Bold);
            if (span.italic) format.setFontItalic(true);
            if (span.strike) format.setFontStrikeOut(true);
        }
        if (node.kind == Node::Kind::code) {
            QFont mono = style.font;
            mono.setFamilies({QStringLiteral("monospace")});
            mono.setStyleHint(QFont::Monospace);
            format.setFontFamilies({mono.family()});
            format.setFontFixedPitch(true);
        }
        if (!links.empty()) {
            format.setAnchor(true);
            format.setAnchorHref(links.back());
            if (style.linkColor.isValid()) format.setForeground(style.linkColor);
            format.setFontUnderline(false);
        }
        // Line breaks start new blocks with the same spacing.
        const QStringList lines = node.text.split(u'\n');
        for (int l = 0; l < lines.size(); ++l) {
            if (l > 0) cursor.insertBlock(block, base);
            if (!lines[l].isEmpty()) cursor.insertText(lines[l], format);
        }
    }
}

void renderInlineMarkdown(QTextDocument& document, const QString& markdown, const InlineMarkdownStyle& style) {
    document.clear();
    QTextCursor cursor(&document);
    cursor.setBlockFormat(blockFormat(style));
    cursor.setBlockCharFormat(baseFormat(style));
    appendInlineMarkdown(cursor, markdown, style);
}

void setUpMarkdownBrowser(QTextBrowser& view, double width, const QColor& foregroundColor) {
    view.setOpenLinks(false);
    view.setOpenExternalLinks(false);
    view.setReadOnly(true);
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                                 Qt::LinksAccessibleByKeyboard);
    view.viewport()->setAutoFillBackground(false);
    view.setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, style::color("plum-50"));
    palette.setColor(QPalette::HighlightedText, foregroundColor);
    palette.setColor(QPalette::Text, foregroundColor);
    view.setPalette(palette);
    view.document()->setDocumentMargin(0);
    view.setFixedWidth(static_cast<int>(std::lround(width)));
}

} // namespace velmora::app
