#pragma once
// Opens the system's sharing-service picker for some items at a view: when
// the owner's flag turns true, the picker is shown (after `onClickAction`)
// at the view's bottom edge; the user's choice, or dismissal, sets the flag
// back to false; a service that has shared the items is reported.
//
//   picker_ = new SharingsPickerModifier(*button, {get, set}, [this] { return items(); },
//                                        [] { ... }, [](const auto& service) { ... });
//   flag = true; picker_->update();
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "Platform/SharingServicePicker.h"

class QWidget;

namespace velmora::app {

class SharingsPickerModifier : public QObject {
public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };
    using Service = platform::SharingServicePicker::Service;

    SharingsPickerModifier(QWidget& view, Binding isPresented, std::function<std::vector<QString>()> sharingItems,
                           std::function<void()> onClickAction, std::function<void(const Service&)> onShareAction);

    // The owner's state changed: with the flag set, a new picker is shown
    // once the current event has been handled.
    void update();

private:
    QPointer<QWidget> view_;
    Binding isPresented_;
    std::function<std::vector<QString>()> sharingItems_;
    std::function<void()> onClickAction_;
    std::function<void(const Service&)> onShareAction_;
};

} // namespace velmora::app
