#include "Velmora/dot/widgets/CardPage.h"

#include <QBoxLayout>

#include "Velmora/ui/controls/VmEverywhereHeaderView.h"
#include "Velmora/ui/helpers/SizeReaders.h"
#include "Velmora/ui/helpers/Style.h"

namespace velmora::app {

CardPage::CardPage(std::optional<QString> title, QWidget* icon, const CardWidgetActions& actions, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new VmEverywhereHeaderView(std::move(title), icon, actions.onBack, actions.onClose, actions.onExpand);
    header_->setObjectName("header");
    column->addWidget(header_);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(style::defaultSpacing);
    column->addLayout(body_);
    reportSize(*this, actions.size);
}

void reportSize(QWidget& view, const Binding<QSizeF>& size, double extraWidth, double extraHeight) {
    if (!size.set) return;
    readSize(view, size.set, extraWidth, extraHeight);
}

} // namespace velmora::app
