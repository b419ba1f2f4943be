#pragma once
// The one-line question field with inline references, and the row layout
// with which a sent question is drawn again.
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "Velmora/ask/VmTextFieldQuery.h"

class QWidget;

namespace velmora::app {

class VmReferenceTextField {
public:
    // One view of a laid-out row: a word, or a reference chip.
    struct RowItem {
        enum class Kind { word, chip };
        Kind kind = Kind::word;
        QString text;
        NSImage icon; // chips only
    };
    struct Row {
        std::vector<RowItem> items;
        double height = 0;
    };

    // True when the text holds a character that is neither whitespace nor a line break.
    static bool hasContent(std::string_view text) { return hasQueryContent(text); }

    // A greedy left-to-right fill of rows, measured in the 15-point
    // application font: words (text split at blanks) and chips (name width +
    // chipHeight / 2 + 32). A row closes when the next piece would reach
    // maxWidth; a chip makes its row at least chipHeight + 2 high. An empty
    // input gives one empty row of height 0.
    static std::vector<Row> rows(const std::vector<VmTextFieldQuery::OriginalInput>& input, double maxWidth, double chipHeight);
    // The view of one item: a chip of chipHeight, or the word in
    // "MatterSQTrial-Regular" 15, "dark-headings", one line.
    static QWidget* makeView(const RowItem& item, double chipHeight, QWidget* parent = nullptr);
};

} // namespace velmora::app
