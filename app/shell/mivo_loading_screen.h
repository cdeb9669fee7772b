#pragma once

#include <QWidget>

class QLabel;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

// The full page shown while the session is restored or the cloud sync starts: the brand mark
// and the loading text, centred on the dark backdrop. Object name "mivoLoadingScreen".
class MivoLoadingScreen : public QWidget {
    Q_OBJECT

  public:
    explicit MivoLoadingScreen(const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    QLabel* textLabel() const { return text_; }

  private:
    QLabel* text_ = nullptr;
};

} // namespace mivo::shell
