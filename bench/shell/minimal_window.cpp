// The yardstick of bench_cold_start: a Qt Widgets program showing one window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window("Hello");
    window.resize(1250, 760);
    window.show();
    return app.exec();
}
