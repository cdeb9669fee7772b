/*
 * Keeps a stack of pages and a layer of dialogs in one widget, and gives callers a task that ends
 * when their page or dialog goes. Opening stores an entry with a completion, changes the widgets
 * and returns a task waiting on that completion. Closing takes the entry out first, repairs what
 * is shown and settles the completion last, so a resumed caller meets a finished state. Widgets
 * deleted from elsewhere arrive through their destroyed signals and settle the same completions.
 * The free functions at the end find the navigator by walking up from a widget.
 */
#include "app/shell/navigator.h"

#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <algorithm>
#include <functional>

namespace mivo::shell {

namespace {

// Space the navigator keeps around a dialog that does not fill the window, and its corners.
constexpr QMargins kDialogInsets(40, 24, 40, 24);
constexpr qreal kDialogCornerRadius = 28;

} // namespace

// Lies over everything below the topmost dialog: paints its colour and takes every press, so
// nothing under it reacts; a tap (press and release on it) may dismiss the dialog.
class DialogScrim final : public QWidget {
  public:
    DialogScrim(QWidget* parent, QColor colour, std::function<void()> tapped)
        : QWidget(parent), colour_(colour), tapped_(std::move(tapped)) {
        setObjectName(QStringLiteral("dialogScrim"));
        // Keeps mouse events the handlers do not accept from travelling on to the navigator and
        // its parents.
        setAttribute(Qt::WA_NoMousePropagation);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour_);
    }
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = true;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        // A finger that slides off before lifting is no tap. The second press of a double click
        // arrives as a double-click event, which leaves pressed_ false, so the release after it
        // does not count as another tap.
        const bool tap = pressed_ && rect().contains(event->position().toPoint());
        pressed_ = false;
        if (tap) {
            tapped_();
        }
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }

  private:
    QColor colour_;
    std::function<void()> tapped_;
    bool pressed_ = false;
};

// A null home leaves the navigator empty; the first pushed page then becomes the bottom one, which
// pop() will not remove.
Navigator::Navigator(QWidget* home, QWidget* parent)
    : QWidget(parent), stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("navigator"));
    stack_->setObjectName(QStringLiteral("navigatorPages"));
    // The home's completion is never awaited: the home is never popped.
    (void)addPage(home);
}

Navigator::~Navigator() {
    // From here on addPage() and openDialog() turn down new work, so a waiter that resumes below
    // and tries to push or open something gets an already settled completion.
    closing_ = true;
    // Settle everything first, then let the waiters resume: a waiter that looks at the navigator
    // finds it empty, not half torn down.
    std::vector<Page> pages = std::move(pages_);
    std::vector<OpenDialog> dialogs = std::move(dialogs_);
    pages_.clear();
    dialogs_.clear();
    observers_.clear();
    for (OpenDialog& open : dialogs) {
        // The base destructor deletes the dialogs as children later, when the members are gone;
        // their destroyed signals must not reach closeDialog() then. The same holds for the pages
        // and forgetPage().
        for (const auto& connection : open.connections) {
            QObject::disconnect(connection);
        }
    }
    for (Page& page : pages) {
        QObject::disconnect(page.widget, nullptr, this, nullptr);
        page.popped.complete(std::nullopt);
    }
    for (OpenDialog& open : dialogs) {
        open.closed.complete(QDialog::Rejected);
    }
}

Navigator* Navigator::of(const QWidget* widget) {
    // The walk begins at the widget itself, so a navigator passed in is its own answer. Code that
    // wants the next one out must start from the parent.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(const_cast<QWidget*>(w))) {
            return navigator;
        }
    }
    return nullptr;
}

Navigator::PagePopped Navigator::addPage(QWidget* page) {
    PagePopped popped;
    // The page is owned from the moment it is handed over, so a refused one is deleted here. The
    // settled completion tells the caller that the pointer is no longer usable.
    if (!page || closing_) {
        delete page;
        popped.complete(std::nullopt);
        return popped;
    }
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
    // When destroyed is emitted the page is no longer a whole widget, so the pointer serves only
    // as a key for finding the entry.
    connect(page, &QObject::destroyed, this, [this, page] { forgetPage(page); });
    pages_.push_back(Page{page, popped});
    return popped;
}

// A page destroyed by somebody else: it goes from the stack without a value.
void Navigator::forgetPage(QWidget* page) {
    const auto it = std::find_if(pages_.begin(), pages_.end(),
                                 [page](const Page& entry) { return entry.widget == page; });
    if (it == pages_.end()) {
        return;
    }
    PagePopped popped = it->popped;
    // Must be worked out before erase() invalidates the iterator. With pages A, B, C, losing C
    // brings B to the front, while losing A leaves C showing.
    const bool wasCurrent = std::next(it) == pages_.end();
    pages_.erase(it);
    if (wasCurrent && !pages_.empty()) {
        stack_->setCurrentWidget(pages_.back().widget);
    }
    popped.complete(std::nullopt);
}

// Static, with the completion passed by value into the coroutine frame, so the wait touches no
// member and can end after the navigator is gone. The outer optional says whether the wait brought
// a result, the inner one whether the page was popped with a value; both empty cases become none.
QCoro::Task<std::optional<QVariant>> Navigator::waitPopped(PagePopped popped) {
    QCoro::Task<std::optional<std::optional<QVariant>>> waiting =
        popped.wait(std::chrono::milliseconds(-1));
    const std::optional<std::optional<QVariant>> value = co_await waiting;
    co_return value ? *value : std::nullopt;
}

QCoro::Task<std::optional<QVariant>> Navigator::push(QWidget* page) {
    // Read before the page is added, since afterwards the topmost name may already be that of the
    // new page. With a dialog open, it is the dialog's name.
    const QString previous = topmostName();
    PagePopped popped = addPage(page);
    // A settled completion means the page was null or has been deleted, so its name must not be
    // read.
    if (!popped.isSettled()) {
        notify(RouteChange::Kind::push, page->objectName(), previous);
    }
    return waitPopped(std::move(popped));
}

QCoro::Task<std::optional<QVariant>> Navigator::replace(QWidget* page) {
    // With nothing to replace, or nothing to put there, push() already gives the right outcome,
    // including deletion of a refused page.
    if (closing_ || !page || pages_.empty()) {
        return push(page);
    }
    Page old = pages_.back();
    pages_.pop_back();
    // Cuts the destroyed connection, as this page is now removed on purpose and its later deletion
    // needs no handling.
    QObject::disconnect(old.widget, nullptr, this, nullptr);
    // The new page becomes current before the old one leaves the stack, so the page underneath
    // does not come to the front in between. Home, A replaced by B gives home, B.
    PagePopped popped = addPage(page);
    stack_->removeWidget(old.widget);
    const QString oldName = old.widget->objectName();
    old.widget->hide();
    old.widget->deleteLater();
    notify(RouteChange::Kind::replace, page->objectName(), oldName);
    old.popped.complete(std::nullopt);
    return waitPopped(std::move(popped));
}

void Navigator::pop(const QVariant& value) {
    if (pages_.size() <= 1) {
        return;
    }
    Page top = pages_.back();
    pages_.pop_back();
    QObject::disconnect(top.widget, nullptr, this, nullptr);
    // The page below is made current before the top one is removed, so the choice of the next page
    // is not left to the stacked widget.
    stack_->setCurrentWidget(pages_.back().widget);
    stack_->removeWidget(top.widget);
    top.widget->hide();
    // Later: pop() is mostly called from a button on the page itself.
    top.widget->deleteLater();
    // The widget still exists because its deletion is deferred, so its name can be read here.
    notify(RouteChange::Kind::pop, top.widget->objectName(), topmostName());
    // Last, because the waiter may push or pop again and needs the stack already settled.
    top.popped.complete(value);
}

QWidget* Navigator::currentPage() const {
    return pages_.empty() ? nullptr : pages_.back().widget;
}

QCoro::Task<int> Navigator::waitClosed(support::PendingCompletion<int> closed) {
    QCoro::Task<std::optional<int>> waiting = closed.wait(std::chrono::milliseconds(-1));
    const std::optional<int> result = co_await waiting;
    co_return result.value_or(QDialog::Rejected);
}

QCoro::Task<int> Navigator::showDialog(QDialog* dialog, DialogOptions options) {
    return waitClosed(openDialog(dialog, options));
}

support::PendingCompletion<int> Navigator::openDialog(QDialog* dialog,
                                                      const DialogOptions& options) {
    support::PendingCompletion<int> closed;
    if (!dialog || closing_) {
        closed.complete(QDialog::Rejected);
        return closed;
    }
    const QString previous = topmostName();
    // Parent, flags and focus are noted now because setParent() below overwrites the first two and
    // setFocus() moves the third. closeDialog() restores them from this entry.
    OpenDialog open{dialog,
                    dialog->objectName(),
                    options,
                    dialog->parentWidget(),
                    dialog->windowFlags(),
                    QPointer<QWidget>(window()->focusWidget()),
                    nullptr,
                    {},
                    closed};
    // The callback looks the entry up by dialog instead of keeping a reference, since dialogs_
    // moves its elements as it grows and shrinks.
    open.scrim = new DialogScrim(this, options.scrim, [this, dialog] {
        const auto it =
            std::find_if(dialogs_.begin(), dialogs_.end(),
                         [dialog](const OpenDialog& entry) { return entry.dialog == dialog; });
        if (it != dialogs_.end() && it->options.dismissOnOutsideTap) {
            dialog->reject();
        }
    });
    open.scrim->setGeometry(rect());

    // A sub-window is a child widget whose focus chain stays inside it, so Tab cannot reach the
    // page below.
    dialog->setParent(this, Qt::SubWindow);
    // The scrim does the blocking here, so any modality the dialog was given is taken off.
    dialog->setWindowModality(Qt::NonModal);
    dialog->installEventFilter(this);
    // Both ways a dialog can end lead to closeDialog(). The last argument tells it whether the
    // dialog can still be used or is already being destroyed.
    open.connections.push_back(
        connect(dialog, &QDialog::finished, this,
                [this, dialog](int result) { closeDialog(dialog, result, false); }));
    open.connections.push_back(connect(dialog, &QObject::destroyed, this, [this, dialog] {
        closeDialog(dialog, QDialog::Rejected, true);
    }));
    // Reparenting took the dialog out of its first parent's care, so this connection restores the
    // rule that it dies with that parent. With the dialog as context, the connection goes when the
    // dialog does.
    if (open.originalParent) {
        open.connections.push_back(connect(open.originalParent.data(), &QObject::destroyed, dialog,
                                           [dialog] { delete dialog; }));
    }
    // The local entry is moved from here on; later code must read from dialogs_.back().
    dialogs_.push_back(std::move(open));

    showTopmostScrimOnly();
    placeDialogs();
    // A dialog shown a second time must not start with the result of its last showing.
    dialog->setResult(0);
    // setParent() hides a widget, so the dialog has to be shown explicitly.
    dialog->show();
    dialog->raise();
    // Escape reaches QDialog::keyPressEvent (reject) through the focus; keep a field the dialog
    // focused itself, else focus the dialog.
    QWidget* wanted = dialog->focusWidget();
    (wanted && dialog->isAncestorOf(wanted) ? wanted : static_cast<QWidget*>(dialog))->setFocus();
    notify(RouteChange::Kind::dialogOpen, dialogs_.back().name, previous);
    return closed;
}

void Navigator::closeDialog(QDialog* dialog, int result, bool destroyed) {
    const auto it =
        std::find_if(dialogs_.begin(), dialogs_.end(),
                     [dialog](const OpenDialog& entry) { return entry.dialog == dialog; });
    // A dialog already closed has no entry, so a second signal for it does nothing.
    if (it == dialogs_.end()) {
        return;
    }
    OpenDialog open = std::move(*it);
    dialogs_.erase(it);
    // Disconnected before the dialog is touched, so that hiding or handing it back cannot lead in
    // here again, and its later deletion by its owner is no longer this navigator's concern.
    for (const auto& connection : open.connections) {
        QObject::disconnect(connection);
    }
    delete open.scrim;
    // In the destroyed case the pointer may only be compared, not used. Otherwise the dialog goes
    // back with its old flags; one that had no parent becomes a parentless window again.
    if (!destroyed) {
        dialog->removeEventFilter(this);
        dialog->hide();
        dialog->setParent(open.originalParent, open.originalFlags);
    }
    showTopmostScrimOnly();
    // With dialogs A and B open, closing B focuses A, and closing A then returns to the widget
    // focused before A opened, if it still exists.
    if (!dialogs_.empty()) {
        dialogs_.back().dialog->setFocus();
    } else if (open.previousFocus) {
        open.previousFocus->setFocus();
    }
    // Uses the stored name, since the dialog may be gone; the entry is already erased, so
    // topmostName() gives the route now uncovered.
    notify(RouteChange::Kind::dialogClose, open.name, topmostName());
    open.closed.complete(result);
}

std::vector<QDialog*> Navigator::dialogs() const {
    std::vector<QDialog*> shown;
    for (const OpenDialog& open : dialogs_) {
        shown.push_back(open.dialog);
    }
    return shown;
}

QWidget* Navigator::topmostRoute() const {
    if (!dialogs_.empty()) {
        return dialogs_.back().dialog;
    }
    return currentPage();
}

QWidget* Navigator::routeOf(const QWidget* widget) const {
    // The innermost match wins, and the walk stops at this navigator. A scrim is neither page nor
    // dialog, so it yields nullptr.
    for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
        for (const Page& page : pages_) {
            if (page.widget == w) {
                return page.widget;
            }
        }
        for (const OpenDialog& open : dialogs_) {
            if (open.dialog == w) {
                return open.dialog;
            }
        }
    }
    return nullptr;
}

bool Navigator::isOnTopmostRoute(const QWidget* widget) const {
    const QWidget* route = routeOf(widget);
    return !route || route == topmostRoute();
}

void Navigator::addObserver(RouteObserver* observer) {
    // Null and repeated observers are ignored, so each is told once per change.
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void Navigator::removeObserver(RouteObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void Navigator::notify(RouteChange::Kind kind, const QString& route, const QString& previous) {
    const RouteChange change{kind, route, previous};
    // Iterates over a copy, because an observer may add or remove observers from within
    // routeChanged(), which would invalidate iterators into observers_.
    const std::vector<RouteObserver*> observers = observers_;
    for (RouteObserver* observer : observers) {
        observer->routeChanged(change);
    }
}

QString Navigator::topmostName() const {
    const QWidget* top = topmostRoute();
    return top ? top->objectName() : QString();
}

void Navigator::showTopmostScrimOnly() {
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        DialogScrim* scrim = dialogs_[i].scrim;
        // Only one scrim is visible, so the colours of several do not add up to a darker page. For
        // dialogs A and B the order upwards is scrim A, A, scrim B, B, which puts A under the
        // visible scrim.
        scrim->setVisible(i + 1 == dialogs_.size());
        // Each dialog lies right above its own scrim, the newest pair on top.
        scrim->raise();
        dialogs_[i].dialog->raise();
    }
}

void Navigator::placeDialogs() {
    const QRect area = rect();
    for (const OpenDialog& open : dialogs_) {
        open.scrim->setGeometry(area);
        QDialog* dialog = open.dialog;
        if (open.options.fillWindow) {
            dialog->setGeometry(area);
            continue;
        }
        const QRect room = area.marginsRemoved(kDialogInsets);
        QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint());
        size = size.expandedTo(dialog->minimumSize()).boundedTo(dialog->maximumSize());
        // The room limits the size unless the dialog's minimum is larger. In a 1000 by 600 window
        // the room is 920 by 552: a hint of 1200 by 700 is cut to that and placed at 40, 24, but a
        // minimum width of 960 gives 960.
        size = size.boundedTo(room.size().expandedTo(dialog->minimumSize()));
        // The width may have just been reduced, and wrapped text then needs more height, so the
        // height is asked for again at the final width and held to the room.
        if (dialog->hasHeightForWidth()) {
            size.setHeight(std::min(dialog->heightForWidth(size.width()), room.height()));
        }
        dialog->setGeometry((area.width() - size.width()) / 2, (area.height() - size.height()) / 2,
                            size.width(), size.height());
    }
}

void Navigator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The pages are not in a layout of the navigator, so their stack has to be sized by hand.
    stack_->setGeometry(rect());
    placeDialogs();
}

bool Navigator::event(QEvent* event) {
    // A dialog's size hint changed (its content grew or shrank).
    if (event->type() == QEvent::LayoutRequest) {
        placeDialogs();
    }
    return QWidget::event(event);
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog) {
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::LayoutRequest) {
        // After the dialog has laid itself out anew.
        QMetaObject::invokeMethod(this, &Navigator::placeDialogs, Qt::QueuedConnection);
    } else if (event->type() == QEvent::Paint) {
        // A window's background comes from the platform; a child's must be painted. The dialog's
        // own painting, if any, follows.
        const bool fills = std::any_of(dialogs_.begin(), dialogs_.end(), [dialog](auto& open) {
            return open.dialog == dialog && open.options.fillWindow;
        });
        // This painter ends with the block, before the event goes on to the dialog; two painters
        // may not be active on one widget at once.
        QPainter painter(dialog);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath surface;
        surface.addRoundedRect(QRectF(dialog->rect()), fills ? 0 : kDialogCornerRadius,
                               fills ? 0 : kDialogCornerRadius);
        painter.fillPath(surface, dialog->palette().color(QPalette::Window));
    }
    return QWidget::eventFilter(watched, event);
}

bool isOnTopmostRoute(const QWidget* widget) {
    // The same widget is tested against each navigator outwards. If it is on top in an inner
    // navigator whose own page is covered in the outer one, the outer test gives false. A null
    // widget lies in no navigator and gives true.
    for (Navigator* navigator = Navigator::of(widget); navigator;
         navigator = Navigator::of(navigator->parentWidget())) {
        if (!navigator->isOnTopmostRoute(widget)) {
            return false;
        }
    }
    return true;
}

QCoro::Task<int> showDialog(QDialog* dialog, DialogOptions options) {
    // Unless options.over is set, the dialog is read at once and must not be null.
    const QWidget* over = options.over ? options.over : dialog->parentWidget();
    if (Navigator* navigator = Navigator::of(over)) {
        QCoro::Task<int> shown = navigator->showDialog(dialog, options);
        co_return co_await shown;
    }
    if (options.fillWindow) {
        // Set before open(), so the dialog appears full screen from the start; its other state
        // flags are kept.
        dialog->setWindowState(dialog->windowState() | Qt::WindowFullScreen);
    }
    support::PendingCompletion<int> closed;
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [closed](int result) mutable { closed.complete(result); });
    // A dialog deleted while open must also end the wait, or the caller could stay suspended.
    QObject::connect(dialog, &QObject::destroyed,
                     [closed]() mutable { closed.complete(QDialog::Rejected); });
    // Returns at once without a nested event loop; the waiting is done by the coroutine below.
    dialog->open();
    QCoro::Task<std::optional<int>> waiting = closed.wait(std::chrono::milliseconds(-1));
    const std::optional<int> result = co_await waiting;
    co_return result.value_or(QDialog::Rejected);
}

} // namespace mivo::shell
