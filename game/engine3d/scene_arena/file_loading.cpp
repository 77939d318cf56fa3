// Loading 3D files by name into the arena and linking them by type: the
// header and the chain first, then the stored offsets turned into addresses,
// and for a model its materials. Clones of models are linked the same way
// with the distance from their source as the delta.
#include <cstring>
#include <unordered_set>
#include <vector>

#include "game/draw2d/draw2d.h"
#include "game/engine3d/engine3d.h"

namespace {
// The loader reserves 20 bytes of the room left; an image shorter than a
// header is nothing that can be linked.
inline constexpr uint32_t LOAD_RESERVE = 20;

// Writes the header of a file image and appends it to the chain.
void link_header(uint32_t file, uint32_t handle_base, uint32_t size) {
    write_u32(file + FILE_NEXT, 0);
    write_u32(file + FILE_HANDLE_BASE, handle_base);
    write_u32(file + FILE_SIZE, size);
    write_u32(file + FILE_PREV, last_loaded_file.get());
    write_u32(last_loaded_file.get() + FILE_NEXT, file);
    last_loaded_file.set(file);
}

void give_slot_back(uint32_t handle_base) {
    write_u32(scene_arena_base.get() + 4 * (handle_base >> SLOT_SHIFT), SLOT_FREE);
}

// The image's switch tables of the face-block routines, by type + 15.
inline constexpr uint32_t MATERIAL_TYPE_TABLE = 0x455428;
inline constexpr uint32_t FIRST_LIST_TABLE = 0x455648;
inline constexpr uint32_t SECOND_LIST_TABLE = 0x455B04;

// What linking will do to a file image, tried first on a host copy of it:
// every word the relocation and the material resolution read or write must
// lie inside the bytes the loader placed, and every walk must end. Only
// then is the image in the arena linked, so a damaged file is refused
// before it changes a byte outside itself. The size the header takes may
// be larger (a whole file counts the 8 bytes the loader dropped): the
// arena bytes behind the placed ones are stale, not the file's. A
// well-formed file relocates each word once and walks each node and block
// once; a file that does otherwise cannot be linked. The header's own
// stores lie within the size (at least a header), not the placed bytes: a
// whole file of a header alone places 8 bytes fewer than its header and
// still links. Its words beyond the placed bytes are not read back.
class LinkTrial {
  public:
    LinkTrial(uint32_t file, uint32_t size, uint32_t placed)
        : file_(file), size_(size), placed_(placed), bytes_(placed < FILE_HEADER_SIZE ? FILE_HEADER_SIZE : placed),
          relocated_(bytes_.size()), unknown_(bytes_.size()) {
        std::memcpy(bytes_.data(), guest_ptr(file), placed);
    }
    bool links(uint32_t handle_base) {
        if (size_ < FILE_HEADER_SIZE) return false;
        store(file_ + FILE_NEXT, 0);
        store(file_ + FILE_HANDLE_BASE, handle_base);
        store(file_ + FILE_SIZE, size_);
        store(file_ + FILE_PREV, last_loaded_file.get());
        if (in_copy(last_loaded_file.get() + FILE_NEXT)) store(last_loaded_file.get() + FILE_NEXT, file_);
        const uint32_t type = get(file_ + FILE_TYPE);
        const uint32_t body = file_ + FILE_BODY;
        if (type == FILE_MODEL || type == FILE_RECORDS || type == FILE_TRACKS_A || type == FILE_TRACKS_B)
            pointer_table(body);
        if (type == FILE_TRACKS_A || type == FILE_TRACKS_B) track_records(body);
        if (type == FILE_COLLISION) {
            put(file_ + MESH_OWNER_HANDLE, handle_base);
            collision_mesh(body);
        }
        if (type == FILE_MODEL) {
            const uint32_t root = get(file_ + FILE_TABLE);
            node_tree(root, root - 1);
            material_records(body);
            // The first material file loaded links itself behind the model.
            mark_unknown(file_ + FILE_NEXT);
            material_tree(get(body + 4));
        }
        return ok_;
    }

  private:
    bool inside(uint32_t va, uint32_t n) const { return va - file_ <= placed_ && n <= placed_ - (va - file_); }
    bool in_copy(uint32_t va) const { return va - file_ <= bytes_.size() && 4 <= bytes_.size() - (va - file_); }
    // A header word the linker writes: the copy holds the whole header.
    void store(uint32_t va, uint32_t v) {
        if (in_copy(va)) std::memcpy(bytes_.data() + (va - file_), &v, 4);
    }
    uint32_t get(uint32_t va) {
        if (!ok_ || !inside(va, 4)) return fail();
        uint32_t v;
        std::memcpy(&v, bytes_.data() + (va - file_), 4);
        return v;
    }
    // A word the material resolution wrote: its value is not known here.
    uint32_t get_known(uint32_t va) {
        const uint32_t v = get(va);
        for (uint32_t i = 0; ok_ && i < 4; ++i)
            if (unknown_[va - file_ + i]) return fail();
        return v;
    }
    void mark_unknown(uint32_t va) {
        for (uint32_t i = 0; i < 4; ++i) unknown_[va - file_ + i] = true;
    }
    void put(uint32_t va, uint32_t v) {
        if (!ok_ || !inside(va, 4)) return void(fail());
        std::memcpy(bytes_.data() + (va - file_), &v, 4);
    }
    void add(uint32_t va, uint32_t delta) {
        const uint32_t v = get(va);
        if (!ok_) return;
        if (relocated_[va - file_]) return void(fail());  // moved twice: a loop, or shared data
        relocated_[va - file_] = true;
        put(va, v + delta);
    }
    uint32_t fail() {
        ok_ = false;
        return 0;
    }
    // The handler that a face-block switch picks: a table word of the
    // image; a type outside the table takes the switch's way past a block.
    static uint32_t handler(uint32_t table, uint32_t type, uint32_t past) {
        const uint32_t index = type + FACE_TYPE_BIAS;
        return index > FACE_TYPE_LAST_INDEX ? past : read_u32(table + 4 * index);
    }

    void pointer_table(uint32_t body) {
        const uint32_t delta = body;
        for (uint32_t i = 0; ok_ && static_cast<int32_t>(i) < static_cast<int32_t>(get(body)); ++i)
            add(body + 4 + 4 * i, delta);
    }
    void track_records(uint32_t body) {
        for (uint32_t i = 0; ok_ && static_cast<int32_t>(i) < static_cast<int32_t>(get(body)); ++i) {
            const uint32_t record = get(body + 4 + 4 * i);
            // Tracks may share a record; the keys are not followed here.
            for (const uint32_t w : {TRACK_ROTATION_KEYS, TRACK_POSITION_KEYS}) put(record + w, get(record + w) + body);
        }
    }
    void collision_mesh(uint32_t body) {
        const uint32_t delta = body - 1;
        for (const uint32_t w : {0x04u, 0x0Cu, 0x14u}) add(body + w, delta);
        for (uint32_t i = 0;
             ok_ && static_cast<int32_t>(i) < static_cast<int32_t>(get(body + MESH_TRIANGLE_COUNT - FILE_BODY)); ++i) {
            const uint32_t triangle = get(body + MESH_TRIANGLES - FILE_BODY) + TRIANGLE_SIZE * i;
            for (const uint32_t w : {0x00u, 0x04u, 0x08u, 0x0Cu, TRIANGLE_OWNER}) add(triangle + w, delta);
        }
    }

    // The stackless walk of the node tree: visit(node) before its children.
    // Each node is visited once; a climb through parents is no longer than
    // the nodes visited, or the links go round.
    template <typename Visit>
    void walk(uint32_t node, Visit visit) {
        std::unordered_set<uint32_t> visited;
        bool climbing = false;
        uint32_t climbs = 0;
        // The start node is taken as it is, 0 too; the walk tests a node
        // for 0 only after a step.
        for (bool first = true; ok_ && (first || node != 0); first = false) {
            if (!climbing) {
                if (!visited.insert(node).second) return void(fail());
                climbs = 0;
                const bool leaf = get_known(node + NODE_FIRST_CHILD) == 0;
                visit(node);
                if (leaf) {
                    climbing = true;
                } else {
                    node = get_known(node + NODE_FIRST_CHILD);
                }
                continue;
            }
            if (++climbs > visited.size()) return void(fail());
            const uint32_t sibling = get_known(node + NODE_NEXT_SIBLING);
            if (sibling != 0) {
                node = sibling;
                climbing = false;
            } else {
                node = get_known(node + NODE_PARENT);
            }
        }
    }

    void node_tree(uint32_t root, uint32_t delta) {
        walk(root, [&](uint32_t node) {
            static constexpr uint32_t fields[10] = {NODE_VERTICES,    NODE_UVS,         NODE_NORMALS, NODE_PLANES,
                                                    NODE_ATTACHMENTS, NODE_FACE_BLOCKS, NODE_EDGE_BLOCKS,
                                                    NODE_PARENT,      NODE_FIRST_CHILD, NODE_NEXT_SIBLING};
            for (const uint32_t field : fields)
                if (get(node + field) != 0) add(node + field, delta);
            face_blocks(get(node + NODE_FACE_BLOCKS), delta);
            edge_blocks(get(node + NODE_EDGE_BLOCKS), delta);
        });
    }
    // Both lists end at a next of 0; a next met again is moved twice.
    void face_blocks(uint32_t block, uint32_t delta) {
        while (ok_ && block != 0) {
            uint32_t stride = 0;
            // The handlers of relocate_face_blocks_a: four textured, one
            // flat, the way past; any other address is no handler.
            switch (handler(FIRST_LIST_TABLE, get(block + BLOCK_TYPE), 0x4557DF)) {
            case 0x455727: case 0x4558A4: case 0x45596D: case 0x455A37: stride = FACE_SIZE_TEXTURED; break;
            case 0x4557EF: stride = FACE_SIZE_FLAT; break;
            case 0x4557DF: break;
            default: return void(fail());
            }
            if (get(block + BLOCK_NEXT) != 0) add(block + BLOCK_NEXT, delta);
            if (stride != 0) {
                if (get(block + BLOCK_FACE_COUNT) == 0)
                    put(block + BLOCK_FACES, 0);
                else
                    add(block + BLOCK_FACES, delta);
                add(block + BLOCK_EDGE_BLOCK, delta);
                uint32_t face = get(block + BLOCK_FACES);
                for (uint32_t i = 0; ok_ && static_cast<int32_t>(i) < static_cast<int32_t>(get(block + BLOCK_FACE_COUNT));
                     ++i, face += stride) {
                    if (get(face + FACE_NEXT) != 0) add(face + FACE_NEXT, delta);
                    for (uint32_t w = 0; w < FACE_CORNER_WORDS; ++w) add(face + FACE_CORNERS + 4 * w, delta);
                    if (stride == FACE_SIZE_TEXTURED)
                        for (uint32_t w = 0; w < 3; ++w) add(face + FACE_UVS + 4 * w, delta);
                }
            }
            block = get(block + BLOCK_NEXT);
        }
    }
    void edge_blocks(uint32_t block, uint32_t delta) {
        while (ok_ && block != 0) {
            put(block + EDGE_BLOCK_CLEARED, 0);
            uint32_t stride = 0;
            // The handlers of relocate_face_blocks_b by edge size, and the way past.
            switch (handler(SECOND_LIST_TABLE, get(block + BLOCK_TYPE), 0x455C26)) {
            case 0x455BDE: stride = 88; break;
            case 0x455C32: stride = 60; break;
            case 0x455C7C: case 0x455CCA: stride = 100; break;
            case 0x455D1B: stride = 112; break;
            case 0x455C26: break;
            default: return void(fail());
            }
            if (get(block + BLOCK_NEXT) != 0) add(block + BLOCK_NEXT, delta);
            if (stride != 0) {
                add(block + EDGE_BLOCK_EDGES, delta);
                uint32_t edge = get(block + EDGE_BLOCK_EDGES);
                for (uint32_t i = 0; ok_ && static_cast<int32_t>(i) < static_cast<int32_t>(get(block + EDGE_BLOCK_COUNT));
                     ++i, edge += stride) {
                    if (get(edge + EDGE_NEXT) != 0) add(edge + EDGE_NEXT, delta);
                    add(edge + EDGE_VERTEX_0, delta);
                    add(edge + EDGE_VERTEX_1, delta);
                }
            }
            block = get(block + BLOCK_NEXT);
        }
    }

    // The material list is read whole (names are compared and copied).
    void material_records(uint32_t body) {
        const uint32_t nodes = get(body);
        const int32_t count = static_cast<int32_t>(get(body + 4 + 4 * nodes));
        const uint32_t first = body + 8 + 4 * nodes;
        if (ok_ && count > 0 &&
            (!inside(first, 0) || uint64_t{MATERIAL_RECORD_SIZE} * static_cast<uint32_t>(count) > placed_ - (first - file_)))
            fail();
    }
    // The resolution writes each first-list block's material word with a
    // value known only then; the walk must not read such a word.
    void material_tree(uint32_t root) {
        walk(root, [&](uint32_t node) {
            std::unordered_set<uint32_t> blocks;  // a list that goes round
            for (uint32_t block = get_known(node + NODE_FACE_BLOCKS); ok_ && block != 0;
                 block = get_known(block + BLOCK_NEXT)) {
                if (!blocks.insert(block).second) return void(fail());
                // The handlers of resolve_face_materials that write the
                // word (three references, a value), and the way past.
                switch (handler(MATERIAL_TYPE_TABLE, get_known(block + BLOCK_TYPE), 0x455542)) {
                case 0x455506: case 0x455557: case 0x4555B3: case 0x455601:
                    // The name is compared as text: it lies in the block.
                    if (!inside(block, BLOCK_MATERIAL_NAME + MATERIAL_NAME_SIZE)) return void(fail());
                    mark_unknown(block + BLOCK_MATERIAL);
                    break;
                case 0x455542: break;
                default: return void(fail());
                }
            }
        });
    }

    const uint32_t file_, size_, placed_;
    std::vector<uint8_t> bytes_;
    std::vector<bool> relocated_, unknown_;
    bool ok_ = true;
};

// A file read to `file` that reports `size` bytes fits the arena and links
// without a word outside the bytes the loader placed (a loader that did not
// note them is taken at its size).
bool file_can_be_linked(uint32_t file, uint32_t size, uint32_t placed, uint32_t handle_base) {
    const uint32_t end = scene_arena_base.get() + arena_size.get();
    if (file > end || size > end - file) return false;
    return LinkTrial(file, size, placed < size ? placed : size).links(handle_base);
}
}  // namespace

// 0x456E24 load_file_by_name: eax = name; returns eax = the file's handle
// base, or -1. The file is read to arena_next, the arena advanced over it
// and then linked, so that the material files a model loads lie behind it.
// A load that fails (no free slot, a file that cannot be opened, less than
// a header read, or a file whose counts and stored offsets would make the
// linking leave the bytes placed or walk without end) takes no slot and
// leaves arena_next where it was.
// Keeps every other register; the loader may upper-case the name in place.
void sub_00456E24() {
    LiftedFrame f = lifted_enter(0x456E24);
    GuestContext& g = guest();
    guest_push_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    g.esi = g.eax;  // the name
    if (call_direct(f, 0x456E31, alloc_file_slot)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto done;
    g.ecx = g.eax;  // the loader keeps ecx
    g.eax = g.esi;
    g.esi = arena_next.get();
    g.edx = g.esi;
    g.ebx = arena_size.get() - (g.esi - scene_arena_base.get()) - LOAD_RESERVE;
    resource_bytes_placed = RESOURCE_PLACED_UNKNOWN;
    if (call_direct(f, 0x456E5A, load_resource_data)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto refused;
    f.cmp(g.eax, FILE_HEADER_SIZE);
    if (f.cond(COND_B)) goto refused;
    // A damaged file is refused as one that could not be read.
    if (!file_can_be_linked(g.esi, g.eax, resource_bytes_placed, g.ecx)) goto refused;
    arena_next.set(g.esi + g.eax);
    g.ebx = g.eax;
    g.eax = g.esi;
    g.edx = g.ecx;
    if (call_direct(f, 0x456E73, link_loaded_file)) return;
    f.cmp(g.eax, FAILED);
    if (!f.cond(COND_E)) g.eax = g.ecx;
    goto done;
refused:
    give_slot_back(g.ecx);
    g.eax = FAILED;
done:
    guest_pop_registers(SAVE_EBX | SAVE_ECX | SAVE_EDX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456E24, sub_00456E24);

// 0x456368 link_loaded_file: eax = image, edx = handle base, ebx = size.
// Writes the header, appends the file to the chain and links it by type;
// returns eax = 0, or -1 when a model's material registration fails (the
// model stays linked). Keeps ecx, esi, edi, ebp; ebx and edx are changed.
void sub_00456368() {
    LiftedFrame f = lifted_enter(0x456368);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI);
    g.esi = g.eax;
    link_header(g.esi, g.edx, g.ebx);
    g.ecx = read_u32(g.esi + FILE_TYPE);
    if (g.ecx == FILE_MODEL || g.ecx == FILE_RECORDS || g.ecx == FILE_TRACKS_A || g.ecx == FILE_TRACKS_B) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x45639A, relocate_pointer_table)) return;
    }
    if (g.ecx == FILE_TRACKS_A) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563AB, relocate_track_records_a)) return;
    }
    if (g.ecx == FILE_TRACKS_B) {
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563BC, relocate_track_records_b)) return;
    }
    if (g.ecx == FILE_COLLISION) {
        write_u32(g.esi + MESH_OWNER_HANDLE, read_u32(g.esi + FILE_HANDLE_BASE));
        g.eax = g.esi + FILE_BODY;
        g.edx = 0;
        if (call_direct(f, 0x4563D7, relocate_collision_mesh)) return;
    }
    if (g.ecx == FILE_MODEL) {
        // Node fields hold the offset from node 0 plus one.
        g.eax = read_u32(g.esi + FILE_TABLE);
        g.edx = g.eax - 1;
        if (call_direct(f, 0x4563EE, relocate_node_tree)) return;
        g.eax = g.esi + FILE_BODY;
        if (call_direct(f, 0x4563F8, register_file_materials)) return;
        f.cmp(g.eax, FAILED);
        if (f.cond(COND_E)) goto done;
    }
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456368, sub_00456368);

// 0x456414 link_cloned_file: eax = copy, edx = its handle base, ebx = size,
// ecx = copy minus source. Links the copy of a model: its node pointers and
// tree move by the distance, and it registers its materials again. A copy of
// a camera model keeps its node 0 as the source has it. Returns eax = 0, or
// -1 when the registration fails. Keeps ecx, esi, edi, ebp.
void sub_00456414() {
    LiftedFrame f = lifted_enter(0x456414);
    GuestContext& g = guest();
    guest_push_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    g.esi = g.eax;
    g.edi = g.ecx;  // the distance
    link_header(g.esi, g.edx, g.ebx);
    f.cmp(read_u32(g.esi + FILE_TYPE) - 1, 5);
    if (f.cond(COND_A)) goto linked;
    g.eax = g.esi + FILE_BODY;
    g.edx = g.eax - g.edi;
    if (call_direct(f, 0x45646D, relocate_pointer_table)) return;
    g.eax = read_u32(g.esi + FILE_HANDLE_BASE);
    if (call_direct(f, 0x456474, node_from_handle)) return;
    f.test(read_u32(g.eax + NODE_FLAGS), NODE_CAMERA);
    if (!f.cond(COND_E)) goto linked;
    // Keep the walk inside the copy.
    write_u32(g.eax + NODE_PARENT, 0);
    write_u32(g.eax + NODE_NEXT_SIBLING, 0);
    g.edx = g.edi;
    if (call_direct(f, 0x45648F, relocate_node_tree)) return;
    g.eax = g.esi + FILE_BODY;
    if (call_direct(f, 0x456499, register_file_materials)) return;
    f.cmp(g.eax, FAILED);
    if (f.cond(COND_E)) goto done;
linked:
    g.eax = 0;
done:
    guest_pop_registers(SAVE_ECX | SAVE_ESI | SAVE_EDI);
    lifted_return(f);
}
LIFTED_FUNCTION(0x456414, sub_00456414);
