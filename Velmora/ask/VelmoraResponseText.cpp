#include "Velmora/ask/VelmoraResponseText.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include "Platform/Workspace.h"
#include "Velmora/ui/controls/InlineMarkdown.h"
#include "Velmora/ui/helpers/Style.h"
#include "VelmoraKit/core/Log.h"
#include "VelmoraKit/system/Notifications.h"

namespace velmora::app {
namespace velmora_response_text {
namespace {

constexpr QStringView kCitation = u"citation:";

// Characters laid out together; of their lines all but the last are kept.
constexpr int kChunk = 1024;
// A line longer than maxMarkdownLine shows in parts of about this many characters.
constexpr int kPart = 8192;
// The characters around a part's end that choose where it is cut.
constexpr int kCutContext = 16;
// An estimated line fills this much of the width: a wrapped line leaves room at its end.
constexpr double kFill = 0.94;
// What a change lays out at once while the whole text is laid out.
constexpr auto kRedoBudget = std::chrono::milliseconds(2);
// New text taken at once: parsing it takes a few milliseconds.
constexpr qsizetype kSlice = 24 * 1024;

// How much of two lines looks the same from their start.
int sharedLength(const MarkdownLine& a, const MarkdownLine& b) {
    int at = 0;
    for (std::size_t r = 0; r < a.runs.size() && r < b.runs.size(); ++r) {
        const MarkdownRun& x = a.runs[r];
        const MarkdownRun& y = b.runs[r];
        if (x.marks != y.marks || x.link != y.link || x.href != y.href) break;
        const int n = std::min(x.length, y.length);
        int same = 0;
        while (same < n && a.text[at + same] == b.text[at + same]) ++same;
        at += same;
        if (same < x.length || same < y.length) break;
    }
    return at;
}

// A paragraph as a document lays it out: the document's default options,
// the direction of the line's first strong character, its leading edge aligned.
QTextOption lineOption(Qt::LayoutDirection direction) {
    static const QTextOption base = QTextDocument().defaultTextOption();
    QTextOption option = base;
    option.setTextDirection(direction);
    option.setAlignment((direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute);
    return option;
}

// A font's measures: the height of its lines as laid out (an empty line's
// too), and the advances of its first characters, measured as they are met,
// for estimates.
struct Advances {
    QFont font;
    QFontMetricsF metrics;
    double line;
    double average;
    std::array<float, 0x250> widths;
};

double lineHeightOf(const QFont& font) {
    QTextLayout empty(QString(), font);
    empty.setTextOption(lineOption(Qt::LeftToRight));
    empty.beginLayout();
    QTextLine line = empty.createLine();
    line.setLeadingIncluded(true);
    line.setLineWidth(1000);
    empty.endLayout();
    return line.height();
}

Advances& advancesOf(const QFont& font) {
    static std::vector<std::unique_ptr<Advances>> fonts; // main thread: views only
    for (auto& a : fonts) {
        if (a->font == font) return *a;
    }
    if (fonts.size() >= 4) fonts.erase(fonts.begin());
    QFontMetricsF metrics(font);
    auto made = std::make_unique<Advances>(Advances{font, metrics, lineHeightOf(font), metrics.averageCharWidth(), {}});
    made->widths.fill(std::numeric_limits<float>::quiet_NaN());
    fonts.push_back(std::move(made));
    return *fonts.back();
}

// The runs of `line` between `from` and `to`, in the formats they are drawn with.
QList<QTextLayout::FormatRange> formatsOf(const MarkdownLine& line, int from, int to, const InlineMarkdownStyle& look) {
    QList<QTextLayout::FormatRange> ranges;
    int at = 0;
    for (const MarkdownRun& run : line.runs) {
        const int end = at + run.length;
        if (end > from && at < to) {
            const int first = std::max(at, from);
            ranges.append({first - from, std::min(end, to) - first, runFormat(run, look)});
        }
        if (end >= to) break;
        at = end;
    }
    return ranges;
}

} // namespace
} // namespace velmora_response_text

using namespace velmora_response_text;

struct VelmoraResponseText::Chunk {
    std::unique_ptr<QTextLayout> layout;
    int start = 0;        // in the line's text
    int end = 0;          // where its kept lines end
    int lines = 0;        // the lines kept
    double top = 0;       // in the part
    double height = 0;    // of the kept lines
    double natural = 0;   // the estimated width of [start, end)
};

struct VelmoraResponseText::Part {
    std::size_t line = 0;
    int from = 0;         // [from, to) of the line's text
    int to = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    double natural = 0;   // its characters' widths, estimated
    double laidNatural = 0;
    std::vector<Chunk> chunks;
    int laidTo = 0;       // where the kept lines end
    bool done = false;
    // Drawn after each layout (a streamed part): the layouts keep their glyphs.
    bool cached = false;
    double height = 0;
    double laidHeight() const { return chunks.empty() ? 0 : chunks.back().top + chunks.back().height; }
};

VelmoraResponseText::VelmoraResponseText(const QString& text, double width, const QFont& font, const QColor& foregroundColor)
    : width_(width), font_(font), foregroundColor_(foregroundColor) {
    lineHeight_ = advancesOf(font_).line;
    lines_.resize(1);
    lines_[0].freshStart = true;
    starts_ = {0};
    positions_ = {0, 1};
    parts_.resize(1);
    parts_[0].done = true;
    parts_[0].height = lineHeight_;
    firstParts_ = {0, 1};
    setText(text);
    streaming_ = true;
}

VelmoraResponseText::~VelmoraResponseText() = default;

InlineMarkdownStyle VelmoraResponseText::style() const { return {font_, foregroundColor_, style::color("links"), 0}; }

void VelmoraResponseText::setText(const QString& text) {
    const auto [changedOld, changedNew] = std::mismatch(text_.cbegin(), text_.cend(), text.cbegin(), text.cend());
    const qsizetype same = changedOld - text_.cbegin();
    if (same == text_.size() && same == text.size()) {
        redone_ = parsed_ = redoneCharacters_ = 0;
        changedFrom_ = textHeight();
        return;
    }
    text_ = text;
    show(std::min(same, shown_));
}

void VelmoraResponseText::catchUp() {
    if (shown_ < text_.size()) show(shown_);
}

void VelmoraResponseText::show(qsizetype same) {
    // Much new text is taken a slice at a time, each ending a line where one ends near.
    qsizetype end = text_.size();
    if (end - same > kSlice) {
        const qsizetype lineEnd = text_.indexOf(u'\n', same + kSlice);
        end = lineEnd >= 0 && lineEnd - same <= 2 * kSlice ? lineEnd + 1 : same + kSlice;
        if (end < text_.size() && text_.at(end).isLowSurrogate()) ++end;
    }
    const QStringView taken = QStringView(text_).left(end);
    shown_ = end;
    const QStringView rest = QStringView(text_).mid(end);
    pendingBreaks_ = rest.count(u'\n');
    estimatePending();
    // The line of the first change, and the last fresh start at or before it.
    std::size_t line = std::size_t(std::upper_bound(starts_.begin(), starts_.end(), same) - starts_.begin()) - 1;
    while (line > 0 && !lines_[line].freshStart) --line;
    std::vector<MarkdownLine> fresh = parseInlineMarkdown(taken.mid(starts_[line]));
    parsed_ = static_cast<int>(fresh.size());
    starts_.resize(line + 1);
    for (qsizetype at = starts_[line]; (at = taken.indexOf(u'\n', at)) >= 0; ++at) starts_.push_back(at + 1);
    // Lines that look as they did stay as they are.
    std::size_t differs = line;
    while (differs < lines_.size() && differs - line < fresh.size() && lines_[differs].sameLook(fresh[differs - line])) ++differs;
    // Within the first line that differs, only what follows the part both share is laid out again.
    const int column = differs < lines_.size() && differs - line < fresh.size() ? sharedLength(lines_[differs], fresh[differs - line]) : 0;
    const std::size_t shown = lines_.size();
    // Watched as it streams: everything is laid out, and was drawn at this width.
    const bool watched = streaming_ && undone_ == 0 && laidOutCharacters_ > 0;
    lines_.resize(line + fresh.size());
    for (std::size_t l = line; l < lines_.size(); ++l) {
        if (l < differs) {
            lines_[l].freshStart = fresh[l - line].freshStart;
        } else {
            lines_[l] = std::move(fresh[l - line]);
        }
    }
    rebuildFrom(differs, column, shown, watched);
    redone_ = static_cast<int>(lines_.size() - std::min(differs, lines_.size()));
    // From the first line that lost its layout on, the text looks different.
    if (differs < lines_.size()) {
        ensureTops();
        std::size_t part = firstParts_[differs];
        while (part + 1 < firstParts_[differs + 1] && parts_[part].to <= column) ++part;
        changedFrom_ = tops_[part] + parts_[part].laidHeight();
    } else {
        changedFrom_ = textHeight();
    }
    redoneCharacters_ = 0;
    if (!watched) return;
    // The stream's new words are drawn next: laid out now, the row keeps its height.
    const qint64 before = laidOutCharacters_;
    const auto deadline = Clock::now() + kRedoBudget;
    for (std::size_t p = firstParts_[std::min(differs, lines_.size() - 1)]; p < parts_.size(); ++p) {
        while (!parts_[p].done) {
            if (laidOutCharacters_ > before && Clock::now() >= deadline) {
                redoneCharacters_ = static_cast<int>(laidOutCharacters_ - before);
                return;
            }
            layOutChunk(p);
        }
    }
    redoneCharacters_ = static_cast<int>(laidOutCharacters_ - before);
}

std::vector<std::pair<int, int>> VelmoraResponseText::cuts(std::size_t line, int from) const {
    const QString& text = lines_[line].text;
    const int size = static_cast<int>(text.size());
    if (size <= maxMarkdownLine) return {{0, size}};
    std::vector<std::pair<int, int>> out;
    int at = from;
    // A cut is chosen from the text around it alone, so a growing line keeps its cuts.
    while (size - at > kPart + kCutContext) {
        const int target = at + kPart;
        const int windowStart = target - kPart / 2 - kCutContext;
        const QString window = text.mid(windowStart, kPart / 2 + 2 * kCutContext);
        auto before = [&](QTextBoundaryFinder::BoundaryType type) {
            QTextBoundaryFinder finder(type, window);
            finder.setPosition(target - windowStart);
            const qsizetype found = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
            return found > kCutContext ? windowStart + static_cast<int>(found) : -1;
        };
        int cut = before(QTextBoundaryFinder::Line);
        if (cut < 0) cut = before(QTextBoundaryFinder::Grapheme);
        if (cut < 0) cut = text[target].isLowSurrogate() ? target - 1 : target;
        out.emplace_back(at, cut);
        at = cut;
    }
    out.emplace_back(at, size);
    return out;
}

void VelmoraResponseText::rebuildFrom(std::size_t line, int column, std::size_t shown, bool watched) {
    const std::size_t keep = firstParts_[std::min(line, shown)];
    std::vector<Part> old;
    if (line < shown) {
        for (std::size_t p = keep; p < firstParts_[line + 1]; ++p) old.push_back(std::move(parts_[p]));
    }
    for (std::size_t p = keep; p < parts_.size(); ++p) {
        if (!parts_[p].done) --undone_;
    }
    parts_.erase(parts_.begin() + static_cast<std::ptrdiff_t>(keep), parts_.end());
    firstParts_.resize(line + 1);
    positions_.resize(line + 1);
    auto add = [&](std::size_t l, int from, int to, Qt::LayoutDirection direction) {
        Part part;
        part.line = l;
        part.from = part.laidTo = from;
        part.to = to;
        part.direction = direction;
        part.natural = advance(QStringView(lines_[l].text).mid(from, to - from));
        part.cached = watched;
        part.done = from == to;
        part.height = part.done ? lineHeight_ : estimate(part);
        parts_.push_back(std::move(part));
    };
    for (std::size_t l = line; l < lines_.size(); ++l) {
        const QString& text = lines_[l].text;
        firstParts_.resize(l + 1);
        firstParts_[l] = parts_.size();
        positions_.push_back(positions_[l] + static_cast<int>(text.size()) + 1);
        const Qt::LayoutDirection direction = text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        int from = 0;
        std::size_t at = 0;
        const bool keepsLayout = l == line && !old.empty() && old.front().direction == direction;
        if (keepsLayout) {
            // Parts whose cut was chosen before the change stay whole.
            while (text.size() > maxMarkdownLine && at + 1 < old.size() && old[at].from + kPart + kCutContext < column) {
                from = old[at].to;
                parts_.push_back(std::move(old[at++]));
            }
        }
        const auto pieces = cuts(l, from);
        for (std::size_t c = 0; c < pieces.size(); ++c) {
            const auto [start, end] = pieces[c];
            if (keepsLayout && c == 0 && at < old.size() && old[at].from == start && start < end) {
                // The part the change is in keeps its lines before the one the change is on.
                Part part = std::move(old[at]);
                part.to = end;
                restart(part, std::min(column, end));
                part.natural = advance(QStringView(text).mid(start, end - start));
                part.cached = part.cached || watched;
                part.height = estimate(part);
                parts_.push_back(std::move(part));
                continue;
            }
            add(l, start, end, direction);
        }
    }
    firstParts_.resize(lines_.size() + 1);
    firstParts_[lines_.size()] = parts_.size();
    for (std::size_t p = keep; p < parts_.size(); ++p) {
        if (!parts_[p].done) ++undone_;
    }
    topsFrom_ = std::min(topsFrom_, keep + 1);
}

void VelmoraResponseText::restart(Part& part, int column) const {
    // The first kept line that ends past the change: the line before it may
    // end elsewhere now (the change may fit on it, or move its last word).
    int index = 0;
    bool found = false;
    for (const Chunk& chunk : part.chunks) {
        for (int i = 0; i < chunk.lines && !found; ++i) {
            const QTextLine l = chunk.layout->lineAt(i);
            if (chunk.start + l.textStart() + l.textLength() > column) {
                found = true;
            } else {
                ++index;
            }
        }
        if (found) break;
    }
    int remaining = std::max(0, index - 1);
    std::size_t c = 0;
    for (; c < part.chunks.size(); ++c) {
        Chunk& chunk = part.chunks[c];
        if (remaining >= chunk.lines) {
            remaining -= chunk.lines;
            continue;
        }
        if (remaining > 0) {
            const QTextLine next = chunk.layout->lineAt(remaining);
            chunk.lines = remaining;
            chunk.end = chunk.start + next.textStart();
            chunk.height = next.y();
            chunk.natural = advance(QStringView(lines_[part.line].text).mid(chunk.start, chunk.end - chunk.start));
            ++c;
        }
        break;
    }
    part.chunks.erase(part.chunks.begin() + static_cast<std::ptrdiff_t>(c), part.chunks.end());
    part.laidTo = part.chunks.empty() ? part.from : part.chunks.back().end;
    part.laidNatural = 0;
    for (const Chunk& chunk : part.chunks) part.laidNatural += chunk.natural;
    part.done = false;
}

int VelmoraResponseText::layOutChunk(std::size_t index) const {
    Part& part = parts_[index];
    const MarkdownLine& line = lines_[part.line];
    const int start = part.laidTo;
    int laid = 0;
    for (int size = kChunk;; size *= 2) {
        int end = std::min(part.to, start + size);
        // Not between the halves of a character.
        if (end < part.to && line.text[end].isLowSurrogate()) ++end;
        auto layout = std::make_unique<QTextLayout>(line.text.mid(start, end - start), font_);
        layout->setTextOption(lineOption(part.direction));
        layout->setFormats(formatsOf(line, start, end, style()));
        layout->setCacheEnabled(part.cached);
        layout->beginLayout();
        double y = 0;
        for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine()) {
            l.setLeadingIncluded(true);
            l.setLineWidth(width_);
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        layout->endLayout();
        laid += end - start;
        laidOutCharacters_ += end - start;
        const bool last = end >= part.to;
        const int count = layout->lineCount();
        // One line so far: the text after the chunk is needed to end it.
        if (!last && count < 2) continue;
        Chunk chunk;
        chunk.start = start;
        chunk.lines = last ? count : count - 1;
        chunk.end = last ? end : start + layout->lineAt(chunk.lines).textStart();
        chunk.height = last ? y : layout->lineAt(chunk.lines).y();
        chunk.top = part.laidHeight();
        chunk.natural = advance(QStringView(line.text).mid(start, chunk.end - start));
        chunk.layout = std::move(layout);
        part.laidNatural += chunk.natural;
        part.laidTo = chunk.end;
        part.chunks.push_back(std::move(chunk));
        if (last) {
            part.done = true;
            --undone_;
        }
        setHeight(index, estimate(part));
        return laid;
    }
}

double VelmoraResponseText::estimate(const Part& part) const {
    if (part.from == part.to) return lineHeight_;
    double height = part.laidHeight();
    if (!part.done) {
        const double rest = std::max(0.0, part.natural - part.laidNatural);
        height += lineHeight_ * std::max(1.0, std::ceil(rest / std::max(1.0, width_ * kFill)));
    }
    return height;
}

double VelmoraResponseText::advance(QStringView text) const {
    Advances& a = advancesOf(font_);
    double sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < a.widths.size()) {
            float& w = a.widths[u];
            if (std::isnan(w)) w = static_cast<float>(a.metrics.horizontalAdvance(c));
            sum += w;
        } else if (u != 0x200B && !c.isLowSurrogate()) { // a zero width space shows nothing
            sum += a.average;
        }
    }
    return sum;
}

void VelmoraResponseText::estimatePending() {
    // What is still to come counts a line for each line break, and its
    // characters' widths spread over the width.
    const qsizetype rest = text_.size() - shown_;
    pendingHeight_ = rest == 0 ? 0 : lineHeight_ * (double(pendingBreaks_) + std::ceil(double(rest) * advancesOf(font_).average / std::max(1.0, width_ * kFill)));
}

void VelmoraResponseText::setHeight(std::size_t part, double height) const {
    if (parts_[part].height == height) return;
    parts_[part].height = height;
    topsFrom_ = std::min(topsFrom_, part + 1);
}

void VelmoraResponseText::ensureTops() const {
    if (tops_.size() != parts_.size() + 1) {
        tops_.resize(parts_.size() + 1);
        topsFrom_ = std::min(topsFrom_, parts_.size());
    }
    tops_[0] = 0;
    for (std::size_t p = std::max<std::size_t>(topsFrom_, 1); p <= parts_.size(); ++p) tops_[p] = tops_[p - 1] + parts_[p - 1].height;
    topsFrom_ = parts_.size() + 1;
}

double VelmoraResponseText::textHeight() const {
    ensureTops();
    return tops_.back() + pendingHeight_;
}

std::size_t VelmoraResponseText::partAt(double y) const {
    ensureTops();
    const auto after = std::upper_bound(tops_.begin(), tops_.end() - 1, y);
    return after == tops_.begin() ? 0 : std::size_t(after - tops_.begin()) - 1;
}

void VelmoraResponseText::setWidth(double width) {
    if (width == width_) return;
    width_ = width;
    // Each part is laid out again when it is next looked at.
    undone_ = 0;
    for (Part& part : parts_) {
        part.chunks.clear();
        part.laidTo = part.from;
        part.laidNatural = 0;
        part.done = part.from == part.to;
        part.height = estimate(part);
        if (!part.done) ++undone_;
    }
    topsFrom_ = 0;
    estimatePending();
}

VelmoraResponseText::Pass VelmoraResponseText::layOut(double top, double bottom, const Budget& budget) const {
    Pass pass;
    ensureTops();
    // What stays in place: the first part in sight already laid out (an
    // empty line needs no layout: it tells nothing), else the end when it is in sight.
    enum class Kept { top, part, end } kept = Kept::top;
    std::size_t keptPart = 0;
    if (budget.keepInPlace) {
        const auto [sightTop, sightBottom] = budget.sight.value_or(std::pair(top, bottom));
        const std::size_t last = partAt(sightBottom);
        for (std::size_t p = partAt(sightTop); p <= last; ++p) {
            if (parts_[p].done && !parts_[p].chunks.empty()) {
                kept = Kept::part;
                keptPart = p;
                break;
            }
        }
        if (kept == Kept::top && sightBottom >= tops_.back()) kept = Kept::end;
    }
    auto keptAt = [&] { return kept == Kept::part ? tops_[keptPart] : kept == Kept::end ? tops_.back() : 0.0; };
    const double before = keptAt();
    bool began = false;
    for (;;) {
        ensureTops();
        pass.shift = keptAt() - before;
        std::size_t p = partAt(top + pass.shift);
        const std::size_t last = partAt(bottom + pass.shift);
        while (p <= last && parts_[p].done) ++p;
        if (p > last) break;
        if (began && budget.deadline && Clock::now() >= *budget.deadline) {
            pass.unfinished = true;
            break;
        }
        layOutChunk(p);
        began = true;
    }
    return pass;
}

void VelmoraResponseText::layOutShown() const {
    for (std::size_t p = 0; p < parts_.size(); ++p) {
        while (!parts_[p].done) layOutChunk(p);
    }
}

void VelmoraResponseText::layOutAll() {
    while (isBehind()) catchUp();
    layOutShown();
}

std::vector<QString> VelmoraResponseText::laidOutLines() {
    layOutAll();
    std::vector<QString> out;
    for (const Part& part : parts_) {
        if (part.chunks.empty()) out.emplace_back();
        for (const Chunk& chunk : part.chunks) {
            for (int i = 0; i < chunk.lines; ++i) {
                const QTextLine l = chunk.layout->lineAt(i);
                out.push_back(lines_[part.line].text.mid(chunk.start + l.textStart(), l.textLength()));
            }
        }
    }
    return out;
}

QString VelmoraResponseText::toPlainText() const {
    QString text;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        if (l > 0) text += u'\n';
        text += lines_[l].text;
    }
    return text;
}

int VelmoraResponseText::length() const { return positions_.back() - 1; }

std::pair<std::size_t, int> VelmoraResponseText::lineOf(int position) const {
    const auto after = std::upper_bound(positions_.begin(), positions_.end() - 1, position);
    const std::size_t line = after == positions_.begin() ? 0 : std::size_t(after - positions_.begin()) - 1;
    return {line, std::clamp(position - positions_[line], 0, static_cast<int>(lines_[line].text.size()))};
}

QString VelmoraResponseText::textBetween(int from, int to) const {
    const int start = std::clamp(std::min(from, to), 0, length());
    const int end = std::clamp(std::max(from, to), 0, length());
    const auto [firstLine, firstAt] = lineOf(start);
    const auto [lastLine, lastAt] = lineOf(end);
    QString text;
    for (std::size_t l = firstLine; l <= lastLine; ++l) {
        if (l > firstLine) text += u'\n';
        const int a = l == firstLine ? firstAt : 0;
        const int b = l == lastLine ? lastAt : static_cast<int>(lines_[l].text.size());
        if (b > a) text += QStringView(lines_[l].text).mid(a, b - a);
    }
    return text;
}

std::optional<VelmoraResponseText::Hit> VelmoraResponseText::hit(QPointF at) const {
    const double height = textHeight();
    if (parts_.empty() || height <= 0) return std::nullopt;
    const double y = std::clamp(at.y(), 0.0, std::nextafter(height, 0.0));
    Hit found{partAt(y)};
    // Laid out down to the point; the parts above keep their place.
    while (!parts_[found.part].done && tops_[found.part] + parts_[found.part].laidHeight() <= y) layOutChunk(found.part);
    ensureTops();
    const Part& part = parts_[found.part];
    const double inPart = y - tops_[found.part];
    for (int c = 0; c < int(part.chunks.size()); ++c) {
        const Chunk& chunk = part.chunks[std::size_t(c)];
        if (inPart >= chunk.top + chunk.height && c + 1 < int(part.chunks.size())) continue;
        found.chunk = c;
        found.top = tops_[found.part] + chunk.top;
        found.line = chunk.lines - 1;
        for (int i = 0; i < chunk.lines; ++i) {
            const QTextLine l = chunk.layout->lineAt(i);
            if (inPart - chunk.top < l.y() + l.height()) {
                found.line = i;
                break;
            }
        }
        break;
    }
    return found;
}

int VelmoraResponseText::positionAt(QPointF at) const {
    const auto found = hit(at);
    if (!found) return 0;
    const Part& part = parts_[found->part];
    const int base = positions_[part.line];
    if (found->chunk < 0) return base + part.from;
    const Chunk& chunk = part.chunks[std::size_t(found->chunk)];
    return base + chunk.start + chunk.layout->lineAt(found->line).xToCursor(at.x());
}

std::optional<QRectF> VelmoraResponseText::lineRectAt(QPointF at) const {
    const auto found = hit(at);
    if (!found || found->chunk < 0) return std::nullopt;
    const Chunk& chunk = parts_[found->part].chunks[std::size_t(found->chunk)];
    const QTextLine line = chunk.layout->lineAt(found->line);
    return QRectF(0, found->top + line.y(), width_, line.height());
}

QString VelmoraResponseText::linkAt(QPointF at) const {
    if (at.y() < 0 || at.y() >= textHeight()) return {};
    const auto found = hit(at);
    if (!found || found->chunk < 0) return {};
    const Part& part = parts_[found->part];
    const Chunk& chunk = part.chunks[std::size_t(found->chunk)];
    const QTextLine l = chunk.layout->lineAt(found->line);
    const double y = at.y() - found->top;
    if (y < l.y() || y >= l.y() + l.height() || at.x() < l.x() || at.x() > l.x() + l.naturalTextWidth()) return {};
    const int offset = chunk.start + l.xToCursor(at.x(), QTextLine::CursorOnCharacter);
    int runStart = 0;
    for (const MarkdownRun& run : lines_[part.line].runs) {
        if (offset < runStart + run.length) return run.link ? run.href : QString();
        runStart += run.length;
    }
    return {};
}

std::optional<QPointF> VelmoraResponseText::linkCenter(const QString& href) const {
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        int runStart = 0;
        for (const MarkdownRun& run : lines_[l].runs) {
            const int at = runStart + run.length / 2;
            runStart += run.length;
            if (!run.link || !run.href.contains(href)) continue;
            std::size_t p = firstParts_[l];
            while (p + 1 < firstParts_[l + 1] && parts_[p].to <= at) ++p;
            while (!parts_[p].done && parts_[p].laidTo <= at) layOutChunk(p);
            ensureTops();
            for (const Chunk& chunk : parts_[p].chunks) {
                if (at < chunk.start || at >= chunk.end) continue;
                const QTextLine line = chunk.layout->lineForTextPosition(at - chunk.start);
                if (!line.isValid()) break;
                return QPointF(line.cursorToX(at - chunk.start), tops_[p] + chunk.top + line.y() + line.height() / 2);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void VelmoraResponseText::drawPart(QPainter& painter, std::size_t index, double top, const QRectF& clip, int from, int to,
                                   const QColor& selection) const {
    const Part& part = parts_[index];
    const int base = positions_[part.line];
    for (const Chunk& chunk : part.chunks) {
        const double y = top + chunk.top;
        // The lines after the kept ones are laid out again in the next chunk: left out.
        const double first = std::max(clip.top(), y);
        const double last = std::min(clip.bottom(), y + chunk.height - 0.5);
        if (last < first) continue;
        QList<QTextLayout::FormatRange> selections;
        const int a = std::max(from, base + chunk.start);
        const int b = std::min(to, base + chunk.end);
        if (a < b) {
            QTextCharFormat selected;
            selected.setBackground(selection);
            selections.append({a - base - chunk.start, b - a, selected});
        }
        chunk.layout->draw(&painter, QPointF(0, y), selections, QRectF(clip.left(), first, clip.width(), last - first));
    }
}

VelmoraResponseText::Pass VelmoraResponseText::paint(QPainter& painter, int from, int to, const QColor& selection, const Budget& budget) const {
    const int start = std::min(from, to), end = std::max(from, to);
    Pass pass;
    QRectF clip;
    if (painter.hasClipping()) {
        clip = painter.clipBoundingRect();
        pass = layOut(clip.top(), clip.bottom(), budget);
    } else {
        layOutShown();
        clip = QRectF(-1e7, 0, 2e7, textHeight());
    }
    ensureTops();
    painter.save();
    painter.setPen(foregroundColor_);
    painter.translate(0, -pass.shift);
    const QRectF region = clip.translated(0, pass.shift);
    for (std::size_t p = partAt(region.top()); p < parts_.size() && tops_[p] <= region.bottom(); ++p) {
        drawPart(painter, p, tops_[p], region, start, end, selection);
    }
    painter.restore();
    return pass;
}

void answerLinkClicked(const QUrl& link, const CitationPress& onCitationPress) {
    const QString text = QUrl::fromPercentEncoding(link.toEncoded());
    if (text.contains(kCitation)) {
        const QString id = text.split(kCitation.toString()).last();
        if (id.isEmpty()) return;
        VelmoraNotifications::post(VelmoraNotifications::markdownSourceClicked);
        if (onCitationPress) onCitationPress(id);
        return;
    }
    const QUrl target(text, QUrl::StrictMode);
    if (!target.isValid() || target.isEmpty()) return;
    const QString scheme = target.scheme().toLower();
    // Answers echo what was captured: only web links leave the application.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        Log::error("refusedAnswerLink", [&] { return "refused a link of scheme \"" + scheme.toStdString() + "\" in an answer"; });
        return;
    }
    platform::Workspace::shared()->openURLWithDefaultApplication(target.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace velmora::app
