#pragma once
// Rich text the framework hands to views: the characters and runs of font and
// colour over them. Positions and lengths count UTF-16 units, as QString and
// the views' text documents do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

namespace velmora {

struct TextColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const TextColor&) const = default;
};

struct TextRun {
    qsizetype start = 0;
    qsizetype length = 0;
    std::string fontName;
    double fontSize = 0;
    std::optional<TextColor> foregroundColor;
    bool operator==(const TextRun&) const = default;
};

struct AttributedText {
    QString string;
    std::vector<TextRun> runs;

    // Appends `text` as one run in the named font.
    void append(const QString& text, const std::string& fontName, double fontSize);
    void setForegroundColor(TextColor color);
    // Drops the last `count` units, shortening or removing the runs over them.
    void removeLast(qsizetype count);
    bool isEmpty() const { return string.isEmpty(); }
};

} // namespace velmora
