#include "VelmoraKit/domain/AttributedText.h"

#include <algorithm>

namespace velmora {

void AttributedText::append(const QString& text, const std::string& fontName, double fontSize) {
    if (text.isEmpty()) return;
    runs.push_back(TextRun{.start = string.size(), .length = text.size(), .fontName = fontName, .fontSize = fontSize});
    string += text;
}

void AttributedText::setForegroundColor(TextColor color) {
    for (auto& run : runs) run.foregroundColor = color;
}

void AttributedText::removeLast(qsizetype count) {
    count = std::min(count, string.size());
    const qsizetype end = string.size() - count;
    string.truncate(end);
    while (!runs.empty() && runs.back().start >= end) runs.pop_back();
    if (!runs.empty()) runs.back().length = std::min(runs.back().length, end - runs.back().start);
}

} // namespace velmora
