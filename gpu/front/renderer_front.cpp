/*
 * Holds the one shared front, built on the first call.
 */
#include "gpu/front/renderer_front.h"

RendererFront& renderer_front() {
    static RendererFront front;
    return front;
}
