// The mesh renderer's near-plane face clipper.
#include "game/render/render.h"

// 0x479320 clip_face_at_near_plane: eax = FaceBlock, edx = node, ebx = a
// visible face crossing the near plane; cuts it into pieces in front of the
// plane. PLACEHOLDER: the face is hidden (flag 0x01 ORed in) and nothing is
// queued; ecx, esi, edi, ebp kept.
void sub_00479320() {
    LiftedFrame f = lifted_enter(0x479320);
    GuestContext& g = guest();
    write_u32(g.ebx + FACE_FLAGS, read_u32(g.ebx + FACE_FLAGS) | FACE_HIDDEN);
    lifted_return(f);
}
LIFTED_FUNCTION(0x479320, sub_00479320);
