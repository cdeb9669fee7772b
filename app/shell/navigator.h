#pragma once

#include "app/shell/route_observer.h"
#include "app/support/pending_completion.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>
#include <vector>

class QDialog;
class QStackedWidget;

namespace mivo::shell {

class DialogScrim;

// How one dialog is shown by the navigator.
struct DialogOptions {
    // A tap on the scrim rejects the dialog (a dialog that must not be dismissed also overrides
    // reject()); off for dialogs that only their own buttons may close (the booth keyboard).
    bool dismissOnOutsideTap = true;
    // The dialog takes the whole window instead of its size hint, centred.
    bool fillWindow = false;
    // Painted over everything below the topmost dialog.
    QColor scrim = QColor(0, 0, 0, 0x8A);
    // For shell::showDialog: the widget whose nearest navigator shows the dialog, when that is
    // not its parent's (a dialog kept by the window, a layer over every navigator of the window:
    // pass the outermost navigator itself). None: the parent's.
    const QWidget* over = nullptr;
};

// Holds every screen of the window and every dialog opened over them. Pages lie in a stacked
// widget, the home page at the bottom; dialogs are QDialogs made children of the navigator, in a
// layer above the pages, each over a scrim that takes the touches outside it. So everything the
// booth shows is inside one window: the layers that lie over the whole window (the tour overlay,
// the touch-keyboard dismissal) cover the dialogs too, and grab() shows them.
//
// The navigator owns its pages (a popped or replaced page is deleted later). A dialog is borrowed
// while it is shown and given back to its parent, hidden, when it closes; a dialog whose parent
// is destroyed while it is shown is destroyed with it, so it counts as rejected, as it would
// have as a child of that parent.
class Navigator : public QWidget {
    Q_OBJECT

  public:
    explicit Navigator(QWidget* home, QWidget* parent = nullptr);
    // Every pushed page's task completes with none and every shown dialog with Rejected.
    ~Navigator() override;

    // The navigator the widget lies in (the nearest one), or nullptr.
    static Navigator* of(const QWidget* widget);

    // Shows the page above the current one. Completes with the value its pop() gives, or none
    // when the page goes without one (replaced, destroyed, the navigator gone).
    QCoro::Task<std::optional<QVariant>> push(QWidget* page);
    // Puts the page in the current page's place (the home's too); the old page's task
    // completes with none.
    QCoro::Task<std::optional<QVariant>> replace(QWidget* page);
    // Removes the current page, which completes with the value. The home is never popped.
    // Dialogs are closed through their own accept() and reject(), not here.
    void pop(const QVariant& value = QVariant());

    QWidget* currentPage() const;
    int pageCount() const { return int(pages_.size()); }

    // Shows the dialog in the dialog layer and completes with its result when it finishes;
    // destroyed meanwhile, it counts as rejected.
    QCoro::Task<int> showDialog(QDialog* dialog, DialogOptions options = {});
    // The dialogs shown now, the topmost last.
    std::vector<QDialog*> dialogs() const;

    // The open dialog, else the current page.
    QWidget* topmostRoute() const;
    // The page or dialog of this navigator the widget lies in, or nullptr.
    QWidget* routeOf(const QWidget* widget) const;
    // True when the widget lies in the topmost route or in no route of this navigator.
    bool isOnTopmostRoute(const QWidget* widget) const;

    // Observers are not owned and must outlive the navigator or be removed first.
    void addObserver(RouteObserver* observer);
    void removeObserver(RouteObserver* observer);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    using PagePopped = support::PendingCompletion<std::optional<QVariant>>;
    struct Page {
        QWidget* widget;
        PagePopped popped;
    };
    struct OpenDialog {
        QDialog* dialog;
        QString name;
        DialogOptions options;
        QPointer<QWidget> originalParent;
        Qt::WindowFlags originalFlags;
        QPointer<QWidget> previousFocus;
        DialogScrim* scrim;
        std::vector<QMetaObject::Connection> connections;
        support::PendingCompletion<int> closed;
    };

    static QCoro::Task<std::optional<QVariant>> waitPopped(PagePopped popped);
    static QCoro::Task<int> waitClosed(support::PendingCompletion<int> closed);

    PagePopped addPage(QWidget* page);
    void forgetPage(QWidget* page);
    support::PendingCompletion<int> openDialog(QDialog* dialog, const DialogOptions& options);
    void closeDialog(QDialog* dialog, int result, bool destroyed);
    void placeDialogs();
    void showTopmostScrimOnly();
    QString topmostName() const;
    void notify(RouteChange::Kind kind, const QString& route, const QString& previous);

    QStackedWidget* stack_;
    std::vector<Page> pages_;
    std::vector<OpenDialog> dialogs_;
    std::vector<RouteObserver*> observers_;
    bool closing_ = false;
};

// True when the widget lies in the topmost route of every navigator around it, or in none: an
// element on a page covered by a dialog or a pushed page is not on top; one inside the dialog is.
bool isOnTopmostRoute(const QWidget* widget);

// The one way a screen opens a dialog: completes with its result when it is closed; a dialog
// destroyed meanwhile (its screen went away) counts as rejected. Inside a navigator the dialog
// goes to its dialog layer with the options; elsewhere (a widget shown without the booth's
// window) it opens window-modal over its parent, which no outside tap reaches, full screen when
// it is to fill the window.
QCoro::Task<int> showDialog(QDialog* dialog, DialogOptions options = {});

} // namespace mivo::shell
