/*
 * Fills a table of function pointers from SDL2 and the PulseAudio client library at run time, so
 * the program itself needs neither to start. Get() runs Load once, Load opens both libraries and
 * Find looks up one function at a time. The outcome is kept for the run, a failure as well as a
 * success, and a caller gets either a complete table or null.
 */
#include "player/SoundLibraries.h"

#include "platform/DebugOutput.h"

#include <dlfcn.h>

namespace pd7 {

namespace {

// The handle goes to the caller and nothing here closes it, since the table's pointers lead into
// the library's code.
void* Open(const char* name)
{
    // RTLD_NOW resolves what the library needs right here, so a missing dependency fails this call
    // and not some later one. RTLD_LOCAL keeps its symbols out of the lookup of libraries loaded
    // afterwards.
    void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!library) DebugOutput("SoundLibraries: %s\n", dlerror());
    return library;
}

// The pointer type comes from the table's field, so the cast follows the declaration in SDL's or
// PulseAudio's own header. Only the name string has to be kept right by hand.
template <typename Function>
bool Find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (!function) DebugOutput("SoundLibraries: %s has no %s\n", "a sound library", name);
    return function != nullptr;
}

bool Load(SoundLibraries& l)
{
    // Both are opened before either is tested, so that two missing libraries give two messages.
    void* sdl = Open("libSDL2-2.0.so.0");
    void* pulse = Open("libpulse.so.0");
    if (!sdl || !pulse) return false;
    // The chain stops at the first name that is not found, leaving the later fields null. A field
    // added to SoundLibraries needs its Find here, or it stays null in a table that counts as
    // loaded.
    return Find(sdl, "SDL_SetHint", l.SetHint) && Find(sdl, "SDL_GetHint", l.GetHint) &&
           Find(sdl, "SDL_GetError", l.GetError) && Find(sdl, "SDL_InitSubSystem", l.InitSubSystem) &&
           Find(sdl, "SDL_QuitSubSystem", l.QuitSubSystem) && Find(sdl, "SDL_OpenAudioDevice", l.OpenAudioDevice) &&
           Find(sdl, "SDL_CloseAudioDevice", l.CloseAudioDevice) &&
           Find(sdl, "SDL_PauseAudioDevice", l.PauseAudioDevice) &&
           Find(sdl, "SDL_GetAudioDeviceStatus", l.GetAudioDeviceStatus) &&
           Find(sdl, "SDL_GetCurrentAudioDriver", l.GetCurrentAudioDriver) &&
           Find(sdl, "SDL_GetDefaultAudioInfo", l.GetDefaultAudioInfo) &&
           Find(sdl, "SDL_GetNumAudioDevices", l.GetNumAudioDevices) &&
           Find(sdl, "SDL_GetAudioDeviceName", l.GetAudioDeviceName) && Find(sdl, "SDL_free", l.Free) &&
           Find(pulse, "pa_mainloop_new", l.mainloop_new) && Find(pulse, "pa_mainloop_free", l.mainloop_free) &&
           Find(pulse, "pa_mainloop_get_api", l.mainloop_get_api) &&
           Find(pulse, "pa_mainloop_prepare", l.mainloop_prepare) &&
           Find(pulse, "pa_mainloop_poll", l.mainloop_poll) &&
           Find(pulse, "pa_mainloop_dispatch", l.mainloop_dispatch) &&
           Find(pulse, "pa_context_new", l.context_new) && Find(pulse, "pa_context_connect", l.context_connect) &&
           Find(pulse, "pa_context_disconnect", l.context_disconnect) &&
           Find(pulse, "pa_context_unref", l.context_unref) &&
           Find(pulse, "pa_context_get_state", l.context_get_state) &&
           Find(pulse, "pa_context_get_server_info", l.context_get_server_info) &&
           Find(pulse, "pa_operation_unref", l.operation_unref) &&
           Find(pulse, "pa_threaded_mainloop_new", l.threaded_mainloop_new) &&
           Find(pulse, "pa_threaded_mainloop_free", l.threaded_mainloop_free) &&
           Find(pulse, "pa_threaded_mainloop_start", l.threaded_mainloop_start) &&
           Find(pulse, "pa_threaded_mainloop_stop", l.threaded_mainloop_stop) &&
           Find(pulse, "pa_threaded_mainloop_lock", l.threaded_mainloop_lock) &&
           Find(pulse, "pa_threaded_mainloop_unlock", l.threaded_mainloop_unlock) &&
           Find(pulse, "pa_threaded_mainloop_get_api", l.threaded_mainloop_get_api) &&
           Find(pulse, "pa_context_set_state_callback", l.context_set_state_callback) &&
           Find(pulse, "pa_context_set_subscribe_callback", l.context_set_subscribe_callback) &&
           Find(pulse, "pa_context_subscribe", l.context_subscribe) &&
           Find(pulse, "pa_context_get_sink_info_list", l.context_get_sink_info_list) &&
           Find(pulse, "pa_proplist_gets", l.proplist_gets);
}

} // namespace

const SoundLibraries* SoundLibraries::Get()
{
    // The table has to be set up before the line below fills it. That line runs on the first call
    // only, so a failed load is not tried again.
    static SoundLibraries libraries;
    static const bool loaded = Load(libraries);
    return loaded ? &libraries : nullptr;
}

} // namespace pd7
