#pragma once
// Events that windows fire to their subscribers and then to their host.
#include "toolkit/core/Geometry.h"

#include <string>

namespace pd7 {

class SWindow;

enum EventCode : int {
    EVT_STATECHANGED = 8106,
    EVT_CMD = 10000,
    EVT_CTXMENU = 10001,
    EVT_SLIDER_POS = 17000,
};

struct EventArgs {
    explicit EventArgs(int c, SWindow* s) : code(c), sender(s) {}
    virtual ~EventArgs() = default;
    int code;
    SWindow* sender;
    int idFrom = 0;
    std::string nameFrom;
    bool handled = false;
};

struct EventCmd : EventArgs {
    explicit EventCmd(SWindow* s) : EventArgs(EVT_CMD, s) {}
};

// The point is in the host's client coordinates.
struct EventCtxMenu : EventArgs {
    EventCtxMenu(SWindow* s, Point p) : EventArgs(EVT_CTXMENU, s), pt(p) {}
    Point pt;
};

struct EventStateChanged : EventArgs {
    EventStateChanged(SWindow* s, unsigned o, unsigned n) : EventArgs(EVT_STATECHANGED, s), oldState(o), newState(n) {}
    unsigned oldState;
    unsigned newState;
};

struct EventSliderPos : EventArgs {
    EventSliderPos(SWindow* s, int p) : EventArgs(EVT_SLIDER_POS, s), pos(p) {}
    int pos;
};

} // namespace pd7
