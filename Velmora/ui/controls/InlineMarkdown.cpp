#include "Velmora/ui/controls/InlineMarkdown.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <QTextBlockFormat>
#include <QTextBoundaryFinder>
#include <QTextBrowser>
#include <QTextCursor>

#include "Velmora/ui/controls/HtmlEntities.inc"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {
namespace inline_markdown {
namespace {

// Open "[" kept at once; more stay literal text. Links do not nest, so no
// answer comes near it.
constexpr std::size_t kMaxBrackets = 256;
// Parentheses nested in a link's address, as CommonMark implementations allow.
constexpr int kMaxDestinationParens = 32;
constexpr qsizetype kNone = -1;

bool isAsciiPunctuation(char16_t c) {
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}
bool isAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiAlnum(char16_t c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isHexDigit(char16_t c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isSpaceOrTab(char16_t c) { return c == u' ' || c == u'\t'; }
bool isLinkSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The code point ending before `at`, 0 at the start.
char32_t codePointBefore(QStringView s, qsizetype at) {
    if (at <= 0) return 0;
    const QChar low = s[at - 1];
    if (low.isLowSurrogate() && at >= 2 && s[at - 2].isHighSurrogate()) return QChar::surrogateToUcs4(s[at - 2], low);
    return low.unicode();
}

// The code point starting at `at`, 0 at the end.
char32_t codePointAt(QStringView s, qsizetype at) {
    if (at >= s.size()) return 0;
    const QChar high = s[at];
    if (high.isHighSurrogate() && at + 1 < s.size() && s[at + 1].isLowSurrogate()) return QChar::surrogateToUcs4(high, s[at + 1]);
    return high.unicode();
}

// The start and end of the text count as white space.
bool isWhitespace(char32_t c) { return c == 0 || QChar::isSpace(c); }
bool isPunctuation(char32_t c) { return c != 0 && (QChar::isPunct(c) || QChar::isSymbol(c)); }

// The text of a named reference ("amp" for "&amp;"), none for an unknown name.
std::u16string_view namedEntity(QStringView name) {
    char ascii[32];
    if (name.size() > qsizetype(sizeof ascii)) return {};
    for (qsizetype i = 0; i < name.size(); ++i) ascii[i] = static_cast<char>(name[i].unicode());
    const std::string_view key(ascii, static_cast<std::size_t>(name.size()));
    const auto* end = std::end(html_entities::table);
    const auto* found = std::lower_bound(std::begin(html_entities::table), end, key,
                                         [](const html_entities::Entity& e, std::string_view k) { return e.name < k; });
    return found != end && found->name == key ? found->text : std::u16string_view();
}

// An entity or numeric character reference at `at` ("&"): its text and end.
bool matchEntity(QStringView s, qsizetype at, QString& text, qsizetype& end) {
    qsizetype i = at + 1;
    if (i < s.size() && s[i] == u'#') {
        ++i;
        const bool hex = i < s.size() && (s[i] == u'x' || s[i] == u'X');
        if (hex) ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        while (i < s.size() && i - digits < (hex ? 6 : 7) && (hex ? isHexDigit(s[i].unicode()) : isAsciiDigit(s[i].unicode()))) {
            const char16_t c = s[i].unicode();
            value = value * (hex ? 16 : 10) + (isAsciiDigit(c) ? c - u'0' : (c | 0x20) - u'a' + 10);
            ++i;
        }
        if (i == digits || i >= s.size() || s[i] != u';') return false;
        // Zero, surrogates and what lies beyond Unicode read as the replacement character.
        if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = 0xFFFD;
        text = QString::fromUcs4(&value, 1);
        end = i + 1;
        return true;
    }
    const qsizetype name = i;
    while (i < s.size() && i - name < 32 && isAsciiAlnum(s[i].unicode())) ++i;
    if (i == name || i >= s.size() || s[i] != u';' || !isAsciiAlpha(s[name].unicode())) return false;
    const std::u16string_view found = namedEntity(s.mid(name, i - name));
    if (found.empty()) return false;
    text = QString(reinterpret_cast<const QChar*>(found.data()), static_cast<qsizetype>(found.size()));
    end = i + 1;
    return true;
}

// A link's address or title with its escapes and references read.
QString unescape(QStringView s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const char16_t c = s[i].unicode();
        if (c == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1].unicode())) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        QString entity;
        qsizetype end = 0;
        if (c == u'&' && matchEntity(s, i, entity, end)) {
            out += entity;
            i = end;
            continue;
        }
        out += s[i];
        ++i;
    }
    return out;
}

// An autolink at `at` ("<"): "<scheme:...>" or "<local@domain>".
bool matchAutolink(QStringView s, qsizetype at, QString& href, qsizetype& innerEnd) {
    qsizetype i = at + 1;
    // A scheme of 2 to 32 characters, then anything but white space, controls and angle brackets.
    if (i < s.size() && isAsciiAlpha(s[i].unicode())) {
        qsizetype j = i + 1;
        while (j < s.size() && j - i < 32 &&
               (isAsciiAlnum(s[j].unicode()) || s[j] == u'+' || s[j] == u'.' || s[j] == u'-')) {
            ++j;
        }
        if (j - i >= 2 && j < s.size() && s[j] == u':') {
            ++j;
            while (j < s.size() && s[j].unicode() > 0x20 && s[j] != u'<' && s[j] != u'>' && s[j].unicode() != 0x7f) ++j;
            if (j < s.size() && s[j] == u'>') {
                href = s.mid(i, j - i).toString();
                innerEnd = j;
                return true;
            }
        }
    }
    // An address as HTML's e-mail inputs accept it.
    static constexpr std::u16string_view kLocal = u".!#$%&'*+/=?^_`{|}~-";
    qsizetype j = i;
    while (j < s.size() && (isAsciiAlnum(s[j].unicode()) || kLocal.find(s[j].unicode()) != std::u16string_view::npos)) ++j;
    if (j == i || j >= s.size() || s[j] != u'@') return false;
    ++j;
    for (;;) {
        const qsizetype label = j;
        while (j < s.size() && j - label < 63 && (isAsciiAlnum(s[j].unicode()) || s[j] == u'-')) ++j;
        if (j == label || s[label] == u'-' || s[j - 1] == u'-') return false;
        if (j < s.size() && s[j] == u'.') {
            ++j;
            continue;
        }
        break;
    }
    if (j >= s.size() || s[j] != u'>') return false;
    href = QStringLiteral("mailto:") + s.mid(i, j - i).toString();
    innerEnd = j;
    return true;
}

// What follows a "]": "(destination "title")". `end` is past the ")";
// `undecided` says a failure came from the text ending too soon.
bool matchInlineLink(QStringView s, qsizetype at, QString& href, qsizetype& end, bool& undecided) {
    undecided = false;
    const qsizetype n = s.size();
    auto ranOut = [&](qsizetype i) {
        if (i >= n) undecided = true;
        return i >= n;
    };
    qsizetype i = at;
    if (ranOut(i) || s[i] != u'(') return false;
    ++i;
    while (i < n && isLinkSpace(s[i].unicode())) ++i;
    if (ranOut(i)) return false;
    qsizetype destination = i, destinationEnd = i;
    if (s[i] == u'<') {
        qsizetype j = i + 1;
        for (;; ++j) {
            if (ranOut(j)) return false;
            const char16_t c = s[j].unicode();
            if (c == u'\n' || c == u'\r' || c == u'<') return false;
            if (c == u'\\' && j + 1 < n && isAsciiPunctuation(s[j + 1].unicode())) {
                ++j;
                continue;
            }
            if (c == u'>') break;
        }
        destination = i + 1;
        destinationEnd = j;
        i = j + 1;
    } else {
        int parens = 0;
        qsizetype j = i;
        for (; j < n; ++j) {
            const char16_t c = s[j].unicode();
            if (c <= 0x20 || c == 0x7f) break;
            if (c == u'\\' && j + 1 < n && isAsciiPunctuation(s[j + 1].unicode())) {
                ++j;
                continue;
            }
            if (c == u'(') {
                if (++parens > kMaxDestinationParens) return false;
            } else if (c == u')') {
                if (parens == 0) break;
                --parens;
            }
        }
        if (ranOut(j) || parens != 0) return false;
        destination = i;
        destinationEnd = j;
        i = j;
    }
    const qsizetype spaces = i;
    while (i < n && isLinkSpace(s[i].unicode())) ++i;
    if (ranOut(i)) return false;
    if (i > spaces && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'(')) {
        const char16_t close = s[i] == u'(' ? u')' : s[i].unicode();
        const bool parenthesized = s[i] == u'(';
        qsizetype j = i + 1;
        for (;; ++j) {
            if (ranOut(j)) return false;
            const char16_t c = s[j].unicode();
            if (c == u'\\' && j + 1 < n && isAsciiPunctuation(s[j + 1].unicode())) {
                ++j;
                continue;
            }
            if (c == close) break;
            if (parenthesized && c == u'(') return false;
        }
        i = j + 1;
        while (i < n && isLinkSpace(s[i].unicode())) ++i;
        if (ranOut(i)) return false;
    }
    if (s[i] != u')') return false;
    href = unescape(s.mid(destination, destinationEnd - destination));
    end = i + 1;
    return true;
}

// The first occurrence of a text at or after a position, remembering the last
// answer: asked from positions that only grow, it reads each character once.
class NextOccurrence {
public:
    explicit NextOccurrence(QStringView needle) : needle_(needle) {}
    qsizetype at(QStringView s, qsizetype from) {
        // None starts in [from_, found_): an answer for any later start up to found_.
        if (from >= from_ && (found_ < 0 || from <= found_)) return found_;
        from_ = from;
        found_ = s.indexOf(needle_, from);
        return found_;
    }

private:
    QStringView needle_;
    qsizetype from_ = std::numeric_limits<qsizetype>::max();
    qsizetype found_ = -1;
};

// One paragraph's inline parse (lines up to a blank line), as CommonMark's
// algorithm does it: a delimiter list with bottoms for emphasis, a bracket
// stack for links, and backtick runs indexed by length for code spans. Each
// character is looked at a bounded number of times.
class Paragraph {
public:
    // What was read, ready to be cut into lines.
    struct Piece {
        QStringView text;
        unsigned char marks = 0;
        int link = -1; // index into links
    };

    explicit Paragraph(QStringView s) : s_(s) {}

    void parse();
    // The pieces in order; their text lives in the source or in the paragraph.
    std::vector<Piece> pieces() const;
    const std::vector<QString>& links() const { return links_; }
    // Where the first thing that text added later could still change stands (n when nothing can).
    qsizetype firstPending() const { return firstPending_; }
    // Source ranges of what was paired up: emphasis, code spans, links.
    const std::vector<std::pair<qsizetype, qsizetype>>& spans() const { return spans_; }

private:
    struct Node {
        enum class Kind : unsigned char { text, decoded, code, linkStart, linkEnd } kind = Kind::text;
        qsizetype begin = 0; // text and code: a range of the source; decoded: of decoded_;
        qsizetype end = 0;   // linkStart: `begin` is the link's index
        std::array<int, 3> delta{}; // emphasis starting (+) or ending (-) before this node: bold, italic, strike
    };
    struct Delimiter {
        qsizetype node = 0;
        qsizetype position = 0;
        char16_t marker = 0;
        int count = 0;  // left to pair
        int length = 0; // of the whole run
        bool canOpen = false;
        bool canClose = false;
        qsizetype prev = kNone;
        qsizetype next = kNone;
    };
    struct Bracket {
        qsizetype node = 0;
        qsizetype position = 0;
        qsizetype delimiterBelow = kNone; // the last delimiter before it
    };

    void text(qsizetype at) {
        if (textStart_ == kNone) textStart_ = at;
    }
    void flush(qsizetype at) {
        if (textStart_ != kNone && at > textStart_) nodes_.push_back({Node::Kind::text, textStart_, at});
        textStart_ = kNone;
    }
    void pending(qsizetype at) { firstPending_ = std::min(firstPending_, at); }
    void addNode(Node::Kind kind, qsizetype begin, qsizetype end) { nodes_.push_back({kind, begin, end}); }

    void codeSpan(qsizetype& i);
    bool matchHtml(qsizetype at, qsizetype& end, bool& undecided);
    qsizetype skipTagSpace(qsizetype i) const;
    void delimiterRun(qsizetype& i);
    void closeBracket(qsizetype& i);
    void unlink(qsizetype d);
    void processEmphasis(qsizetype bottom, bool last);
    static int bottomSlot(const Delimiter& d);

    QStringView s_;
    std::vector<Node> nodes_;
    std::vector<Delimiter> delimiters_;
    qsizetype lastDelimiter_ = kNone;
    std::vector<Bracket> brackets_;
    std::vector<QString> links_;
    QString decoded_;
    qsizetype textStart_ = kNone;
    qsizetype firstPending_ = std::numeric_limits<qsizetype>::max();
    std::vector<std::pair<qsizetype, qsizetype>> spans_;
    // Backtick runs of each length, by start, and how far the search has come.
    std::unordered_map<qsizetype, std::vector<qsizetype>> ticks_;
    std::unordered_map<qsizetype, std::size_t> ticksSeen_;
    // Where raw HTML's closing texts next stand.
    NextOccurrence commentEnd_{u"-->"};
    NextOccurrence instructionEnd_{u"?>"};
    NextOccurrence cdataEnd_{u"]]>"};
    NextOccurrence declarationEnd_{u">"};
    NextOccurrence doubleQuote_{u"\""};
    NextOccurrence singleQuote_{u"'"};
};

void Paragraph::parse() {
    const qsizetype n = s_.size();
    for (qsizetype i = 0; i < n;) {
        if (s_[i] != u'`') {
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && s_[i] == u'`') ++i;
        ticks_[i - start].push_back(start);
    }
    for (qsizetype i = 0; i < n;) {
        const char16_t c = s_[i].unicode();
        switch (c) {
        case u'\\':
            if (i + 1 < n && isAsciiPunctuation(s_[i + 1].unicode())) {
                flush(i);
                addNode(Node::Kind::text, i + 1, i + 2);
                i += 2;
            } else if (i + 1 < n && s_[i + 1] == u'\n') {
                // A line break the backslash asks for: every line break shows.
                flush(i);
                ++i;
            } else {
                if (i + 1 >= n) pending(i);
                text(i++);
            }
            break;
        case u'`': codeSpan(i); break;
        case u'*':
        case u'_':
        case u'~': delimiterRun(i); break;
        case u'[':
            if (brackets_.size() >= kMaxBrackets) {
                text(i++);
                break;
            }
            flush(i);
            addNode(Node::Kind::text, i, i + 1);
            brackets_.push_back({qsizetype(nodes_.size()) - 1, i, lastDelimiter_});
            ++i;
            break;
        case u']': closeBracket(i); break;
        case u'<': {
            QString href;
            qsizetype innerEnd = 0;
            if (!matchAutolink(s_, i, href, innerEnd)) {
                // Raw HTML binds tighter than emphasis and links: it stays
                // text as typed, the markers inside it included.
                qsizetype end = 0;
                bool undecided = false;
                if (matchHtml(i, end, undecided)) {
                    flush(i);
                    addNode(Node::Kind::text, i, end);
                    spans_.emplace_back(i, end);
                    i = end;
                    break;
                }
                if (undecided) pending(i);
                text(i++);
                break;
            }
            flush(i);
            links_.push_back(href);
            addNode(Node::Kind::linkStart, qsizetype(links_.size()) - 1, 0);
            addNode(Node::Kind::text, i + 1, innerEnd);
            addNode(Node::Kind::linkEnd, 0, 0);
            i = innerEnd + 1;
            break;
        }
        case u'&': {
            QString entity;
            qsizetype end = 0;
            if (!matchEntity(s_, i, entity, end)) {
                text(i++);
                break;
            }
            flush(i);
            // A referenced line break is white space: lines are the source's.
            entity.replace(u'\n', u' ').replace(u'\r', u' ');
            addNode(Node::Kind::decoded, decoded_.size(), decoded_.size() + entity.size());
            decoded_ += entity;
            i = end;
            break;
        }
        default: text(i++); break;
        }
    }
    flush(n);
    processEmphasis(kNone, true);
    // An open "[" may still find its "]".
    for (const Bracket& b : brackets_) pending(b.position);
    brackets_.clear();
}

qsizetype Paragraph::skipTagSpace(qsizetype i) const {
    const qsizetype n = s_.size();
    bool lineEnded = false;
    while (i < n) {
        const char16_t c = s_[i].unicode();
        if (isSpaceOrTab(c)) {
            ++i;
        } else if ((c == u'\n' || c == u'\r') && !lineEnded) {
            lineEnded = true;
            i += c == u'\r' && i + 1 < n && s_[i + 1] == u'\n' ? 2 : 1;
        } else {
            break;
        }
    }
    return i;
}

// Raw HTML at `at` ("<") as CommonMark reads it: an open or closing tag, a
// comment, a processing instruction, a declaration or a CDATA section; `end`
// is past it. `undecided` says a failure came from the text ending too soon.
bool Paragraph::matchHtml(qsizetype at, qsizetype& end, bool& undecided) {
    const qsizetype n = s_.size();
    undecided = false;
    auto ranOut = [&](qsizetype i) {
        if (i >= n) undecided = true;
        return i >= n;
    };
    auto closedBy = [&](NextOccurrence& closing, qsizetype from, qsizetype length) {
        const qsizetype found = closing.at(s_, from);
        if (found < 0) {
            undecided = true;
            return false;
        }
        end = found + length;
        return true;
    };
    auto startsWith = [&](qsizetype i, QStringView text) { return s_.mid(i).startsWith(text); };
    qsizetype i = at + 1;
    if (ranOut(i)) return false;
    const char16_t first = s_[i].unicode();
    if (first == u'!') {
        if (startsWith(i, u"!--")) {
            // "<!-->" and "<!--->" are whole comments.
            for (const QStringView shortest : {QStringView(u">"), QStringView(u"->")}) {
                if (startsWith(i + 3, shortest)) {
                    end = i + 3 + shortest.size();
                    return true;
                }
            }
            return closedBy(commentEnd_, i + 3, 3);
        }
        if (startsWith(i, u"![CDATA[")) return closedBy(cdataEnd_, i + 8, 3);
        if (ranOut(i + 1)) return false;
        if (isAsciiAlpha(s_[i + 1].unicode())) return closedBy(declarationEnd_, i + 2, 1);
        // A text that may yet become "<!--" or "<![CDATA[".
        if (n - i < 8 && (QStringView(u"!--").startsWith(s_.mid(i)) || QStringView(u"![CDATA[").startsWith(s_.mid(i)))) undecided = true;
        return false;
    }
    if (first == u'?') return closedBy(instructionEnd_, i + 1, 2);
    const bool closing = first == u'/';
    if (closing && ranOut(++i)) return false;
    if (!isAsciiAlpha(s_[i].unicode())) return false;
    while (i < n && (isAsciiAlnum(s_[i].unicode()) || s_[i] == u'-')) ++i;
    if (closing) {
        i = skipTagSpace(i);
        if (ranOut(i) || s_[i] != u'>') return false;
        end = i + 1;
        return true;
    }
    auto nameStart = [](char16_t c) { return isAsciiAlpha(c) || c == u'_' || c == u':'; };
    auto nameChar = [](char16_t c) { return isAsciiAlnum(c) || c == u'_' || c == u'.' || c == u':' || c == u'-'; };
    static constexpr std::u16string_view kNotUnquoted = u" \t\n\r\"'=<>`";
    for (;;) {
        const qsizetype space = skipTagSpace(i);
        if (ranOut(space)) return false;
        // An attribute stands after white space.
        if (space == i || !nameStart(s_[space].unicode())) {
            i = space;
            break;
        }
        i = space + 1;
        while (i < n && nameChar(s_[i].unicode())) ++i;
        const qsizetype equals = skipTagSpace(i);
        if (ranOut(equals)) return false;
        if (s_[equals] != u'=') continue;
        const qsizetype value = skipTagSpace(equals + 1);
        if (ranOut(value)) return false;
        const char16_t quote = s_[value].unicode();
        if (quote == u'"' || quote == u'\'') {
            const qsizetype close = (quote == u'"' ? doubleQuote_ : singleQuote_).at(s_, value + 1);
            if (close < 0) {
                undecided = true;
                return false;
            }
            i = close + 1;
            continue;
        }
        qsizetype unquoted = value;
        while (unquoted < n && kNotUnquoted.find(s_[unquoted].unicode()) == std::u16string_view::npos) ++unquoted;
        if (unquoted == value) return false;
        i = unquoted;
    }
    if (s_[i] == u'/') {
        if (ranOut(++i)) return false;
    }
    if (s_[i] != u'>') return false;
    end = i + 1;
    return true;
}

void Paragraph::codeSpan(qsizetype& i) {
    const qsizetype n = s_.size();
    const qsizetype start = i;
    qsizetype run = i;
    while (run < n && s_[run] == u'`') ++run;
    const qsizetype length = run - start;
    // The first later run of the same length closes it.
    const auto& starts = ticks_[length];
    std::size_t& seen = ticksSeen_[length];
    while (seen < starts.size() && starts[seen] < run) ++seen;
    if (seen >= starts.size()) {
        // Literal backticks, until a closing run comes.
        pending(start);
        text(start);
        i = run;
        return;
    }
    const qsizetype close = starts[seen];
    flush(start);
    qsizetype from = run, to = close;
    // One space each side is padding, unless the code is only spaces.
    if (to - from >= 2 && s_[from] == u' ' && s_[to - 1] == u' ') {
        qsizetype k = from;
        while (k < to && (s_[k] == u' ' || s_[k] == u'\n')) ++k;
        if (k < to) {
            ++from;
            --to;
        }
    }
    if (to > from) addNode(Node::Kind::code, from, to);
    spans_.emplace_back(start, close + length);
    i = close + length;
}

void Paragraph::delimiterRun(qsizetype& i) {
    const qsizetype n = s_.size();
    const char16_t marker = s_[i].unicode();
    const qsizetype start = i;
    while (i < n && s_[i] == marker) ++i;
    const qsizetype length = i - start;
    // Strikethrough takes exactly two tildes.
    if (marker == u'~' && length != 2) {
        text(start);
        return;
    }
    flush(start);
    addNode(Node::Kind::text, start, i);
    const char32_t before = codePointBefore(s_, start);
    const char32_t after = codePointAt(s_, i);
    const bool beforeSpace = isWhitespace(before), afterSpace = isWhitespace(after);
    const bool beforePunct = isPunctuation(before), afterPunct = isPunctuation(after);
    const bool left = !afterSpace && (!afterPunct || beforeSpace || beforePunct);
    const bool right = !beforeSpace && (!beforePunct || afterSpace || afterPunct);
    Delimiter d;
    d.node = qsizetype(nodes_.size()) - 1;
    d.position = start;
    d.marker = marker;
    d.count = d.length = int(std::min<qsizetype>(length, std::numeric_limits<int>::max() / 4));
    if (marker == u'_') {
        d.canOpen = left && (!right || beforePunct);
        d.canClose = right && (!left || afterPunct);
    } else {
        d.canOpen = left;
        d.canClose = right;
    }
    d.prev = lastDelimiter_;
    delimiters_.push_back(d);
    const qsizetype index = qsizetype(delimiters_.size()) - 1;
    if (lastDelimiter_ != kNone) delimiters_[std::size_t(lastDelimiter_)].next = index;
    lastDelimiter_ = index;
}

void Paragraph::closeBracket(qsizetype& i) {
    if (brackets_.empty()) {
        text(i++);
        return;
    }
    const Bracket opener = brackets_.back();
    // A backtick run still open before this "]" may close past it and take
    // it into code: neither what this "[" becomes nor whether a link here
    // turns the "[" before it into text is settled yet.
    if (firstPending_ < i) pending(brackets_.front().position);
    QString href;
    qsizetype end = 0;
    bool undecided = false;
    if (!matchInlineLink(s_, i + 1, href, end, undecided)) {
        brackets_.pop_back();
        if (undecided) pending(opener.position);
        text(i++);
        return;
    }
    flush(i);
    links_.push_back(href);
    Node& start = nodes_[std::size_t(opener.node)];
    start.kind = Node::Kind::linkStart;
    start.begin = qsizetype(links_.size()) - 1;
    start.end = 0;
    // Emphasis inside the link's text pairs there or not at all.
    processEmphasis(opener.delimiterBelow, false);
    addNode(Node::Kind::linkEnd, 0, 0);
    // The address and title are not shown, but their line breaks are: lines are the source's.
    for (qsizetype at = i + 1; at < end; ++at) {
        if (s_[at] == u'\n') addNode(Node::Kind::text, at, at + 1);
    }
    spans_.emplace_back(opener.position, end);
    // No link inside a link: every "[" before this one stays text.
    brackets_.clear();
    i = end;
}

void Paragraph::unlink(qsizetype d) {
    Delimiter& x = delimiters_[std::size_t(d)];
    if (x.prev != kNone) delimiters_[std::size_t(x.prev)].next = x.next;
    if (x.next != kNone) {
        delimiters_[std::size_t(x.next)].prev = x.prev;
    } else {
        lastDelimiter_ = x.prev;
    }
}

int Paragraph::bottomSlot(const Delimiter& d) {
    const int marker = d.marker == u'*' ? 0 : d.marker == u'_' ? 1 : 2;
    return marker * 6 + (d.canOpen ? 3 : 0) + d.length % 3;
}

void Paragraph::processEmphasis(qsizetype bottom, bool last) {
    // Below each slot's bottom no opener fits a closer of that slot.
    std::array<qsizetype, 18> bottoms;
    bottoms.fill(bottom);
    qsizetype closer = kNone;
    for (qsizetype d = lastDelimiter_; d != kNone && d != bottom; d = delimiters_[std::size_t(d)].prev) closer = d;
    while (closer != kNone) {
        Delimiter& c = delimiters_[std::size_t(closer)];
        if (!c.canClose) {
            closer = c.next;
            continue;
        }
        const int slot = bottomSlot(c);
        qsizetype opener = c.prev;
        bool found = false;
        while (opener != kNone && opener != bottom && opener != bottoms[std::size_t(slot)]) {
            const Delimiter& o = delimiters_[std::size_t(opener)];
            // The rule of three, for runs that could both open and close.
            if (o.canOpen && o.marker == c.marker &&
                (c.marker == u'~' || !(c.canOpen || o.canClose) || c.length % 3 == 0 || (o.length + c.length) % 3 != 0)) {
                found = true;
                break;
            }
            opener = o.prev;
        }
        if (!found) {
            bottoms[std::size_t(slot)] = c.prev;
            const qsizetype next = c.next;
            if (!c.canOpen) unlink(closer);
            closer = next;
            continue;
        }
        Delimiter& o = delimiters_[std::size_t(opener)];
        const int use = c.marker == u'~' ? 2 : (c.count >= 2 && o.count >= 2 ? 2 : 1);
        o.count -= use;
        c.count -= use;
        nodes_[std::size_t(o.node)].end -= use;
        nodes_[std::size_t(c.node)].begin += use;
        const int mark = c.marker == u'~' ? 2 : use == 2 ? 0 : 1;
        ++nodes_[std::size_t(o.node + 1)].delta[std::size_t(mark)];
        --nodes_[std::size_t(c.node)].delta[std::size_t(mark)];
        spans_.emplace_back(o.position, c.position);
        for (qsizetype between = o.next; between != closer;) {
            const qsizetype next = delimiters_[std::size_t(between)].next;
            unlink(between);
            between = next;
        }
        if (o.count == 0) unlink(opener);
        if (c.count == 0) {
            const qsizetype next = c.next;
            unlink(closer);
            closer = next;
        }
    }
    // What is left is text; an opener left over may pair with a later closer.
    for (qsizetype d = lastDelimiter_; d != kNone && d != bottom;) {
        const Delimiter& x = delimiters_[std::size_t(d)];
        if (last && x.canOpen && x.count > 0) pending(x.position);
        const qsizetype prev = x.prev;
        unlink(d);
        d = prev;
    }
}

std::vector<Paragraph::Piece> Paragraph::pieces() const {
    std::vector<Piece> out;
    out.reserve(nodes_.size());
    std::array<int, 3> depth{};
    std::vector<int> open; // links, innermost last (an autolink may sit in a link's text)
    for (const Node& node : nodes_) {
        for (std::size_t m = 0; m < 3; ++m) depth[m] += node.delta[m];
        unsigned char marks = (depth[0] > 0 ? MarkdownRun::bold : 0) | (depth[1] > 0 ? MarkdownRun::italic : 0) |
                              (depth[2] > 0 ? MarkdownRun::strike : 0);
        switch (node.kind) {
        case Node::Kind::linkStart: open.push_back(int(node.begin)); continue;
        case Node::Kind::linkEnd:
            if (!open.empty()) open.pop_back();
            continue;
        case Node::Kind::code: marks |= MarkdownRun::code; break;
        default: break;
        }
        if (node.end <= node.begin) continue;
        const QStringView from = node.kind == Node::Kind::decoded ? QStringView(decoded_) : s_;
        out.push_back({from.mid(node.begin, node.end - node.begin), marks, open.empty() ? -1 : open.back()});
    }
    return out;
}

bool isBlank(QStringView line) {
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

// A document starts a block at these: each line must stay one block.
bool breaksBlock(QChar c) {
    return c == u'\r' || c == QChar::ParagraphSeparator || c.unicode() == 0xFDD0 || c.unicode() == 0xFDD1;
}

void appendText(QString& to, QStringView text) {
    const qsizetype from = to.size();
    to += text;
    for (qsizetype i = from; i < to.size(); ++i) {
        if (breaksBlock(to[i])) to[i] = u' ';
    }
}

void appendPiece(MarkdownLine& line, QStringView text, unsigned char marks, const QString* href) {
    if (text.isEmpty()) return;
    MarkdownRun* last = line.runs.empty() ? nullptr : &line.runs.back();
    if (last && last->marks == marks && last->link == (href != nullptr) && (!href || last->href == *href)) {
        last->length += int(text.size());
    } else {
        MarkdownRun run;
        run.length = int(text.size());
        run.marks = marks;
        run.link = href != nullptr;
        if (href) run.href = *href;
        line.runs.push_back(std::move(run));
    }
    appendText(line.text, text);
}

// Lines [first, last] form one paragraph; true when nothing in it waits for
// text that may follow.
bool renderParagraph(QStringView source, const std::vector<qsizetype>& starts, std::size_t first, std::size_t last,
                     std::vector<MarkdownLine>& lines) {
    const qsizetype begin = starts[first];
    const qsizetype end = starts[last + 1] - 1; // without its last line break
    Paragraph paragraph(source.mid(begin, end - begin));
    paragraph.parse();
    // Which line a paragraph offset falls on.
    auto lineOf = [&](qsizetype at) {
        return std::size_t(std::upper_bound(starts.begin() + qsizetype(first), starts.begin() + qsizetype(last) + 1, begin + at) -
                           starts.begin()) - 1;
    };
    // A line starts afresh when nothing paired crosses the break before it and
    // nothing before it waits for what follows.
    std::vector<int> crossing(last - first + 2, 0);
    for (const auto& [from, to] : paragraph.spans()) {
        const std::size_t a = lineOf(from), b = lineOf(to);
        if (a == b) continue;
        ++crossing[a + 1 - first];
        --crossing[b + 1 - first];
    }
    int crossed = 0;
    for (std::size_t l = first; l <= last; ++l) {
        crossed += crossing[l - first];
        lines[l].freshStart = l == first || (crossed == 0 && starts[l] - begin <= paragraph.firstPending());
    }
    std::size_t line = first;
    for (const auto& piece : paragraph.pieces()) {
        const QString* href = piece.link >= 0 ? &paragraph.links()[std::size_t(piece.link)] : nullptr;
        QStringView rest = piece.text;
        for (qsizetype br; (br = rest.indexOf(u'\n')) >= 0;) {
            appendPiece(lines[line], rest.left(br), piece.marks, href);
            ++line;
            rest = rest.mid(br + 1);
        }
        appendPiece(lines[line], rest, piece.marks, href);
    }
    return paragraph.firstPending() == std::numeric_limits<qsizetype>::max();
}

} // namespace
} // namespace inline_markdown

std::vector<MarkdownLine> parseInlineMarkdown(QStringView markdown) {
    using namespace inline_markdown;
    // Where each line starts, and one past the end as the start of none.
    std::vector<qsizetype> starts{0};
    for (qsizetype at = 0; (at = markdown.indexOf(u'\n', at)) >= 0; ++at) starts.push_back(at + 1);
    starts.push_back(markdown.size() + 1);
    const std::size_t count = starts.size() - 1;
    std::vector<MarkdownLine> lines(count);
    auto lineText = [&](std::size_t l) { return markdown.mid(starts[l], starts[l + 1] - 1 - starts[l]); };
    auto plain = [&](std::size_t l) {
        MarkdownLine& line = lines[l];
        appendText(line.text, lineText(l));
        if (!line.text.isEmpty()) line.runs.push_back({int(line.text.size())});
    };
    // A blank or plain line ends the paragraph before it; it starts afresh
    // unless that paragraph still waits for text that the line could become.
    bool settled = true;
    for (std::size_t l = 0; l < count;) {
        const QStringView text = lineText(l);
        if (isBlank(text) || text.size() > maxMarkdownLine) {
            plain(l);
            lines[l++].freshStart = settled;
            settled = true;
            continue;
        }
        std::size_t last = l;
        while (last + 1 < count && !isBlank(lineText(last + 1)) && lineText(last + 1).size() <= maxMarkdownLine) ++last;
        settled = renderParagraph(markdown, starts, l, last, lines);
        l = last + 1;
    }
    return lines;
}

void allowBreaksInLongStretches(MarkdownLine& line) {
    if (line.text.size() <= maxUnbrokenStretch) return;
    // Where a mark goes: every grapheme boundary of a long stretch past its first part.
    std::vector<qsizetype> marks;
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line.text);
    std::optional<QTextBoundaryFinder> graphemes;
    qsizetype start = 0;
    for (qsizetype next = breaks.toNextBoundary(); next >= 0; next = breaks.toNextBoundary()) {
        if (next - start > maxUnbrokenStretch) {
            if (!graphemes) graphemes.emplace(QTextBoundaryFinder::Grapheme, line.text);
            graphemes->setPosition(start + maxUnbrokenStretch);
            qsizetype at = graphemes->isAtBoundary() ? graphemes->position() : graphemes->toNextBoundary();
            for (; at >= 0 && at < next; at = graphemes->toNextBoundary()) marks.push_back(at);
        }
        start = next;
    }
    if (marks.empty()) return;
    QString text;
    text.reserve(line.text.size() + qsizetype(marks.size()));
    qsizetype from = 0;
    for (const qsizetype at : marks) {
        text += QStringView(line.text).mid(from, at - from);
        text += QChar(insertedBreak);
        from = at;
    }
    text += QStringView(line.text).mid(from);
    // A mark at a run's end belongs to that run, after its last character.
    std::size_t mark = 0;
    qsizetype runStart = 0;
    for (MarkdownRun& run : line.runs) {
        const qsizetype runEnd = runStart + run.length;
        int added = 0;
        for (; mark < marks.size() && marks[mark] <= runEnd; ++mark) ++added;
        run.length += added;
        runStart = runEnd;
    }
    line.text = std::move(text);
}

QString withoutInsertedBreaks(QString text) {
    text.remove(QChar(insertedBreak));
    return text;
}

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

QTextCharFormat runFormat(const MarkdownRun& run, const InlineMarkdownStyle& style) {
    QTextCharFormat format = baseFormat(style);
    if (run.marks & MarkdownRun::bold) format.setFontWeight(QFont::Bold);
    if (run.marks & MarkdownRun::italic) format.setFontItalic(true);
    if (run.marks & MarkdownRun::strike) format.setFontStrikeOut(true);
    if (run.marks & MarkdownRun::code) {
        format.setFontFamilies({QStringLiteral("monospace")});
        format.setFontStyleHint(QFont::Monospace);
        format.setFontFixedPitch(true);
    }
    if (run.link) {
        format.setAnchor(true);
        format.setAnchorHref(run.href);
        if (style.linkColor.isValid()) format.setForeground(style.linkColor);
        format.setFontUnderline(false);
    }
    return format;
}

void insertMarkdownLine(QTextCursor& cursor, const MarkdownLine& line, const InlineMarkdownStyle& style, int from) {
    int at = 0;
    for (const MarkdownRun& run : line.runs) {
        const int end = at + run.length;
        if (end > from) {
            const int begin = std::max(at, from);
            cursor.insertText(line.text.mid(begin, end - begin), runFormat(run, style));
        }
        at = end;
    }
}

void appendInlineMarkdown(QTextCursor& cursor, const QString& markdown, const InlineMarkdownStyle& style, bool breakLongStretches) {
    std::vector<MarkdownLine> lines = parseInlineMarkdown(markdown);
    if (breakLongStretches) {
        for (MarkdownLine& line : lines) allowBreaksInLongStretches(line);
    }
    const QTextBlockFormat block = blockFormat(style);
    const QTextCharFormat base = baseFormat(style);
    // One edit: the document is laid out once, not after every run.
    cursor.beginEditBlock();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (l > 0) cursor.insertBlock(block, base);
        insertMarkdownLine(cursor, lines[l], style);
    }
    cursor.endEditBlock();
}

void renderInlineMarkdown(QTextDocument& document, const QString& markdown, const InlineMarkdownStyle& style, bool breakLongStretches) {
    document.clear();
    QTextCursor cursor(&document);
    cursor.setBlockFormat(blockFormat(style));
    cursor.setBlockCharFormat(baseFormat(style));
    appendInlineMarkdown(cursor, markdown, style, breakLongStretches);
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
