#pragma once
// A small PNG picture's bytes: a screenshot's stand-in for capture tests,
// an icon's for downloads.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace velmora::test {

inline QByteArray smallPng(QSize size = QSize(20, 10)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace velmora::test
