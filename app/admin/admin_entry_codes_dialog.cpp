/*
 * Wraps one session codes panel in a vertically scrolling column with a single closing button, and
 * offers a coroutine that shows the result as a dialog. The constructor hands the event's id, name
 * and environment straight on to the panel and keeps none of them. The coroutine creates the
 * dialog, marks it for deletion on close and completes once the shown dialog has ended.
 */
#include "app/admin/admin_entry_codes_dialog.h"

#include "app/admin/session_codes_panel.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

AdminEntryCodesDialog::AdminEntryCodesDialog(QString eventId, QString eventName,
                                             SessionCodesPanelEnvironment environment,
                                             QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("entryCodesDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 26, 28, 18);
    column->setSpacing(14);
    // Fixed Czech texts in every language, as the codes panel's own.
    auto* title = new QLabel(QStringLiteral("Vstupní kódy"), this);
    title->setObjectName(QStringLiteral("entryCodesTitle"));
    shell::setTextStyle(title, shell::TextStyle::headlineSmall);
    column->addWidget(title);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("entryCodesScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel is stretched to the viewport's width, so it needs no horizontal bar; a panel whose
    // minimum were wider than the column would be cut off at its edge.
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(kPanelWidth);
    // Room for the whole panel on the booth's screen; longer content scrolls.
    scroll->setMinimumHeight(kPanelMinHeight);
    auto* panel = new SessionCodesPanel(std::move(eventId), std::move(eventName), false,
                                        std::move(environment));
    // The scroll area takes ownership here, which is why the panel is created without a parent.
    scroll->setWidget(panel);
    column->addWidget(scroll, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Zavřít"), this);
    close->setObjectName(QStringLiteral("entryCodesClose"));
    shell::setButtonKind(close, shell::ButtonKind::text);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(close);
    column->addLayout(row);
}

QCoro::Task<> showEntryCodesDialog(QWidget* context, QString eventId, QString eventName,
                                   SessionCodesPanelEnvironment environment) {
    auto* dialog = new AdminEntryCodesDialog(std::move(eventId), std::move(eventName),
                                             std::move(environment), context);
    // The dialog frees itself on closing, so the pointer must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QCoro::Task<int> shown = shell::showDialog(dialog);
    co_await shown;
}

} // namespace mivo::admin
