#include "gpu/ops/ui_operation.h"

#include "gpu/renderer_mode.h"

// NOT BUILT YET: the UI blit kinds on the GPU. Until they come, a UI blit in
// direct mode stops rather than drawing nothing.
void run_ui_operation(const UiRegisterSnapshot&, uint32_t va) {
    fatal_format("the GPU UI blit of %08x is not built yet; set TS_RENDERER=software to play on the software path",
                 va);
}
