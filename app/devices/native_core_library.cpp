/*
 * Loads the native core with dlopen and turns its C functions into awaitable calls. load()
 * resolves the symbols and checks the boundary version before an object exists, so an instance
 * always has usable function pointers. call() posts an operation with a heap-allocated PendingCall
 * as its port; onReply() gets that pointer back on a core thread, copies the reply and queues the
 * completion to the dispatcher's thread, where the waiting coroutine goes on. callSync() skips all
 * this and blocks for its reply.
 */
#include "app/devices/native_core_library.h"

#include "app/devices/boundary_reader.h"
#include "core/boundary/nativecore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <dlfcn.h>

namespace mivo::devices {

namespace {

constexpr std::uint32_t kInitApp = 9;

// What travels through the core as the call's port: where the reply goes.
struct PendingCall {
    std::shared_ptr<QObject> dispatcher;
    // Copies share one state: completing this one wakes the coroutine that waits on the copy made
    // in call().
    support::PendingCompletion<QByteArray> reply;
};

} // namespace

// The types come from the core's header through decltype, which is not evaluated, so the program
// needs no link to the library itself.
struct NativeCoreLibrary::Symbols {
    decltype(&nativecore_abi_version) abiVersion = nullptr;
    decltype(&nativecore_post) post = nullptr;
    decltype(&nativecore_call_sync) callSync = nullptr;
    decltype(&nativecore_free) free = nullptr;
};

// An empty variable counts as unset. A configured value is returned as it stands, and a relative
// one is refused later by load().
QString NativeCoreLibrary::defaultPath() {
    const QString configured = qEnvironmentVariable("MIVO_NATIVECORE_LIBRARY");
    if (!configured.isEmpty()) {
        return configured;
    }
    return QDir(QCoreApplication::applicationDirPath())
        .filePath(QStringLiteral("libnativecore.so"));
}

std::shared_ptr<NativeCoreLibrary> NativeCoreLibrary::load(const QString& path) {
    // A path, never a bare name, so that no library path search can pick another file.
    if (!QDir::isAbsolutePath(path)) {
        throw NativeCoreLoadError("The native core library must be named by its full path: " +
                                  path.toStdString());
    }
    // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a later call;
    // RTLD_LOCAL keeps the core's symbols from being used to resolve other libraries.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears its message when read, so it is called once and kept. It may be null,
        // from which a std::string must not be built.
        const char* error = ::dlerror();
        throw NativeCoreLoadError("Could not load the native core library: " +
                                  std::string(error ? error : path.toStdString()));
    }
    auto symbols = std::make_unique<Symbols>();
    const auto find = [&](const char* name) {
        void* symbol = ::dlsym(handle, name);
        // The handle is closed before the throw, since no object owns it yet.
        if (!symbol) {
            ::dlclose(handle);
            throw NativeCoreLoadError(std::string("The native core library lacks ") + name + ".");
        }
        return symbol;
    };
    symbols->abiVersion =
        reinterpret_cast<decltype(symbols->abiVersion)>(find("nativecore_abi_version"));
    symbols->post = reinterpret_cast<decltype(symbols->post)>(find("nativecore_post"));
    symbols->callSync = reinterpret_cast<decltype(symbols->callSync)>(find("nativecore_call_sync"));
    symbols->free = reinterpret_cast<decltype(symbols->free)>(find("nativecore_free"));
    // Checked after all lookups, so a library that lacks a function is reported for that and not
    // for its version.
    const std::uint32_t version = symbols->abiVersion();
    if (version != NATIVECORE_ABI_VERSION) {
        ::dlclose(handle);
        throw NativeCoreLoadError("The native core library speaks boundary version " +
                                  std::to_string(version) + ", the application " +
                                  std::to_string(NATIVECORE_ABI_VERSION) + ".");
    }
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<NativeCoreLibrary>(
        new NativeCoreLibrary(path, handle, std::move(symbols)));
}

NativeCoreLibrary::NativeCoreLibrary(QString path, void* handle, std::unique_ptr<Symbols> symbols)
    : path_(std::move(path)), handle_(handle), symbols_(std::move(symbols)),
      // The last owner may let go of it inside a reply it is delivering: it is deleted later.
      dispatcher_(new QObject, [](QObject* dispatcher) { dispatcher->deleteLater(); }) {}

NativeCoreLibrary::~NativeCoreLibrary() {
    // The library stays mapped: the core's worker threads live as long as the process and may
    // still run its code.
    (void)handle_;
}

void NativeCoreLibrary::onReply(void* port, const std::uint8_t* reply, std::size_t length) {
    // On a core thread: copy the reply now (it is the core's), finish on the dispatcher's thread.
    auto* call = static_cast<PendingCall*>(port);
    QByteArray bytes(reinterpret_cast<const char*>(reply), static_cast<qsizetype>(length));
    // Always queued, even if the reply comes on the dispatcher's own thread, so a caller never
    // resumes inside its own post. The lambda deletes the call, so the core must reply exactly
    // once to each post.
    QMetaObject::invokeMethod(
        call->dispatcher.get(),
        [call, bytes = std::move(bytes)]() mutable {
            call->reply.complete(std::move(bytes));
            delete call;
        },
        Qt::QueuedConnection);
}

QCoro::Task<QByteArray> NativeCoreLibrary::call(std::uint32_t operation, QByteArray arguments) {
    auto* pending = new PendingCall{dispatcher_, {}};
    // Copied before posting, because from then on the PendingCall belongs to onReply() and may be
    // gone at any time.
    const support::PendingCompletion<QByteArray> reply = pending->reply;
    symbols_->post(operation, reinterpret_cast<const std::uint8_t*>(arguments.constData()),
                   static_cast<std::size_t>(arguments.size()), &NativeCoreLibrary::onReply,
                   pending);
    // The optional is dereferenced unchecked on the next line, so this wait must end only with a
    // reply; a time limit here would need a branch for the empty case.
    const std::optional<QByteArray> bytes = co_await reply.wait(std::chrono::milliseconds(-1));
    co_return QByteArray(replyResult(*bytes).toByteArray());
}

QCoro::Task<QByteArray> NativeCoreLibrary::call(std::uint32_t operation) {
    return call(operation, QByteArray());
}

QByteArray NativeCoreLibrary::callSync(std::uint32_t operation, const QByteArray& arguments) {
    const nativecore_reply reply =
        symbols_->callSync(operation, reinterpret_cast<const std::uint8_t*>(arguments.constData()),
                           static_cast<std::size_t>(arguments.size()));
    // Null data is the core's sign that it could not allocate a reply, so there is nothing to
    // free.
    if (!reply.data) {
        throw NativeCoreFailure(QStringLiteral("The native core had no memory for its reply."));
    }
    const QByteArray bytes(reinterpret_cast<const char*>(reply.data),
                           static_cast<qsizetype>(reply.len));
    // The core allocated the reply, so the core's own function must free it. This comes before
    // replyResult(), which may throw and would otherwise leak the memory.
    symbols_->free(reply.data);
    return replyResult(bytes).toByteArray();
}

QCoro::Task<> NativeCoreLibrary::initApp() {
    // The result is of no use, but the await is: it makes a failed start-up surface as an
    // exception.
    const QByteArray result = co_await call(kInitApp);
    (void)result;
}

} // namespace mivo::devices
