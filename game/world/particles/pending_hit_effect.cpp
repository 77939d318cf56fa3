// The hit-effect model, for the scene set-up until it is built.
#include "game/world/particles/pending_hit_effect.h"
#include "game/world/particles/particles.h"

// 0x41A6C3 load_hit_effect_model: clears the two hit-effect list words and
// loads the model. PLACEHOLDER: clears the two words and loads nothing;
// every register but eax kept.
void sub_0041A6C3() {
    LiftedFrame f = lifted_enter(0x41A6C3);
    particle_list_b_head.set(0);
    particle_list_b_tail.set(0);
    lifted_return(f);
}
LIFTED_FUNCTION(0x41A6C3, sub_0041A6C3);
