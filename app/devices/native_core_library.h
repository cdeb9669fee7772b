#pragma once

#include "app/support/pending_completion.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

// The application's side of the native core's boundary: the library loaded by file name, its
// numbered operations posted with their encoded arguments, their replies brought back to the
// thread that asked.
//
// The asynchronous idiom of the whole application follows from here: a device call is a
// QCoro::Task that resumes on the UI thread once its reply has arrived. The reply comes on one of
// the core's worker threads; it is copied there and handed to the UI thread's event loop, and
// only there does the waiting task go on. A screen that awaits a task keeps a QPointer to itself
// and a generation counter, and after every co_await checks that both still hold before it
// touches anything of its own; a late result is then simply dropped.
namespace mivo::devices {

// The library could not be loaded, lacks a symbol or speaks another version of the boundary.
class NativeCoreLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class NativeCoreLibrary {
  public:
    // The library file: MIVO_NATIVECORE_LIBRARY when set, else "libnativecore.so" beside the
    // running program.
    static QString defaultPath();

    // Loads the library (dlopen) and checks its boundary version. Throws NativeCoreLoadError.
    // Create it on the UI thread: replies are delivered to the thread that created it. It must
    // outlive every call it has posted; the booth keeps one for the life of the process.
    static std::shared_ptr<NativeCoreLibrary> load(const QString& path);

    ~NativeCoreLibrary();
    NativeCoreLibrary(const NativeCoreLibrary&) = delete;
    NativeCoreLibrary& operator=(const NativeCoreLibrary&) = delete;

    const QString& path() const { return path_; }

    // Posts operation `operation` and completes with its encoded result on this library's thread;
    // throws NativeCoreError (the operation's error), NativeCoreFailure (not served) or
    // BoundaryFormatError (a reply of the wrong form).
    QCoro::Task<QByteArray> call(std::uint32_t operation, QByteArray arguments);
    // An operation without arguments. (Not a default argument: g++ 12 mishandles temporaries in
    // a co_await expression, so none is made there.)
    QCoro::Task<QByteArray> call(std::uint32_t operation);

    // The one synchronous operation (7, core_status), on the calling thread.
    QByteArray callSync(std::uint32_t operation, const QByteArray& arguments = {});

    // The core's start-up call (operation 9); done once before any other operation.
    QCoro::Task<> initApp();

  private:
    struct Symbols;
    NativeCoreLibrary(QString path, void* handle, std::unique_ptr<Symbols> symbols);

    static void onReply(void* port, const std::uint8_t* reply, std::size_t length);

    QString path_;
    void* handle_;
    std::unique_ptr<Symbols> symbols_;
    // Lives on the creating thread; replies are queued to it.
    // Shared with every call in flight: a reply that comes after the library is gone still
    // finishes on this thread, so its caller resumes instead of waiting for ever.
    std::shared_ptr<QObject> dispatcher_;
};

} // namespace mivo::devices
