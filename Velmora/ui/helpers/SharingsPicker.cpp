#include "Velmora/ui/helpers/SharingsPicker.h"

#include <QWidget>

#include "VelmoraKit/core/DispatchQueue.h"

namespace velmora::app {

SharingsPickerModifier::SharingsPickerModifier(QWidget& view, Binding isPresented, std::function<std::vector<QString>()> sharingItems,
                                               std::function<void()> onClickAction,
                                               std::function<void(const Service&)> onShareAction)
    : QObject(&view),
      view_(&view),
      isPresented_(std::move(isPresented)),
      sharingItems_(std::move(sharingItems)),
      onClickAction_(std::move(onClickAction)),
      onShareAction_(std::move(onShareAction)) {}

void SharingsPickerModifier::update() {
    if (!isPresented_.get || !isPresented_.get()) return;
    auto items = sharingItems_ ? sharingItems_() : std::vector<QString>{};
    QPointer<SharingsPickerModifier> self(this);
    DispatchQueue::main().async([self, items = std::move(items)]() mutable {
        if (!self || !self->view_) return;
        if (self->onClickAction_) self->onClickAction_();
        const QPoint at = self->view_->mapToGlobal(QPoint(0, self->view_->height()));
        platform::SharingServicePicker::shared()->show(
            std::move(items), at,
            [self](std::optional<Service>) {
                if (self && self->isPresented_.set) self->isPresented_.set(false);
            },
            [self](const Service& service) {
                if (self && self->onShareAction_) self->onShareAction_(service);
            });
    });
}

} // namespace velmora::app
