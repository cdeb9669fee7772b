#pragma once

#include <cups/cups.h>
#include <string>

// libcups, opened with the first call to the print spooler or the first print rather than with
// the native core: it and what it pulls in (gnutls, Kerberos, Avahi and their kin, some eighteen
// libraries) cost the booth's start several milliseconds and memory, and nothing asks the
// spooler before the operator has signed in. The table holds the functions the spooler and the
// print job call, under their own names.
namespace platform {

struct CupsLibrary {
    decltype(&::cupsAddOption) cupsAddOption;
    decltype(&::cupsCancelJob2) cupsCancelJob2;
    decltype(&::cupsCreateJob) cupsCreateJob;
    decltype(&::cupsDoRequest) cupsDoRequest;
    decltype(&::cupsEncryption) cupsEncryption;
    decltype(&::cupsFinishDocument) cupsFinishDocument;
    decltype(&::cupsFreeDests) cupsFreeDests;
    decltype(&::cupsFreeOptions) cupsFreeOptions;
    decltype(&::cupsGetDefault2) cupsGetDefault2;
    decltype(&::cupsGetFd) cupsGetFd;
    decltype(&::cupsGetNamedDest) cupsGetNamedDest;
    decltype(&::cupsLastErrorString) cupsLastErrorString;
    decltype(&::cupsServer) cupsServer;
    decltype(&::cupsSetServer) cupsSetServer;
    decltype(&::cupsStartDocument) cupsStartDocument;
    decltype(&::cupsWriteRequestData) cupsWriteRequestData;
    decltype(&::httpAssembleURIf) httpAssembleURIf;
    decltype(&::httpClose) httpClose;
    decltype(&::httpConnect2) httpConnect2;
    decltype(&::ippAddString) ippAddString;
    decltype(&::ippAddStrings) ippAddStrings;
    decltype(&::ippDelete) ippDelete;
    decltype(&::ippFindAttribute) ippFindAttribute;
    decltype(&::ippFirstAttribute) ippFirstAttribute;
    decltype(&::ippGetBoolean) ippGetBoolean;
    decltype(&::ippGetCount) ippGetCount;
    decltype(&::ippGetGroupTag) ippGetGroupTag;
    decltype(&::ippGetInteger) ippGetInteger;
    decltype(&::ippGetName) ippGetName;
    decltype(&::ippGetStatusCode) ippGetStatusCode;
    decltype(&::ippGetString) ippGetString;
    decltype(&::ippNewRequest) ippNewRequest;
    decltype(&::ippNextAttribute) ippNextAttribute;
    decltype(&::ippPort) ippPort;

    // The library, loaded on the first call and kept for the rest of the run; null when it is
    // missing or lacks one of the functions, and then on every later call too. Thread-safe.
    static const CupsLibrary* get();
    // Why `get()` gives null; empty when it does not.
    static const std::string& loadError();
};

} // namespace platform
