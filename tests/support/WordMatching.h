#pragma once
// The local stack's stand-in for the backend's language work: plain word
// matching, the same answer for the same words every time.
//
//   const auto wanted = words::keywords("When is the Lyon venue booked?");   // lyon, venue, book
//   words::bestOf(transcriptLines, wanted);     // the line that holds most of them
//   words::keySentences(article, 3);            // three sentences carrying its commonest words
#include <QString>
#include <QStringList>

namespace velmora::test::words {

// The words of `text` that carry meaning, each once, in their order: folded
// to lower case without accents, without the commonest words and the
// shortest, and without plural and tense endings ("meetings", "meeting" and
// "meet" are one word).
QStringList keywords(const QString& text);
// The `count` meaningful words `text` uses most, as it writes them (in lower
// case), the first used first on a tie.
QStringList topics(const QString& text, int count);
// How many of `wanted` are among the keywords of `text`.
int matches(const QStringList& wanted, const QString& text);
// The sentences of `text`, trimmed; a line break ends one too.
QStringList sentences(const QString& text);
// The one of `lines` holding most of `wanted`, the first on a tie; "" when
// none holds any.
QString bestOf(const QStringList& lines, const QStringList& wanted);
// Up to `count` sentences of `text` that carry its commonest keywords, in
// the order the text has them.
QStringList keySentences(const QString& text, int count);
// `text` with the easy faults mended: runs of blanks, a word written twice,
// a blank before a comma or stop, a lone "i", a small letter starting a
// sentence, no stop at the end.
QString mended(const QString& text);
// The first `count` words of `text`, with "…" when there were more.
QString opening(const QString& text, int count);

} // namespace velmora::test::words
