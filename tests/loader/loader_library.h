#pragma once

#include "components/loader/qv_mculoader.h"

#include <string>

// QV_MCULoader.dll loaded from the test program's folder, bound by name the
// way the program binds it.
struct LoaderLibrary {
    LoaderLibrary();
    ~LoaderLibrary();

    HMODULE module = nullptr;
    QvConsoleMainFn consoleMain = nullptr;
    QvGetPercentCompleteFn getPercentComplete = nullptr;
    QvSetPercentCompleteFn setPercentComplete = nullptr;
};

std::string programFolder();
