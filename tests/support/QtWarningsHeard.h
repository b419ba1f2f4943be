#pragma once
// Qt's warnings (not its debug or info lines) while one of these lives; the
// handler before it is put back after. One at a time.
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace velmora::test {

class QtWarningsHeard {
public:
    QtWarningsHeard() : previous_(qInstallMessageHandler(hear)) { current() = this; }
    ~QtWarningsHeard() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QtWarningsHeard(const QtWarningsHeard&) = delete;
    QtWarningsHeard& operator=(const QtWarningsHeard&) = delete;

    std::vector<QString> messages;

    // The messages that hold `part`.
    std::vector<std::string> containing(const QString& part) const {
        std::vector<std::string> found;
        for (const auto& m : messages)
            if (m.contains(part)) found.push_back(m.toStdString());
        return found;
    }

private:
    static QtWarningsHeard*& current() {
        static QtWarningsHeard* heard = nullptr;
        return heard;
    }
    static void hear(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (current() && type != QtDebugMsg && type != QtInfoMsg) current()->messages.push_back(message);
    }

    QtMessageHandler previous_;
};

} // namespace velmora::test
