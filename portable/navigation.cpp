#include "portable/navigation.h"

namespace {
// dialog, step, back, back once DSP1 done, continue, continue once MCU done
const PageRoute kRoutes[] = {
    {183, 1, kNoPage, kNoPage, 179, kNoPage}, // welcome
    {179, 2, 183, kNoPage, 130, kNoPage},     // settings
    {130, 3, 179, kNoPage, 163, kNoPage},     // licence
    {163, 4, 130, kNoPage, 165, kNoPage},     // upgrade folder
    {165, 5, 163, kNoPage, 182, kNoPage},     // serial port
    {182, 6, 165, kNoPage, 101, kNoPage},     // standby, first visit
    {101, 7, 182, 168, 166, kNoPage},         // download mode
    {166, 8, 101, kNoPage, 168, kNoPage},     // DSP/MCU upgrade
    {168, 9, 166, kNoPage, 101, 164},         // normal mode
    {164, 10, 168, kNoPage, 136, kNoPage},    // turn on
    {136, 11, 164, kNoPage, 140, kNoPage},    // video upgrade
    {140, 12, 136, kNoPage, 167, kNoPage},    // standby, second visit
    {167, 13, 140, kNoPage, 184, kNoPage},    // reset
    {184, 14, kNoPage, kNoPage, kNoPage, kNoPage}, // congratulations
};
} // namespace

const PageRoute* FindRoute(unsigned dialog) {
    for (const PageRoute& route : kRoutes) {
        if (route.dialog == dialog) {
            return &route;
        }
    }
    return nullptr;
}

unsigned BackTarget(unsigned dialog, const UpgradeProgress& progress) {
    const PageRoute* route = FindRoute(dialog);
    if (route == nullptr) {
        return kNoPage;
    }
    return progress.dsp1Done && route->backOnceDsp1Done != kNoPage ? route->backOnceDsp1Done
                                                                    : route->back;
}

unsigned ContinueTarget(unsigned dialog, const UpgradeProgress& progress) {
    const PageRoute* route = FindRoute(dialog);
    if (route == nullptr) {
        return kNoPage;
    }
    return progress.mcuDone && route->nextOnceMcuDone != kNoPage ? route->nextOnceMcuDone
                                                                  : route->next;
}

int StepOfPage(unsigned dialog) {
    const PageRoute* route = FindRoute(dialog);
    return route != nullptr ? route->step : 0;
}
