#pragma once
// The remote control on the session bus, for programs that would rather
// call methods and follow a property than run a command:
//
//   name       com.holvena.Pd7
//   object     /com/holvena/Pd7
//   interface  com.holvena.Pd7.Control
//     Play(s mood)         a mood id ("3601") or name ("出场音效")
//     PlayId(u id)
//     Stop()  Show()  Toggle()
//     SetVolume(i volume)  0..100
//     SetHotKeys(b on)
//     SetOutput(s output)  "card", "default" or an output's name (--output)
//     property Output s (read)   that choice
//     property PlayingMood u (read)   the mood that plays, 0 when none;
//       org.freedesktop.DBus.Properties.PropertiesChanged on each change
//
// An unknown mood or a shared name fails with com.holvena.Pd7.Error.UnknownMood,
// a mood that cannot play with com.holvena.Pd7.Error.PlayFailed and the
// message a click would show (at once: no window opens for a call), a
// volume out of range with org.freedesktop.DBus.Error.InvalidArgs.
#include "remote/RemoteControl.h"

#include <memory>

class QTimer;

namespace pd7 {

class ControlBus {
public:
    static constexpr const char* kServiceName = "com.holvena.Pd7";
    static constexpr const char* kObjectPath = "/com/holvena/Pd7";
    static constexpr const char* kInterfaceName = "com.holvena.Pd7.Control";

    explicit ControlBus(IRemoteControl& control);
    ~ControlBus();
    ControlBus(const ControlBus&) = delete;
    ControlBus& operator=(const ControlBus&) = delete;

    // Exports the object and takes the name on the session bus; false (with
    // a trace) when there is no bus (DBUS_SESSION_BUS_ADDRESS unset) or the
    // name is taken.
    bool Register();
    // Compares the playing mood with the last one told and signals a change;
    // call when a mood may have started or stopped.
    void CheckPlaying();

private:
    class Object;
    IRemoteControl& m_control;
    std::unique_ptr<Object> m_object;
    std::unique_ptr<QTimer> m_poll;
    MoodId m_told = 0;
    bool m_registered = false;
};

} // namespace pd7
