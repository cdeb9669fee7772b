#pragma once

#include "app/root/login_screen_state.h"

#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;

namespace mivo::support {
class Clock;
class TimerFactory;
} // namespace mivo::support

namespace mivo::root {

class LoginAuthField;
class LoginNotice;
class LoginSubmitButton;

// What the login screen needs beside the sign-in client: the message table of the operator's
// language, and the timers and clock of the booth keyboard and the progress ring.
struct LoginScreenEnvironment {
    const l10n::AppLocalizations& strings;
    support::TimerFactory& timers;
    const support::Clock& clock;
};

// Opens the support chat over the context (the console's chat dialog, passed in by the root so
// that the login screen links no console).
using OpenSupportChat = std::function<void(QWidget* context)>;

// The login screen: the brand mark and the support chat button on the dark backdrop, the welcome
// headline and the form card, side by side (8 : 9) from 980 px of width and stacked below. It
// draws LoginScreenState and forwards every tap there; the booth keyboard edits its fields.
// Controls: "loginEmail", "loginPassword", "loginPasswordConfirm" (the line edits),
// "loginSubmit", "loginForgotPassword", "loginModeSwitch", "loginSupportChat" (hidden without
// openSupportChat), "loginNotice"; and "loginCard", "loginWelcome", "loginTitle",
// "loginFootnote".
class MivoLoginScreen : public QWidget {
    Q_OBJECT

  public:
    // Below this width the headline and the card are stacked.
    static constexpr int kSideBySideWidth = 980;
    static constexpr int kCardMaxWidth = 680;
    // The content is at least the screen's height less this.
    static constexpr int kHeightAllowance = 70;

    MivoLoginScreen(shell::MivoFirebaseAuthClient& authClient,
                    LoginScreenState::SessionCallback onSession, OpenSupportChat openSupportChat,
                    LoginScreenEnvironment environment, QWidget* parent = nullptr);

    LoginScreenState& state() { return state_; }
    bool stacked() const { return stacked_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildTopRow();
    QWidget* buildCard(LoginScreenEnvironment environment);
    void arrange(int width);
    void fitContentHeight();
    void render();

    LoginScreenState state_;
    OpenSupportChat openSupportChat_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QBoxLayout* body_ = nullptr;
    QWidget* welcomeCell_ = nullptr;
    QWidget* cardCell_ = nullptr;
    QLabel* title_ = nullptr;
    LoginAuthField* email_ = nullptr;
    LoginAuthField* password_ = nullptr;
    LoginAuthField* confirm_ = nullptr;
    QPushButton* forgot_ = nullptr;
    LoginSubmitButton* submit_ = nullptr;
    LoginNotice* notice_ = nullptr;
    QPushButton* modeSwitch_ = nullptr;
    QLabel* footnote_ = nullptr;
    bool stacked_ = false;
};

} // namespace mivo::root
