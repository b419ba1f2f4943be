#pragma once
// The Qt application of a widget benchmark: offscreen, reading the source
// tree's resources, made on first use and kept for the program's life.
#include <filesystem>
#include <memory>

#include <QApplication>
#include <QByteArray>

#include "Platform/Bundle.h"

namespace velmora::bench {

inline QApplication& application(const char* name) {
    static int argc = 1;
    static QByteArray program(name);
    static char* argv[] = {program.data(), nullptr};
    static std::unique_ptr<QApplication> instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        platform::Bundle::setResourcesDirectory(std::filesystem::path(VELMORA_SOURCE_DIR) / "resources");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *instance;
}

} // namespace velmora::bench
