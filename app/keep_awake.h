#pragma once
// Keeps Windows from sleeping while a transfer runs and over the whole span
// in which the unit is half upgraded: a unit that loses power or link in the
// middle of a write is the one disaster of an upgrade, and a PC that sleeps
// while the user moves the unit's switches often brings a USB adaptor back
// under another COM number. The display may still turn off.
//
// Holds nest: the first one asks Windows to keep the system running, the
// last one to go lets it sleep again, so that a transfer inside the span
// does not end the span's hold. The state belongs to the thread, and every
// hold is taken and let go on the user-interface thread.

#include <windows.h>

class CKeepSystemAwake {
public:
    CKeepSystemAwake();
    CKeepSystemAwake(const CKeepSystemAwake&) = delete;
    CKeepSystemAwake& operator=(const CKeepSystemAwake&) = delete;
    ~CKeepSystemAwake();

private:
    static int s_nHolds;
};
