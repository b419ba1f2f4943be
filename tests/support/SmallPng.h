#pragma once
// A small PNG picture's bytes: a screenshot's stand-in for capture tests.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace velmora::test {

inline QByteArray smallPng() {
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace velmora::test
