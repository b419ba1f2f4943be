#include "support/WordMatching.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

namespace velmora::test::words {

namespace {

// Words that say nothing about what is asked or written.
const QSet<QString>& commonWords() {
    static const QSet<QString> common{
        "about", "after", "again", "all", "also", "and", "any", "are", "ask", "asked", "been", "before", "being", "but", "can",
        "could", "did", "does", "doing", "done", "for", "from", "get", "got", "had", "has", "have", "her", "here", "him", "his",
        "how", "into", "its", "just", "know", "let", "lets", "like", "more", "most", "much", "not", "now", "off", "once", "only",
        "our", "out", "over", "please", "said", "say", "says", "she", "should", "show", "some", "tell", "than", "that", "the",
        "their", "them", "then", "there", "these", "they", "this", "those", "through", "too", "under", "very", "was", "way",
        "were", "what", "when", "where", "which", "while", "who", "whom", "why", "will", "with", "would", "yes", "you", "your",
        "velmora", "thing", "things", "anything", "something", "everything", "everyone", "today", "great", "thank", "thanks"};
    return common;
}

// Lower case without accents.
QString folded(const QString& word) {
    const QString decomposed = word.toLower().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing) out += c;
    }
    return out;
}

// Plural and tense endings off, for as long as a root of four letters stays.
QString stem(QString word) {
    static const char* const endings[] = {"'s", "ing", "ed", "es", "s", "e"};
    for (bool cut = true; cut;) {
        cut = false;
        for (const char* ending : endings) {
            const auto length = qsizetype(qstrlen(ending));
            if (word.endsWith(QLatin1String(ending)) && word.size() - length >= 4) {
                word.chop(length);
                cut = true;
                break;
            }
        }
    }
    return word;
}

QStringList rawWords(const QString& text) {
    static const QRegularExpression word(R"([\p{L}\p{N}]+(?:'[\p{L}]+)?)");
    QStringList out;
    for (auto it = word.globalMatch(text); it.hasNext();) out << it.next().captured();
    return out;
}

} // namespace

QStringList keywords(const QString& text) {
    QStringList out;
    for (const QString& raw : rawWords(text)) {
        const QString word = folded(raw);
        if (word.size() < 3 || commonWords().contains(word)) continue;
        const QString root = stem(word);
        if (!out.contains(root)) out << root;
    }
    return out;
}

QStringList topics(const QString& text, int count) {
    std::vector<std::pair<QString, int>> seen; // root, uses; in order of first use
    std::map<QString, QString> written;        // root -> the word as first written
    for (const QString& raw : rawWords(text)) {
        const QString word = folded(raw);
        if (word.size() < 3 || commonWords().contains(word)) continue;
        const QString root = stem(word);
        const auto found = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == root; });
        if (found != seen.end()) {
            ++found->second;
            continue;
        }
        seen.emplace_back(root, 1);
        written[root] = raw.toLower();
    }
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList out;
    for (const auto& [root, uses] : seen) {
        if (out.size() == count) break;
        out << written[root];
    }
    return out;
}

int matches(const QStringList& wanted, const QString& text) {
    if (wanted.isEmpty()) return 0;
    const QStringList held = keywords(text);
    return int(std::count_if(wanted.begin(), wanted.end(), [&](const QString& w) { return held.contains(w); }));
}

QStringList sentences(const QString& text) {
    static const QRegularExpression end(R"((?<=[.!?…])\s+|\n+)");
    QStringList out;
    for (const QString& part : text.split(end, Qt::SkipEmptyParts)) {
        const QString s = part.trimmed();
        if (!s.isEmpty()) out << s;
    }
    return out;
}

QString bestOf(const QStringList& lines, const QStringList& wanted) {
    QString best;
    int most = 0;
    for (const QString& s : lines) {
        const int n = matches(wanted, s);
        if (n > most) {
            most = n;
            best = s;
        }
    }
    return best;
}

QStringList keySentences(const QString& text, int count) {
    const QStringList all = sentences(text);
    std::map<QString, int> frequency;
    for (const QString& raw : rawWords(text)) {
        const QString word = folded(raw);
        if (word.size() >= 3 && !commonWords().contains(word)) ++frequency[stem(word)];
    }
    std::vector<std::pair<int, qsizetype>> scored; // score, position
    for (qsizetype i = 0; i < all.size(); ++i) {
        int score = 0;
        for (const QString& w : keywords(all[i])) score += frequency[w];
        scored.emplace_back(score, i);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (scored.size() > std::size_t(std::max(count, 0))) scored.resize(std::size_t(std::max(count, 0)));
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    QStringList out;
    for (const auto& [score, position] : scored) out << all[position];
    return out;
}

QString mended(const QString& text) {
    QString out = text.simplified();
    static const QRegularExpression twice(R"(\b(\w+)\s+\1\b)", QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blankBefore(R"(\s+([,.;:!?]))");
    static const QRegularExpression loneI(R"(\bi\b)");
    out.replace(twice, "\\1");
    out.replace(blankBefore, "\\1");
    out.replace(loneI, "I");
    // A capital after each stop, and at the start.
    bool capital = true;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (capital && c.isLetter()) {
            out[i] = c.toUpper();
            capital = false;
        } else if (c == '.' || c == '!' || c == '?') {
            capital = true;
        } else if (!c.isSpace()) {
            capital = false;
        }
    }
    if (!out.isEmpty() && !QString(".!?…").contains(out.back())) out += '.';
    return out;
}

QString opening(const QString& text, int count) {
    const QStringList parts = text.simplified().split(' ', Qt::SkipEmptyParts);
    if (parts.size() <= count) return parts.join(' ');
    QString start = parts.mid(0, count).join(' ');
    while (!start.isEmpty() && start.back().isPunct()) start.chop(1);
    return start + "…";
}

} // namespace velmora::test::words
