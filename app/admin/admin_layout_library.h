#pragma once

#include "app/cloud/layout_library_service.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace mivo::editor {
class PictureCache;
}

namespace mivo::admin {

class AdminConsoleState;
class AdminServiceScreen;
class AdminTemplatesArea;
class AdminVisualAssets;

// The templates tab's way into the account's layout library: the service made for one dialog
// (none, with a status, without a signed-in account), opening the library to add a template to
// the open event, and saving a layout of the event into it. Each service is closed once its
// dialog has ended, whatever the end. A template is added as an ordinary edit of the set, and
// only while the event context still matches and no other device holds the layout lease: both
// are checked before the template's files are fetched and again after, when the copies made for
// a refused template are removed.
class AdminLayoutLibrary {
  public:
    // The service's documents and storage; the build's cloud settings by default.
    static cloud::LayoutLibraryService::Endpoints defaultEndpoints();

    AdminLayoutLibrary(AdminServiceScreen& console, AdminTemplatesArea& templates,
                       AdminVisualAssets& assets,
                       cloud::LayoutLibraryService::Endpoints endpoints = defaultEndpoints(),
                       editor::PictureCache* pictures = nullptr);

    QCoro::Task<std::unique_ptr<cloud::LayoutLibraryService>> layoutLibraryService();
    QCoro::Task<> openLayoutLibrary();
    QCoro::Task<> saveLayoutToLibrary();
    // The library dialog's use: the template's files copied into the event, then the layout
    // added to the set; the status text. Throws when it could not be added.
    QCoro::Task<QString> useTemplate(cloud::LayoutLibraryService& service,
                                     cloud::LayoutTemplate entry, QString eventId,
                                     support::TaskTicket context);

  private:
    bool mayAdd(const QString& eventId, const support::TaskTicket& context);
    // Makes the service, shows the dialog while the console is shown, closes the service and
    // puts the dialog's text on the status line.
    QCoro::Task<> runLibraryDialog(
        std::function<QCoro::Task<std::optional<QString>>(cloud::LayoutLibraryService&)> show);

    AdminServiceScreen& console_;
    AdminConsoleState& state_;
    AdminTemplatesArea& templates_;
    AdminVisualAssets& assets_;
    cloud::LayoutLibraryService::Endpoints endpoints_;
    editor::PictureCache* pictures_;
};

// The bar above the layout-set editor: "Template library" (off while busy or while another
// device edits the layout) and "Save to library" (off while busy). Named "adminLayoutLibraryBar"
// with "adminLayoutLibraryOpenAction" and "adminLayoutLibrarySaveAction".
class AdminLayoutLibraryBar : public QWidget {
    Q_OBJECT

  public:
    AdminLayoutLibraryBar(AdminConsoleState& state, AdminLayoutLibrary& library,
                          QWidget* parent = nullptr);

  private:
    void render();

    AdminConsoleState& state_;
    QPushButton* open_ = nullptr;
    QPushButton* save_ = nullptr;
};

} // namespace mivo::admin
