#include "VelmoraKit/ui/AttributedText.h"

#include <vector>

#include <QTextBlock>
#include <QTextCursor>

namespace velmora {
namespace {

bool hasFontProperties(const QTextCharFormat& format) {
    const auto properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key() >= QTextFormat::FirstFontProperty && it.key() <= QTextFormat::LastFontProperty) return true;
    }
    return false;
}

struct Run {
    int start;
    int length;
    QTextCharFormat format;
};

} // namespace

void setFontFace(QTextDocument& text, const QFont& font, std::optional<QColor> color) {
    // Collect first: rewriting a run's format may merge it with its neighbours.
    std::vector<Run> runs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && hasFontProperties(fragment.charFormat())) {
                runs.push_back({fragment.position(), fragment.length(), fragment.charFormat()});
            }
        }
    }
    if (runs.empty()) return;

    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    for (const auto& run : runs) {
        const QFont runFont = run.format.font();
        QTextCharFormat format = run.format;
        for (int p = QTextFormat::FirstFontProperty; p <= QTextFormat::LastFontProperty; ++p) format.clearProperty(p);

        QFont face = runFont;
        // A font without a family keeps the run's own family.
        if (!font.family().isEmpty()) face.setFamilies({font.family()});
        if (font.pointSizeF() > 0) face.setPointSizeF(font.pointSizeF());
        face.setBold(runFont.bold());
        face.setItalic(runFont.italic());
        format.setFont(face, QTextCharFormat::FontPropertiesAll);
        if (color) format.setForeground(*color);

        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(format);
    }
    cursor.endEditBlock();
}

} // namespace velmora
