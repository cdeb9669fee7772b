#pragma once

#include "app/shell/update_check.h"

#include <QWidget>

namespace mivo::shell {

// Shows its child unchanged and runs one silent update check after its first frame; at most one
// per gate, however often it is shown again.
class UpdateGate : public QWidget {
    Q_OBJECT

  public:
    UpdateGate(QWidget* child, UpdateEnvironment environment, QWidget* parent = nullptr);

    bool checkStarted() const { return started_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    UpdateEnvironment environment_;
    bool started_ = false;
};

} // namespace mivo::shell
