#include "app/shell/update_gate.h"

#include <QTimer>
#include <QVBoxLayout>

namespace mivo::shell {

UpdateGate::UpdateGate(QWidget* child, UpdateEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

void UpdateGate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // After the first frame: the queued call runs once the show has been painted.
    QTimer::singleShot(0, this, [this] {
        if (started_ || !isVisible()) {
            return;
        }
        started_ = true;
        mivoCheckForUpdates(this, false, environment_);
    });
}

} // namespace mivo::shell
