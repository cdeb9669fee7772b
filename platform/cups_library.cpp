/*
 * Opens the CUPS library at run time and collects the addresses of the printing functions in one
 * table, so the program can start on a machine without it. The first call of get() or loadError()
 * does the loading, and both use the same result from then on. Callers check get() for null and
 * take the reason from loadError().
 */
#include "platform/cups_library.h"

#include "platform/loaded_library.h"

namespace platform {
namespace {

// The file of the library's second major version, the one these functions are declared for.
constexpr char kLibraryName[] = "libcups.so.2";

// The library is declared first, so it is open when the constructor body looks up the names.
struct Loaded {
    LoadedLibrary library{kLibraryName};
    CupsLibrary table{};
    bool complete = false;

    Loaded() {
        auto& t = table;
        // All or nothing: the first name that is missing ends the chain and complete stays false,
        // so a partly filled table is not handed out.
        complete = library.resolve("cupsAddOption", t.cupsAddOption) &&
                   library.resolve("cupsCancelJob2", t.cupsCancelJob2) &&
                   library.resolve("cupsCreateJob", t.cupsCreateJob) &&
                   library.resolve("cupsDoRequest", t.cupsDoRequest) &&
                   library.resolve("cupsEncryption", t.cupsEncryption) &&
                   library.resolve("cupsFinishDocument", t.cupsFinishDocument) &&
                   library.resolve("cupsFreeDests", t.cupsFreeDests) &&
                   library.resolve("cupsFreeOptions", t.cupsFreeOptions) &&
                   library.resolve("cupsGetDefault2", t.cupsGetDefault2) &&
                   library.resolve("cupsGetFd", t.cupsGetFd) &&
                   library.resolve("cupsGetNamedDest", t.cupsGetNamedDest) &&
                   library.resolve("cupsLastErrorString", t.cupsLastErrorString) &&
                   library.resolve("cupsServer", t.cupsServer) &&
                   library.resolve("cupsSetServer", t.cupsSetServer) &&
                   library.resolve("cupsStartDocument", t.cupsStartDocument) &&
                   library.resolve("cupsWriteRequestData", t.cupsWriteRequestData) &&
                   library.resolve("httpAssembleURIf", t.httpAssembleURIf) &&
                   library.resolve("httpClose", t.httpClose) &&
                   library.resolve("httpConnect2", t.httpConnect2) &&
                   library.resolve("ippAddString", t.ippAddString) &&
                   library.resolve("ippAddStrings", t.ippAddStrings) &&
                   library.resolve("ippDelete", t.ippDelete) &&
                   library.resolve("ippFindAttribute", t.ippFindAttribute) &&
                   library.resolve("ippFirstAttribute", t.ippFirstAttribute) &&
                   library.resolve("ippGetBoolean", t.ippGetBoolean) &&
                   library.resolve("ippGetCount", t.ippGetCount) &&
                   library.resolve("ippGetGroupTag", t.ippGetGroupTag) &&
                   library.resolve("ippGetInteger", t.ippGetInteger) &&
                   library.resolve("ippGetName", t.ippGetName) &&
                   library.resolve("ippGetStatusCode", t.ippGetStatusCode) &&
                   library.resolve("ippGetString", t.ippGetString) &&
                   library.resolve("ippNewRequest", t.ippNewRequest) &&
                   library.resolve("ippNextAttribute", t.ippNextAttribute) &&
                   library.resolve("ippPort", t.ippPort);
    }
};

// The static is initialised once even when several threads arrive together; the others wait until
// the table is ready. A failed load is kept as well, so installing the library later takes effect
// only after a restart.
const Loaded& loaded() {
    // Never unloaded: a print job or a spooler call may be running on another thread at exit.
    static const Loaded* const once = new Loaded();
    return *once;
}

} // namespace

// Returns null, rather than throwing, when the library or one of its functions is missing. A
// pointer that was returned stays valid for the rest of the run, because the object behind it is
// not destroyed.
const CupsLibrary* CupsLibrary::get() {
    const Loaded& library = loaded();
    return library.complete ? &library.table : nullptr;
}

// Loads the library too if nothing has done so yet. The reference stays valid as long as the table
// does.
const std::string& CupsLibrary::loadError() {
    return loaded().library.error();
}

} // namespace platform
