// The yardstick of bench_cold_start and bench_first_content: a Qt Widgets
// program showing one window with one line of text.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Hello");
    // What bench_first_content's probe watches for.
    window.setObjectName("firstText");
    window.resize(1250, 760);
    window.show();
    return app.exec();
}
