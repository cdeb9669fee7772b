#pragma once

#include <QString>
#include <mpv/client.h>
#include <mpv/render.h>

namespace mivo::editor {

// libmpv, loaded the first time a player needs it rather than with the program: it and what it
// pulls in (the codecs, the scalers, the audio and window back ends) take a large part of a start
// and of idle memory, and a booth that shows no video never needs them. The table holds the
// client functions the players call, under their own names without the prefix.
struct MpvLibrary {
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminate_destroy;
    decltype(&::mpv_set_option_string) set_option_string;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback;
    decltype(&::mpv_set_property_async) set_property_async;
    decltype(&::mpv_get_property_string) get_property_string;
    decltype(&::mpv_command_async) command_async;
    decltype(&::mpv_wait_event) wait_event;
    decltype(&::mpv_free) free;
    decltype(&::mpv_error_string) error_string;
    decltype(&::mpv_render_context_create) render_context_create;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback;
    decltype(&::mpv_render_context_update) render_context_update;
    decltype(&::mpv_render_context_render) render_context_render;
    decltype(&::mpv_render_context_free) render_context_free;

    // The library, loaded on the first call and kept for the rest of the run (its threads may
    // still be ending players); null when it is missing or lacks a function, and then on every
    // later call too. Thread-safe.
    static const MpvLibrary* get();
};

// The library's file name, as the dynamic loader looks it up.
const char* mpvLibraryName();

// Whether the dynamic loader would find the library, decided without loading it: a folder of
// LD_LIBRARY_PATH holds the file, or the loader's cache of installed libraries names it.
bool mpvLibraryInstalled();

// The same decision for any library file name, a search path of folders separated by colons and
// a loader cache file.
bool libraryInstalled(const QString& name, const QString& searchPath, const QString& cacheFile);

} // namespace mivo::editor
