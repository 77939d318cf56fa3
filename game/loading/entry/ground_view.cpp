// The ground record's update at every motion step: a ground model laid on
// the ground under the object and, for the player's kind-2 record, the
// player drawn into the 128 x 256 ground view.
#include "game/app/app_globals.h"
#include "game/collision/collision.h"
#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"
#include "game/loading/entry/entry.h"
#include "game/platform/platform.h"
#include "game/render/render.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t GROUND_RAISE = 10;
constexpr int32_t FLAT_NORMAL_Y = -32767;
constexpr uint32_t HEADING_MASK = 4095, ANGLE_TURN = 1024;
constexpr uint32_t CAMERA_HEIGHT_MODE1 = 450, CAMERA_HEIGHT = 600, CAMERA_BACK = 300;
constexpr uint32_t BLOCK_VALUE = 2, GROUND_VIEW_BLOCK_VALUE = 27;

void put_vec(uint32_t va, uint32_t x, uint32_t y, uint32_t z) {
    write_u32(va, x);
    write_u32(va + 4, y);
    write_u32(va + 8, z);
}

// The update's frame, below ebp: the ground point, the normal, three
// unused corners and the orientation.
constexpr uint32_t U_POINT = 0x0C, U_NORMAL = 0x18, U_CORNERS = 0x3C, U_MATRIX = 0x60, U_LOCALS = 0x60;
// The render's frame: the object's place, the camera, the ground point, the
// direction and the orientation.
constexpr uint32_t R_OBJECT = 0x0C, R_CAMERA = 0x18, R_GROUND = 0x24, R_DIRECTION = 0x30, R_MATRIX = 0x54,
                   R_LOCALS = 0x54;

}  // namespace

// 0x43E9AA update_ground_record: eax = object. Unless its index is 16, the
// ground point is its 3D object's x and z at its ground height - 10, the
// normal its ground triangle's, else (0, -32767, 0). A record without an
// object node turns kind 1. Kind 1 shows the first model there, turned
// with the heading, and runs the item pass; any other kind shows the
// second model there, draw-disabled, and renders the ground view. The
// ground point starts at (0, 0, 0), for a 3D object that names no node.
// Every register but eax kept.
void sub_0043E9AA() {
    LiftedFrame f = lifted_enter(0x43E9AA);
    if (stack_check(f, U_LOCALS + 24)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX_TO_EBP);
    g.ebp = g.esp;
    g.esp -= U_LOCALS;
    g.esi = g.eax;
    if (read_u32(g.esi + OBJ_GROUND_RECORD) == NO_GROUND_RECORD) goto done;
    g.edi = ground_record(read_u32(g.esi + OBJ_GROUND_RECORD));
    put_vec(g.ebp - U_POINT, 0, 0, 0);
    g.eax = read_u32(g.esi + GO_NODE);
    g.edx = g.ebp - U_POINT;
    if (call_direct(f, 0x43E9E5, node_get_position)) return;
    if (read_u32(g.esi + OBJ_GROUND_TRIANGLE) != 0) {
        guest_push32(g.ebp - U_NORMAL);
        g.eax = read_u32(g.esi + OBJ_GROUND_TRIANGLE);
        g.edx = g.ebp - U_CORNERS;
        g.ebx = g.ebp - U_CORNERS + 12;
        g.ecx = g.ebp - U_CORNERS + 24;
        if (call_direct(f, 0x43EA0F, triangle_get_corners)) return;
    } else {
        put_vec(g.ebp - U_NORMAL, 0, static_cast<uint32_t>(FLAT_NORMAL_Y), 0);
    }
    write_u32(g.ebp - U_POINT + 4, read_u32(g.esi + OBJ_GROUND_HEIGHT) - GROUND_RAISE);
    if (read_u32(g.edi + GROUND_OBJECT_NODE) == 0) write_u8(g.edi + GROUND_KIND, 1);
    if (read_u8(g.edi + GROUND_KIND) == 1) {
        g.eax = read_u32(g.edi + GROUND_NODE_B);
        if (call_direct(f, 0x43EA54, node_hide)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_A);
        if (call_direct(f, 0x43EA5C, node_show)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_A);
        g.edx = g.ebp - U_POINT;
        if (call_direct(f, 0x43EA67, node_set_position)) return;
        g.edx = ((HEADING_MASK - read_u32(g.esi + OBJECT_YAW)) - ANGLE_TURN) & HEADING_MASK;
        g.eax = g.ebp - U_NORMAL;
        g.ebx = g.ebp - U_MATRIX;
        if (call_direct(f, 0x43EA88, matrix_from_direction_b)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_A);
        g.edx = g.ebp - U_MATRIX;
        if (call_direct(f, 0x43EA93, node_set_orientation)) return;
        g.eax = g.esi;
        g.edx = g.edi;
        if (call_direct(f, 0x43EA9C, visit_ground_items)) return;
    } else {
        g.eax = read_u32(g.edi + GROUND_NODE_A);
        if (call_direct(f, 0x43EAAA, node_hide)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_B);
        if (call_direct(f, 0x43EAB2, node_show)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_B);
        if (call_direct(f, 0x43EABA, node_disable_draw)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_B);
        g.edx = g.ebp - U_POINT;
        if (call_direct(f, 0x43EAC5, node_set_position)) return;
        g.eax = g.ebp - U_NORMAL;
        g.edx = 0;
        g.ebx = g.ebp - U_MATRIX;
        if (call_direct(f, 0x43EAD6, matrix_from_direction_b)) return;
        g.eax = read_u32(g.edi + GROUND_NODE_B);
        g.edx = g.ebp - U_MATRIX;
        if (call_direct(f, 0x43EAE1, node_set_orientation)) return;
        g.eax = g.esi;
        g.edx = g.edi;
        if (call_direct(f, 0x43EAEA, render_ground_view)) return;
    }
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX_TO_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43E9AA, sub_0043E9AA);

// 0x43EB14 visit_ground_items: eax = object, edx = its record; the item
// pass of the record's first model with ground_item_noop, the object's
// index in ground_record_count meanwhile. edx not kept.
void sub_0043EB14() {
    LiftedFrame f = lifted_enter(0x43EB14);
    if (stack_check(f, 4)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI);
    g.esi = ground_record_count.get();
    ground_record_count.set(read_u32(g.eax + OBJ_GROUND_RECORD));
    g.eax = read_u32(g.edx + GROUND_NODE_A);
    g.edx = 0x43ED74;  // ground_item_noop
    if (call_direct(f, 0x43EB50, node_for_each_item)) return;
    ground_record_count.set(g.esi);
    guest_pop_registers(SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EB14, sub_0043EB14);

// 0x43EB67 render_ground_view: eax = object, edx = its record. Places the
// ground-view camera 450 (motion mode 1) or 600 above and 300 behind the
// object's 3D object, aims it at the second model, renders the 3D object
// alone from it into ground_view_target at 128 x 256 with block value 2 as
// 27, then hangs the 3D object back under the root and gives the
// full-screen view back. A target of 0 (no material of its name) renders
// nothing and changes nothing. edx not kept.
void sub_0043EB67() {
    LiftedFrame f = lifted_enter(0x43EB67);
    if (stack_check(f, R_LOCALS + 20)) return;
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.ebp = g.esp;
    g.esp -= R_LOCALS;
    g.esi = g.eax;
    g.edi = g.edx;
    if (ground_view_target.get() == 0) goto done;
    put_vec(g.ebp - R_OBJECT, 0, 0, 0);
    put_vec(g.ebp - R_GROUND, 0, 0, 0);
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    g.edx = g.ebp - R_OBJECT;
    if (call_direct(f, 0x43EB9A, node_get_position)) return;
    {
        const uint32_t h = read_u32(g.esi + OBJ_MOTION_MODE) == 1 ? CAMERA_HEIGHT_MODE1 : CAMERA_HEIGHT;
        put_vec(g.ebp - R_CAMERA, read_u32(g.ebp - R_OBJECT), read_u32(g.ebp - R_OBJECT + 4) - h,
                read_u32(g.ebp - R_OBJECT + 8) - CAMERA_BACK);
    }
    g.eax = ground_view_camera.get();
    g.edx = g.ebp - R_CAMERA;
    if (call_direct(f, 0x43EBD6, node_set_position)) return;
    g.eax = read_u32(g.edi + GROUND_NODE_B);
    g.edx = g.ebp - R_GROUND;
    if (call_direct(f, 0x43EBE1, node_get_position)) return;
    g.eax = g.ebp - R_GROUND;
    g.edx = g.ebp - R_CAMERA;
    g.ebx = g.ebp - R_DIRECTION;
    if (call_direct(f, 0x43EBF0, vector_sub)) return;
    g.eax = g.ebp - R_DIRECTION;
    g.edx = g.ebp - R_DIRECTION;
    if (call_direct(f, 0x43EBFB, vector_normalize)) return;
    g.eax = g.ebp - R_DIRECTION;
    g.edx = 0;
    g.ebx = g.ebp - R_MATRIX;
    if (call_direct(f, 0x43EC08, matrix_from_direction)) return;
    g.eax = ground_view_camera.get();
    g.edx = g.ebp - R_MATRIX;
    if (call_direct(f, 0x43EC15, node_set_orientation)) return;
    g.eax = GROUND_VIEW_WIDTH;
    g.edx = GROUND_VIEW_HEIGHT;
    if (call_direct(f, 0x43EC24, set_viewport_size)) return;
    guest_push32(GROUND_VIEW_FOCAL);
    g.eax = GROUND_VIEW_WIDTH;
    g.edx = GROUND_VIEW_HEIGHT;
    g.ebx = 0;
    g.ecx = 0;
    if (call_direct(f, 0x43EC3C, set_view_window)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    if (call_direct(f, 0x43EC44, node_detach)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    g.edx = ground_view_camera.get();
    if (call_direct(f, 0x43EC52, node_attach)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    g.edx = BLOCK_VALUE;
    g.ebx = GROUND_VIEW_BLOCK_VALUE;
    if (call_direct(f, 0x43EC64, file_replace_block_value)) return;
    g.eax = ground_view_camera.get();
    g.edx = ground_view_target.get();
    if (call_direct(f, 0x43EC75, render_frame_from)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    g.edx = GROUND_VIEW_BLOCK_VALUE;
    g.ebx = BLOCK_VALUE;
    if (call_direct(f, 0x43EC87, file_replace_block_value)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    if (call_direct(f, 0x43EC8F, node_detach)) return;
    g.eax = read_u32(g.edi + GROUND_OBJECT_NODE);
    g.edx = 0;
    if (call_direct(f, 0x43EC9B, node_attach)) return;
    g.eax = screen_width.get();
    g.edx = screen_height.get();
    if (call_direct(f, 0x43ECAC, set_viewport_size)) return;
    guest_push32(SCREEN_VIEW_FOCAL);
    g.eax = screen_width.get();
    g.edx = screen_height.get();
    g.ebx = 0;
    g.ecx = 0;
    if (call_direct(f, 0x43ECCA, set_view_window)) return;
    g.eax = location_far_distance.get();
    if (call_direct(f, 0x43ECD4, set_far_distance)) return;
    g.eax = GAME_VIEW_NEAR;
    if (call_direct(f, 0x43ECDE, set_near_distance)) return;
done:
    g.esp = g.ebp;
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43EB67, sub_0043EB67);

// 0x43ED74 ground_item_noop: eax = a node item; does nothing.
void sub_0043ED74() {
    LiftedFrame f = lifted_enter(0x43ED74);
    lifted_return(f);
}
LIFTED_FUNCTION(0x43ED74, sub_0043ED74);
