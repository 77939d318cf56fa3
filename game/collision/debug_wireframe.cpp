// Debug views of the collision data over the finished 3D view: a mesh's
// triangles as a wireframe, one triangle's edges, and what the world holds
// for one collider (its centre, the triangles of a list and the contact the
// matching query finds on each). Nothing calls the last three in the game;
// they are reached through the lifted table. The return addresses of their
// calls, and of the wireframe's, are chosen in order inside each routine.
#include "game/collision/collision.h"

namespace {

// draw_collision_wireframe's frame above esp: the three view points and
// screen points of the current triangle, its index and the colour.
enum : uint32_t {
    WIRE_VIEW = 0x00,    // + 12 x corner
    WIRE_SCREEN = 0x24,  // + 8 x corner: x, y
    WIRE_INDEX = 0x3C,
    WIRE_COLOUR = 0x40,
};
inline constexpr uint32_t WIRE_FRAME = 0x44;

// The contact views' frame above esp.
enum : uint32_t {
    CV_VIEW = 0x00, CV_DIFFERENCE = 0x0C, CV_CENTRE_X = 0x18, CV_CENTRE_Y = 0x1C, CV_CONTACT = 0x20,
    CV_CONTACT_X = 0x2C, CV_CONTACT_Y = 0x30, CV_LOW = 0x34, CV_END = 0x40, CV_HIGH = 0x4C,
    CV_SURFACE = 0x58, CV_COLOUR_A = 0x5C, CV_COLOUR_B = 0x60, CV_CENTRE_SEEN = 0x64,
};
inline constexpr uint32_t CV_FRAME = 0x68;

enum class Seen { visible, hidden, unwound };

// A world point to the screen as the contact views do it: v = rotation x
// (p - the camera's position), drawable beyond view_near. ebp = the camera;
// the three calls return at site, site + 0x0E and site + 0x2A.
Seen to_screen(LiftedFrame& f, uint32_t site, uint32_t frame, uint32_t point, uint32_t screen_x) {
    GuestContext& g = guest();
    g.eax = point;
    g.edx = g.ebp + NODE_POSITION;
    g.ebx = frame + CV_DIFFERENCE;
    if (call_direct(f, ReturnVa::at(site), vector_sub)) return Seen::unwound;
    g.eax = g.ebp + NODE_VIEW_ROTATION;
    g.edx = frame + CV_DIFFERENCE;
    g.ebx = frame + CV_VIEW;
    if (call_direct(f, ReturnVa::at(site + 0x0E), matrix_transform_vector)) return Seen::unwound;
    if (read_i32(frame + CV_VIEW + 8) <= static_cast<int32_t>(view_near.get())) return Seen::hidden;
    g.eax = frame + CV_VIEW;
    g.edx = screen_x;
    g.ebx = screen_x + 4;
    if (call_direct(f, ReturnVa::at(site + 0x2A), project_point)) return Seen::unwound;
    return Seen::visible;
}

// The centre's dot in colour A; sets the centre-seen flag. False: return at once.
[[nodiscard]] bool draw_centre(LiftedFrame& f, uint32_t site, ReturnVa pixel_site, uint32_t frame) {
    GuestContext& g = guest();
    const Seen seen = to_screen(f, site, frame, g.esi, frame + CV_CENTRE_X);
    if (seen == Seen::unwound) return false;
    if (seen == Seen::hidden) return true;
    g.eax = read_u32(frame + CV_SURFACE);
    g.edx = read_u32(frame + CV_CENTRE_X);
    g.ebx = read_u32(frame + CV_CENTRE_Y);
    g.ecx = read_u32(frame + CV_COLOUR_A) & 0xFFFF;
    if (call_direct(f, pixel_site, put_pixel)) return false;
    write_u8(frame + CV_CENTRE_SEEN, 1);
    return true;
}

// The triangle of the link in edi.
uint32_t link_triangle() { return read_u32(read_u32(guest().edi + LINK_PAIR) + PAIR_KEY); }

// Pushes the collider's kind and loads the query's registers: eax triangle,
// edx collider, ebx radius, ecx the contact point.
void load_query(uint32_t frame) {
    GuestContext& g = guest();
    guest_push32(read_u8(g.esi + COLL_KIND));
    g.eax = link_triangle();
    g.edx = g.esi;
    g.ebx = read_u32(g.esi + COLL_RADIUS);
    g.ecx = frame + CV_CONTACT;
}

uint32_t sign_extended(uint32_t colour) { return static_cast<uint32_t>(static_cast<int16_t>(colour & 0xFFFF)); }
}  // namespace

// 0x45F264 draw_triangle_edges: eax = surface, edx = triangle, bx = colour;
// its edges 0-1, 1-2, 2-0 through draw_3d_line. ecx, esi, edi, ebp kept.
void sub_0045F264() {
    LiftedFrame f = lifted_enter(0x45F264);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esi = g.eax;
    g.edi = g.edx;
    g.ebp = sign_extended(g.ebx);
    static constexpr ReturnVa sites[3] = {0x45F27D, 0x45F28C, 0x45F29A};
    for (uint32_t i = 0; i < 3; ++i) {
        g.eax = g.esi;
        g.edx = read_u32(g.edi + 4 * i);
        g.ebx = read_u32(g.edi + 4 * ((i + 1) % 3));
        g.ecx = g.ebp;
        if (call_direct(f, sites[i], draw_3d_line)) return;
    }
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F264, sub_0045F264);

// 0x45F2A0 draw_collision_wireframe: eax = surface, edx = the mesh file's
// handle, ebx = colour (low 16 bits). Every triangle whose three corners lie
// beyond view_near, as three lines 0-1, 1-2, 2-0; the others not at all.
// ecx, esi, edi, ebp kept.
void sub_0045F2A0() {
    LiftedFrame f = lifted_enter(0x45F2A0);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= WIRE_FRAME;
    const uint32_t frame = g.esp;
    g.esi = g.eax;  // the surface
    write_u32(frame + WIRE_COLOUR, g.ebx);
    g.eax = g.edx;
    if (call_direct(f, 0x45F2B6, file_node_table)) return;
    g.edi = g.eax;  // the mesh record
    g.ebp = scene_root.get();
    static constexpr ReturnVa rotate_sites[3] = {0x45F2E5, 0x45F2FF, 0x45F319};
    static constexpr ReturnVa offset_sites[3] = {0x45F2F3, 0x45F30D, 0x45F327};
    static constexpr ReturnVa project_sites[3] = {0x45F36A, 0x45F386, 0x45F3A2};
    static constexpr ReturnVa line_sites[3] = {0x45F3CB, 0x45F3F1, 0x45F417};
    for (write_u32(frame + WIRE_INDEX, 0);
         read_i32(frame + WIRE_INDEX) < read_i32(g.edi + CMESH_TRIANGLE_COUNT);
         write_u32(frame + WIRE_INDEX, read_u32(frame + WIRE_INDEX) + 1)) {
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t triangle = read_u32(g.edi + CMESH_TRIANGLES) + TRIANGLE_SIZE * read_u32(frame + WIRE_INDEX);
            g.eax = g.ebp + NODE_VIEW_ROTATION;
            g.edx = read_u32(triangle + 4 * k);
            g.ebx = frame + WIRE_VIEW + 12 * k;
            if (call_direct(f, rotate_sites[k], matrix_transform_vector)) return;
            g.eax = frame + WIRE_VIEW + 12 * k;
            g.edx = g.ebp + NODE_VIEW_OFFSET;
            g.ebx = frame + WIRE_VIEW + 12 * k;
            if (call_direct(f, offset_sites[k], vector_add)) return;
        }
        bool drawable = true;
        for (uint32_t k = 0; k < 3 && drawable; ++k) {
            drawable = read_i32(frame + WIRE_VIEW + 12 * k + 8) > static_cast<int32_t>(view_near.get());
            if (!drawable) break;
            g.eax = frame + WIRE_VIEW + 12 * k;
            g.edx = frame + WIRE_SCREEN + 8 * k;
            g.ebx = frame + WIRE_SCREEN + 8 * k + 4;
            if (call_direct(f, project_sites[k], project_point)) return;
        }
        if (!drawable) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t from = frame + WIRE_SCREEN + 8 * k, to = frame + WIRE_SCREEN + 8 * ((k + 1) % 3);
            guest_push32(read_u32(frame + WIRE_COLOUR) & 0xFFFF);
            guest_push32(read_u32(to + 4));
            g.eax = g.esi;
            g.edx = read_u32(from);
            g.ebx = read_u32(from + 4);
            g.ecx = read_u32(to);
            if (call_direct(f, line_sites[k], draw_line)) return;
        }
    }
    g.esp += WIRE_FRAME;
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F2A0, sub_0045F2A0);

// 0x45EA00 draw_collider_contacts_a: eax = surface, edx = collider, ebx =
// colour A (the centre and the contact lines), ecx = colour B (boxes). The
// centre's dot; for every triangle of the floor contact list the three edges
// of its bounding box (from its corners) that meet at the minimum corner;
// and while the centre is seen, a line to each contact point. esi, edi, ebp
// kept.
void sub_0045EA00() {
    LiftedFrame f = lifted_enter(0x45EA00);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= CV_FRAME;
    const uint32_t frame = g.esp;
    write_u32(frame + CV_SURFACE, g.eax);
    write_u32(frame + CV_COLOUR_A, g.ebx);
    write_u32(frame + CV_COLOUR_B, g.ecx);
    g.esi = g.edx;
    g.ebp = scene_root.get();
    g.edi = read_u32(g.esi + COLL_FLOOR);
    write_u8(frame + CV_CENTRE_SEEN, 0);
    static constexpr ReturnVa box_sites[3] = {0x45EBA1, 0x45EBF0, 0x45EC3F};
    if (!draw_centre(f, 0x45EA3C, 0x45EA7E, frame)) return;
    for (; g.edi; g.edi = read_u32(g.edi + LINK_NEXT)) {
        for (uint32_t a = 0; a < 3; ++a) {
            const uint32_t t = link_triangle();
            int32_t lo = read_i32(read_u32(t) + 4 * a), hi = lo;
            for (uint32_t k = 1; k < 3; ++k) {
                const int32_t c = read_i32(read_u32(t + 4 * k) + 4 * a);
                lo = c < lo ? c : lo;
                hi = c > hi ? c : hi;
            }
            write_i32(frame + CV_LOW + 4 * a, lo);
            write_i32(frame + CV_HIGH + 4 * a, hi);
        }
        for (uint32_t a = 0; a < 3; ++a) {
            for (uint32_t k = 0; k < 3; ++k)
                write_u32(frame + CV_END + 4 * k, read_u32(frame + (k == a ? CV_HIGH : CV_LOW) + 4 * k));
            g.eax = read_u32(frame + CV_SURFACE);
            g.edx = frame + CV_LOW;
            g.ebx = frame + CV_END;
            g.ecx = sign_extended(read_u32(frame + CV_COLOUR_B));
            if (call_direct(f, box_sites[a], draw_3d_line)) return;
        }
        if (read_u8(frame + CV_CENTRE_SEEN) == 0) continue;
        load_query(frame);
        if (call_direct(f, 0x45EC68, collider_triangle_contact)) return;
        if (g.eax == 0) continue;
        const Seen seen = to_screen(f, 0x45EC8E, frame, frame + CV_CONTACT, frame + CV_CONTACT_X);
        if (seen == Seen::unwound) return;
        if (seen == Seen::hidden) continue;
        guest_push32(read_u32(frame + CV_COLOUR_A) & 0xFFFF);
        guest_push32(read_u32(frame + CV_CONTACT_Y));
        g.eax = read_u32(frame + CV_SURFACE);
        g.edx = read_u32(frame + CV_CENTRE_X);
        g.ebx = read_u32(frame + CV_CENTRE_Y);
        g.ecx = read_u32(frame + CV_CONTACT_X);
        if (call_direct(f, 0x45ECF5, draw_line)) return;
    }
    g.esp += CV_FRAME;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45EA00, sub_0045EA00);

// 0x45F104 draw_collider_contacts_b: eax = surface, edx = collider, ebx =
// colour A (the centre). While the centre is seen, for every triangle of the
// wall contact list with a height under the collider: the height point as a
// pixel 0xFF00 (when seen) and the triangle's edges in 0xFFFF. esi, edi, ebp
// kept.
void sub_0045F104() {
    LiftedFrame f = lifted_enter(0x45F104);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    g.esp -= CV_FRAME;
    const uint32_t frame = g.esp;
    write_u32(frame + CV_SURFACE, g.eax);
    write_u32(frame + CV_COLOUR_A, g.ebx);
    g.esi = g.edx;
    g.ebp = scene_root.get();
    g.edi = read_u32(g.esi + COLL_WALL);
    write_u8(frame + CV_CENTRE_SEEN, 0);
    static constexpr ReturnVa edge_sites[3] = {0x45F222, 0x45F235, 0x45F248};
    if (!draw_centre(f, 0x45F13A, 0x45F17C, frame)) return;
    for (; g.edi; g.edi = read_u32(g.edi + LINK_NEXT)) {
        if (read_u8(frame + CV_CENTRE_SEEN) == 0) continue;
        load_query(frame);
        if (call_direct(f, 0x45F1A6, triangle_height_at_collider)) return;
        if (g.eax == 0) continue;
        const Seen seen = to_screen(f, 0x45F1CA, frame, frame + CV_CONTACT, frame + CV_CONTACT_X);
        if (seen == Seen::unwound) return;
        if (seen == Seen::visible) {
            g.eax = read_u32(frame + CV_SURFACE);
            g.edx = read_u32(frame + CV_CONTACT_X);
            g.ebx = read_u32(frame + CV_CONTACT_Y);
            g.ecx = 0xFF00;
            if (call_direct(f, 0x45F20B, put_pixel)) return;
        }
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t t = link_triangle();
            g.eax = read_u32(frame + CV_SURFACE);
            g.edx = read_u32(t + 4 * k);
            g.ebx = read_u32(t + 4 * ((k + 1) % 3));
            g.ecx = 0xFFFFFFFFu;
            if (call_direct(f, edge_sites[k], draw_3d_line)) return;
        }
    }
    g.esp += CV_FRAME;
    guest_pop_registers(SAVE_ESI | SAVE_EDI | SAVE_EBP);
    lifted_return(f);
}
LIFTED_FUNCTION(0x45F104, sub_0045F104);
