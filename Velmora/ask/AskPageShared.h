#pragma once
// What the Ask page's views share: their localized texts, plain-text
// labels, and the rounded panel drawn behind sheets, bars and the thread list.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace velmora::app::ask {

// The "Localizable" table's text for `key`, the key itself when it has none.
QString localized(const char* key);

// A label that shows `text` as it is (never as markup).
QLabel* plainLabel(const QString& text, const char* face, double size, const char* colorName, QWidget* parent);

// An image asset drawn as a template in a named colour, `size` points square.
QLabel* tintedIcon(const char* asset, int size, const char* colorName, QWidget* parent);

// A rounded rectangle filled and stroked 1 point wide, leaving `bottomInset`
// points below it clear.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(const char* fill, const char* stroke, double cornerRadius, int bottomInset = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor fill_;
    QColor stroke_;
    double radius_;
    int bottomInset_;
};

} // namespace velmora::app::ask
