#include "Velmora/ask/VmReferenceTextField.h"

#include <QLabel>

#include "Velmora/ask/ReferenceTextView.h"
#include "Velmora/ui/helpers/Fonts.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

std::vector<VmReferenceTextField::Row> VmReferenceTextField::rows(const std::vector<VmTextFieldQuery::OriginalInput>& input,
                                                                  double maxWidth, double chipHeight) {
    const QFont& font = NSFont::body();
    const double twoBlanks = stringWidth(QStringLiteral("  "), font);
    std::vector<Row> out;
    Row current;
    double x = 0;
    bool closedAny = false;
    auto close = [&] {
        out.push_back(std::move(current));
        current = Row{};
        closedAny = true;
    };
    for (const auto& piece : input) {
        if (const auto* chip = std::get_if<VmTextFieldQuery::ReferencePiece>(&piece)) {
            const QString name = QString::fromStdString(chip->name);
            const double width = stringWidth(name, font);
            x += 0.5 * chipHeight + width + 32;
            if (x >= maxWidth) {
                close();
                x = width;
            }
            if (current.height < chipHeight) current.height = chipHeight + 2;
            current.items.push_back({RowItem::Kind::chip, name, chip->icon});
            continue;
        }
        const auto& text = std::get<VmTextFieldQuery::TextPiece>(piece).text;
        for (const QString& word : QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts)) {
            const double width = stringWidth(word, font);
            x += twoBlanks + width;
            const double wordHeight = stringHeight(word, font) + 2;
            if (x >= maxWidth) {
                close();
                x = width;
            }
            current.height = std::max(current.height, wordHeight);
            current.items.push_back({RowItem::Kind::word, word, {}});
        }
    }
    if (!closedAny || !current.items.empty()) out.push_back(std::move(current));
    return out;
}

QWidget* VmReferenceTextField::makeView(const RowItem& item, double chipHeight, QWidget* parent) {
    if (item.kind == RowItem::Kind::chip) return new ReferenceTextView(item.icon.bitmap(), item.text, chipHeight, parent);
    auto* word = new QLabel(parent);
    word->setTextFormat(Qt::PlainText);
    word->setText(item.text);
    word->setFont(style::font("MatterSQTrial-Regular", 15));
    style::setTextColor(*word, "dark-headings");
    return word;
}

} // namespace velmora::app
