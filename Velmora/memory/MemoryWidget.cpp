#include "Velmora/memory/MemoryWidget.h"

#include <QBoxLayout>

#include "Velmora/dot/InvokedDotSearchBarView.h"

namespace velmora::app {

MemoryWidget::MemoryWidget(std::shared_ptr<MemoryViewModel> memoryViewModel, const CardWidgetActions& actions,
                           QWidget* parent)
    : CardPage(QStringLiteral("Memory"), nullptr, actions, parent), memoryViewModel_(std::move(memoryViewModel)) {
    setObjectName("memory");
    auto* model = memoryViewModel_.get();
    searchBar_ = new InvokedDotSearchBarView(
        QStringLiteral("Find anything"), {[model] { return model->query; }, [model](QString q) { model->query = std::move(q); }},
        false, nullptr);
    body()->addWidget(searchBar_);
}

} // namespace velmora::app
