/*
 * Turns a SceneCapture into a versioned stream of bytes and back through one field walk,
 * serialize_scene_capture, which rests on the capture_io helpers and, below them, transfer. The
 * writers check the array sizes, walk a private copy into memory, and touch the disk only once all
 * the bytes exist. The readers walk into a fresh capture, demand that the input is used up
 * exactly, and let accept_read try the hierarchy and the camera before the caller's capture is
 * replaced. CaptureStream carries the shared state: ok records a failed transfer, while length and
 * position bound what a count read from the input may claim.
 */
#include "gpu/scene/capture_file.h"

#include <cstring>

#include "gpu/scene/projection.h"
#include "runtime/writes/host_writes.h"

namespace {

// The first letter sits in the lowest byte, so the low-byte-first writer puts the text in reading
// order: magic_of('1') is 0x31535354 and goes out as 'T', 'S', 'S', '1'.
constexpr uint32_t magic_of(char version) {
    return uint32_t{'T'} | uint32_t{'S'} << 8 | uint32_t{'S'} << 16 | uint32_t(uint8_t(version)) << 24;
}

// Compares the low three bytes with the fixed letters and the top byte with the two version
// ranges, so 'D' passes while 'E' and the characters between '9' and 'A' are refused.
bool known_magic(uint32_t magic) {
    const char v = static_cast<char>(magic >> 24);
    return (magic & 0xFFFFFF) == (magic_of('1') & 0xFFFFFF) && ((v >= '1' && v <= '9') || (v >= 'A' && v <= 'D'));
}

// Sizes in the stream, not in memory: a 16-bit palette entry takes a whole 32-bit word, while the
// page goes as raw bytes. One material is 8 + 32768 + 65536 = 98312 bytes.
constexpr uint64_t MATERIAL_RECORD = 8 + 4 * 8192 + 65536;
// Five words, as capture_io_normal moves them: the address, three vector components and w. The two
// must change together, or fits would judge a pool by the wrong size.
constexpr uint64_t NORMAL_RECORD = 20;
constexpr uint64_t LIT_PALETTE_RECORD = 4 * 8192;

// Moves n raw bytes and reports whether all of them moved; setting s.ok is left to the caller. A
// sink goes before the file when writing, and data before the file when reading.
bool transfer(CaptureStream& s, uint8_t* bytes, size_t n) {
    if (s.writing) {
        if (s.sink) {
            s.sink->insert(s.sink->end(), bytes, bytes + n);
            return true;
        }
        return s.file && std::fwrite(bytes, 1, n, s.file) == n;
    }
    // A stream with neither data nor file lands here too. Its size of 0 fails the length test for
    // any n above 0, so memcpy is not reached with a null source.
    if (s.data || !s.file) {
        // position never passes size, so the subtraction cannot wrap; adding n to position instead
        // could. A short read uses up the rest of the input.
        if (s.size - s.position < n) {
            s.position = s.size;
            return false;
        }
        std::memcpy(bytes, s.data + s.position, n);
        s.position += n;
        return true;
    }
    const size_t got = std::fread(bytes, 1, n, s.file);
    s.position += got;
    return got == n;
}

// Stops at 0 instead of wrapping. An input whose length could not be found keeps length 0, so
// every record claimed from it is refused by fits.
uint64_t remaining(const CaptureStream& s) { return s.length > s.position ? s.length - s.position : 0; }

// Reading: whether count records of the given size can still follow.
bool fits(const CaptureStream& s, uint64_t count, uint64_t record) {
    // The product is taken in 64 bits: a 32-bit count times the largest record, 98312 bytes, stays
    // below 2^49 and cannot wrap to a small number that would pass.
    return s.writing || count * record <= remaining(s);
}

// Picks the version from what the capture holds. Without exact vertices it is '3', which ends
// after the fog. With both flags set, one material with a lit palette is enough for 'D', and none
// gives 'C'.
char version_for(const SceneCapture& c) {
    if (c.exact_vertices.size() != c.vertices.size()) return '3';
    bool lit = false;
    for (const CapturedMaterial& m : c.materials) lit |= !m.lit_palette.empty();
    if (c.has_light_view_transforms && c.palette_hooked) return lit ? 'D' : 'C';
    return c.has_light_view_transforms ? 'B' : 'A';
}

}  // namespace

// Bytes are shifted out one by one, so the order does not depend on the host: 0x01020304 is
// written as 04 03 02 01. A failed read clears s.ok and leaves *value as it was, so callers must
// test s.ok before they trust a count.
void capture_io_u32(CaptureStream& s, uint32_t* value) {
    uint8_t b[4];
    if (s.writing) {
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(*value >> (8 * i));
        if (!transfer(s, b, 4)) s.ok = false;
        return;
    }
    if (!transfer(s, b, 4)) {
        s.ok = false;
        return;
    }
    *value = load_u32_le(b);
}

void capture_io_word(CaptureStream& s, int32_t* value) {
    uint32_t u = static_cast<uint32_t>(*value);
    capture_io_u32(s, &u);
    *value = static_cast<int32_t>(u);
}

// The bits pass through an integer by memcpy, not by conversion, so a negative zero or a NaN's
// bits are kept.
void capture_io_float(CaptureStream& s, float* value) {
    uint32_t u;
    std::memcpy(&u, value, 4);
    capture_io_u32(s, &u);
    std::memcpy(value, &u, 4);
}

void capture_io_normal(CaptureStream& s, CapturedNormal* n) {
    capture_io_u32(s, &n->address);
    for (int32_t& v : n->vector) capture_io_word(s, &v);
    capture_io_word(s, &n->w);
}

// The writer needs this copy because the walk takes its capture by mutable reference and changes
// it even when writing: the flag fields are forced to 0 or 1, and the two version flags are set
// again.
SceneCapture scene_capture_copy(const SceneCapture& capture) { return capture; }

// Field order here is the file format: a step moved or added without a version test makes existing
// files unreadable. A false return can leave c partly filled, so readers pass a fresh capture.
bool serialize_scene_capture(CaptureStream& s, SceneCapture& c) {
    const bool rd = !s.writing;
    auto u32 = [&](uint32_t& v) { capture_io_u32(s, &v); };
    auto i32 = [&](int32_t& v) { capture_io_word(s, &v); };
    auto f32 = [&](float& v) { capture_io_float(s, &v); };
    auto i32s = [&](int32_t* v, int n) {
        for (int i = 0; i < n; ++i) i32(v[i]);
    };
    // A byte or a 16-bit field as one word, refused above max.
    auto small = [&](auto& field, uint32_t max) {
        uint32_t t = field;
        u32(t);
        // The range is tested on the full word before narrowing; a stored 256 would otherwise
        // become 0 in a byte field and pass. A failed transfer is not reported here but through
        // s.ok.
        if (t > max) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(t);
        return true;
    };

    if (!s.writing && s.file && !s.data && s.length == 0) {
        // A stream opened by the caller: its length is what the file still holds.
        const long here = std::ftell(s.file);
        if (here >= 0 && std::fseek(s.file, 0, SEEK_END) == 0) {
            const long end = std::ftell(s.file);
            // The stream may begin in the middle of a file: at offset 100 of 1100 bytes with
            // position 0, length becomes 1000. The seek that follows returns to the caller's
            // offset before the walk starts.
            if (end >= here) s.length = s.position + static_cast<uint64_t>(end - here);
            std::fseek(s.file, here, SEEK_SET);
        }
    }
    // The loops below index these arrays in pairs by N or V, so unequal sizes would read past the
    // end of the shorter one. Exact vertices may be missing altogether.
    if (s.writing && (c.nodes.size() != c.node_transforms.size() || c.vertices.size() != c.vertex_addresses.size() ||
                      (!c.exact_vertices.empty() && c.exact_vertices.size() != c.vertices.size())))
        return false;
    uint32_t magic = s.writing ? magic_of(version_for(c)) : 0;
    uint32_t N = static_cast<uint32_t>(c.nodes.size()), V = static_cast<uint32_t>(c.vertices.size()),
             F = static_cast<uint32_t>(c.faces.size());
    u32(magic), u32(N), u32(V), u32(F);
    // The counts are held to their caps before anything is sized or multiplied by them.
    if (!s.ok || !known_magic(magic) || N > CAPTURE_MAX_NODES || V > CAPTURE_MAX_VERTICES || F > CAPTURE_MAX_FACES)
        return false;
    // The later tests compare characters, which works across the two ranges because '9' comes
    // before 'A' in ASCII. Each section is thus present from its own version onwards.
    const char ver = static_cast<char>(magic >> 24);
    // The camera takes 148 bytes. With one node, three vertices and one face, version '2' needs
    // 148 + 80 + 48 + 100 = 376 bytes after the header and version '1' needs 360. Sections of
    // later versions are not counted here.
    if (rd) {
        // The records every version holds must fit before anything is sized.
        if (!fits(s, 1, 148 + uint64_t{N} * (ver >= '2' ? 80 : 72) + uint64_t{V} * 16 +
                            uint64_t{F} * (ver >= '2' ? 100 : 92)))
            return false;
        c.nodes.assign(N, CapturedNode{});
        c.node_transforms.assign(N, CapturedTransform{});
        c.vertices.assign(V, {});
        c.vertex_addresses.assign(V, 0);
        // Fields that an older version does not store keep the values captured_face_init gives
        // them.
        CapturedFace blank;
        captured_face_init(blank);
        c.faces.assign(F, blank);
    }

    CapturedCamera& cam = c.camera;
    u32(cam.root);
    i32s(cam.position, 3);
    i32s(cam.orientation, 9);
    for (float& v : cam.view) f32(v);
    u32(cam.surface_width), u32(cam.surface_height), u32(cam.origin_x), u32(cam.origin_y), u32(cam.view_width),
        u32(cam.view_height);
    f32(cam.focal_x), f32(cam.focal_y);
    i32(cam.centre_x), i32(cam.centre_y), i32(cam.near), i32(cam.far);

    for (uint32_t i = 0; i < N && s.ok; ++i) {
        CapturedNode& n = c.nodes[i];
        CapturedTransform& t = c.node_transforms[i];
        // Any non-zero value is written as 1, since the limit of 1 below applies to writing as
        // well. A 2 found in a file is refused, not corrected.
        if (s.writing) n.drawable = n.drawable ? 1 : 0;
        u32(n.address), u32(n.flags), u32(n.first_vertex), u32(n.vertex_count);
        if (!small(n.drawable, 1)) return false;
        i32(t.parent_index);
        for (float& v : t.local) f32(v);
        if (ver >= '2') u32(n.shade_row), u32(n.light_count);
        // Added in 64 bits: a first vertex of 0xFFFFFFFF with a count of 1 would wrap to 0 in 32
        // bits and pass.
        if (uint64_t{n.first_vertex} + n.vertex_count > V) return false;
    }
    for (uint32_t i = 0; i < V && s.ok; ++i) {
        u32(c.vertex_addresses[i]);
        for (float& v : c.vertices[i]) f32(v);
    }
    for (uint32_t i = 0; i < F && s.ok; ++i) {
        CapturedFace& f = c.faces[i];
        u32(f.address), u32(f.node_index), u32(f.flags), u32(f.material_address), u32(f.colour);
        i32(f.type);
        // Later steps index c.nodes by this value without another test, so it has to be refused
        // here.
        if (!small(f.shade, 255) || f.node_index >= N) return false;
        i32s(f.normal, 3);
        i32(f.plane_offset);
        for (CapturedCorner& k : f.corners) {
            u32(k.node_index), u32(k.vertex_index), f32(k.u), f32(k.v);
            // The node index is tested before it is used to find the owner. A corner may name a
            // node other than its face's.
            if (k.node_index >= N || k.vertex_index >= V) return false;
            const CapturedNode& owner = c.nodes[k.node_index];
            // The vertex must lie in the owner's own range, not just below V: with a first vertex
            // of 10 and a count of 4, only 10 to 13 are accepted. Nodes come before faces in the
            // file so that these ranges are known by now.
            if (k.vertex_index < owner.first_vertex || k.vertex_index >= uint64_t{owner.first_vertex} + owner.vertex_count)
                return false;
        }
        if (ver >= '2') u32(f.block_address), i32(f.material_index);
    }

    if (ver >= '2') {
        uint32_t M = static_cast<uint32_t>(c.materials.size());
        u32(M);
        if (!s.ok || M > CAPTURE_MAX_MATERIALS || !fits(s, M, MATERIAL_RECORD)) return false;
        if (rd) c.materials.assign(M, CapturedMaterial{});
        for (CapturedMaterial& m : c.materials) {
            if (!s.ok) return false;
            u32(m.material_address), u32(m.page_address);
            for (uint16_t& e : m.palette)
                if (!small(e, 0xFFFF)) return false;
            if (rd) m.page.resize(MATERIAL_PAGE_BYTES);
            // Can fail only when writing, as reading has just set the size. Without it, transfer
            // would read beyond a shorter page.
            if (m.page.size() != MATERIAL_PAGE_BYTES) return false;
            if (!transfer(s, m.page.data(), MATERIAL_PAGE_BYTES)) s.ok = false;
        }
        // Faces precede materials in the file, so their indices can be checked only now that M is
        // known. -1 is the one value accepted outside 0 to M - 1.
        for (const CapturedFace& f : c.faces)
            if (f.material_index != -1 && (f.material_index < 0 || static_cast<uint32_t>(f.material_index) >= M))
                return false;
    }
    if (ver >= '3') {
        if (s.writing) c.fog_enabled = c.fog_enabled ? 1 : 0;
        if (!small(c.fog_enabled, 1)) return false;
        u32(c.fog_colour);
        for (uint8_t& e : c.fog_table)
            if (!small(e, 255)) return false;
    }
    if (ver >= '4') {
        // Needs no fits of its own: V was already held against the input at 16 bytes a vertex.
        if (rd) c.exact_vertices.assign(V, {});
        for (uint32_t i = 0; i < V && s.ok; ++i) i32s(c.exact_vertices[i].data(), 3);
        for (CapturedNode& n : c.nodes)
            for (uint8_t& l : n.lights)
                if (!small(l, 255)) return false;
        for (CapturedLightSlot& l : c.lights) {
            u32(l.kind);
            i32s(l.position, 3);
            i32s(l.orientation, 9);
            u32(l.falloff_start), u32(l.falloff_end), u32(l.intensity);
        }
        for (const CapturedNode& n : c.nodes) {
            // The count was read with the node but is bounded only here, before it drives the loop
            // over n.lights. Only the first light_count entries must name a slot; the rest are
            // kept unchecked.
            if (n.light_count > NODE_MAX_LIGHTS) return false;
            for (uint32_t k = 0; k < n.light_count; ++k)
                if (n.lights[k] >= CAPTURE_LIGHT_SLOTS) return false;
        }
    }
    if (ver >= '5')
        for (CapturedFace& f : c.faces) u32(f.normal_address);
    if (ver >= '6') {
        u32(c.light_count);
        if (c.light_count > CAPTURE_LIGHT_SLOTS) return false;
    }
    if (ver >= '7') {
        for (CapturedFace& f : c.faces)
            for (uint8_t& k : f.corner_shades)
                if (!small(k, 255)) return false;
    } else if (rd) {
        // A file of an older version has no corner shades to give these face types, so it is
        // refused. The later else branches do the same for other data that came with a version.
        for (const CapturedFace& f : c.faces)
            if (f.type == 22 || f.type == 23 || f.type == 24) return false;
    }
    if (ver >= '8') {
        uint64_t pools = 0;
        for (CapturedNode& n : c.nodes) {
            uint32_t P = static_cast<uint32_t>(n.normal_pool.size());
            u32(P);
            // The cap covers the pools of all nodes together. pools never exceeds it, so the
            // subtraction cannot wrap.
            if (!s.ok || P > CAPTURE_MAX_POOL - pools || !fits(s, P, NORMAL_RECORD)) return false;
            pools += P;
            if (rd) n.normal_pool.assign(P, CapturedNormal{});
            for (CapturedNormal& e : n.normal_pool) {
                capture_io_normal(s, &e);
                // A pool entry needs a non-zero address with room for four words below 2^32:
                // 0xFFFFFFF0 + 16 is exactly 2^32. Corner normals, further down, may have address
                // 0.
                if (e.address == 0 || e.address > 0xFFFFFFF0u) return false;
            }
        }
        for (CapturedFace& f : c.faces)
            for (CapturedNormal& e : f.corner_normals) {
                capture_io_normal(s, &e);
                if (e.address > 0xFFFFFFF0u) return false;
            }
    } else if (rd) {
        for (const CapturedFace& f : c.faces)
            if ((f.type == 22 || f.type == 23) && c.nodes[f.node_index].light_count != 0) return false;
    }
    if (ver >= '9') {
        for (CapturedNode& n : c.nodes) {
            if (s.writing) n.lit = n.lit ? 1 : 0;
            if (!small(n.lit, 1)) return false;
            i32s(n.orientation, 9);
        }
        for (CapturedFace& f : c.faces)
            for (int k = 0; k < 3; ++k) {
                u32(f.uv_addresses[k]);
                // The same bound for the two words of a raw UV pair, 8 bytes.
                if (f.uv_addresses[k] > 0xFFFFFFF8u) return false;
                i32s(f.raw_uvs[k], 2);
            }
    } else if (rd) {
        for (const CapturedNode& n : c.nodes)
            if (n.flags & 0x800) return false;
    }
    if (ver >= 'A') {
        for (CapturedNode& n : c.nodes) {
            i32s(n.position, 3);
            u32(n.face_normal_base), u32(n.face_normal_count);
            // The 16-byte entries must end at or below 2^32: from base 0xFFFFFFF0 one entry passes
            // and two are refused.
            if (n.face_normal_count > 1000000 || uint64_t{n.face_normal_base} + 16ull * n.face_normal_count > (1ull << 32))
                return false;
        }
        for (CapturedFace& f : c.faces) i32(f.normal_w);
    } else if (rd) {
        for (const CapturedFace& f : c.faces)
            if (f.type == 27) return false;
    }
    // Neither flag is stored as a field. The version alone carries them: 'B' sets the first, 'C'
    // and 'D' set both.
    c.has_light_view_transforms = ver >= 'B';
    c.palette_hooked = ver >= 'C';
    if (ver >= 'B')
        for (CapturedLightSlot& l : c.lights) {
            i32s(l.view_position, 3);
            i32s(l.view_orientation, 9);
        }
    if (ver >= 'D') {
        for (CapturedMaterial& m : c.materials) {
            // A lit palette is either absent or complete, because the file stores only a flag of 0
            // or 1 and no length. With flag 0 the entry loop below has nothing to do.
            if (s.writing && !m.lit_palette.empty() && m.lit_palette.size() != MATERIAL_PALETTE_ENTRIES) return false;
            uint32_t flag = m.lit_palette.empty() ? 0 : 1;
            u32(flag);
            if (!s.ok || flag > 1 || (flag && !fits(s, 1, LIT_PALETTE_RECORD))) return false;
            if (rd) m.lit_palette.assign(flag ? MATERIAL_PALETTE_ENTRIES : 0, 0);
            for (uint16_t& e : m.lit_palette)
                if (!small(e, 0xFFFF)) return false;
        }
    }
    // Loops that stopped on a failed transfer fall through to here, so this result is what reports
    // them.
    return s.ok;
}

namespace {

// Works on the full sizes, before the walk narrows them to 32 bits, where 2^32 + 1 nodes would
// look like 1.
bool check_arrays(const SceneCapture& c, std::string& error) {
    if (c.nodes.size() != c.node_transforms.size() ||
        (!c.exact_vertices.empty() && c.exact_vertices.size() != c.vertices.size()) ||
        c.vertices.size() != c.vertex_addresses.size() || c.nodes.size() > CAPTURE_MAX_NODES ||
        c.vertices.size() > CAPTURE_MAX_VERTICES || c.faces.size() > CAPTURE_MAX_FACES ||
        c.materials.size() > CAPTURE_MAX_MATERIALS) {
        error += "inconsistent scene arrays";
        return false;
    }
    return true;
}

// The read's last steps: nothing may follow, then the hierarchy and camera.
bool accept_read(bool data_ok, SceneCapture& fresh, SceneCapture& capture, std::string& error) {
    if (!data_ok) {
        error += "invalid/truncated scene capture";
        return false;
    }
    // Twelve floats per node for the composed transforms. They are dropped afterwards; only
    // whether the hierarchy can be composed matters here.
    std::vector<float> posed(12 * fresh.node_transforms.size());
    if (!compose_posed_hierarchy(fresh.node_transforms.data(), fresh.node_transforms.size(), posed.data())) {
        error += "invalid/truncated scene capture";
        return false;
    }
    float vp[16];
    // A trial at a fixed 640 by 480, also for its verdict only; the matrix is not kept.
    if (!build_view_projection(fresh.camera, 640, 480, true, vp)) {
        error += "invalid captured projection";
        return false;
    }
    capture = std::move(fresh);
    return true;
}

}  // namespace

bool write_scene_capture(const SceneCapture& capture, const char* path, std::string& error) {
    if (!check_arrays(capture, error)) return false;
    if (!path) {
        error += "missing scene output path";
        return false;
    }
    std::vector<uint8_t> bytes;
    // All bytes are made before the file is begun, so a capture that cannot be serialized leaves
    // the path untouched.
    if (!write_scene_capture_bytes(capture, bytes, error)) return false;
    // Put in place whole, never written through a link at the name.
    HostReplacement file;
    if (host_replace_begin(&file, path, 0666) != 0) {
        error += "cannot create scene capture";
        return false;
    }
    if (host_write_all(file.fd, bytes.data(), bytes.size()) != 0) {
        host_replace_abandon(&file);
        error += "scene capture write failed";
        return false;
    }
    if (host_replace_commit(&file) != 0) {
        error += "scene capture write failed";
        return false;
    }
    return true;
}

bool write_scene_capture_bytes(const SceneCapture& capture, std::vector<uint8_t>& out, std::string& error) {
    if (!check_arrays(capture, error)) return false;
    SceneCapture copy = scene_capture_copy(capture);
    // Earlier contents of out are dropped, and a walk that fails leaves its partial bytes there. A
    // failed array check returns before this and leaves out alone.
    out.clear();
    CaptureStream s;
    s.writing = true;
    s.sink = &out;
    if (!serialize_scene_capture(s, copy)) {
        error += "scene capture write failed";
        return false;
    }
    return true;
}

bool read_scene_capture(const char* path, SceneCapture& capture, std::string& error) {
    if (!path) {
        error += "missing scene input path";
        return false;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        error += "cannot open scene capture";
        return false;
    }
    CaptureStream s;
    s.file = f;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long end = std::ftell(f);
        s.length = end > 0 ? static_cast<uint64_t>(end) : 0;
    }
    std::rewind(f);
    SceneCapture fresh;
    bool ok = serialize_scene_capture(s, fresh);
    // One more byte after the last field makes the file invalid. The read is tried only if the
    // walk succeeded.
    ok = ok && std::fgetc(f) == EOF;
    std::fclose(f);
    return accept_read(ok, fresh, capture, error);
}

bool read_scene_capture_bytes(const uint8_t* data, size_t size, SceneCapture& capture, std::string& error) {
    CaptureStream s;
    s.data = data;
    // A null pointer counts as an empty input whatever size says, and then fails as a truncated
    // capture.
    s.size = data ? size : 0;
    s.length = s.size;
    SceneCapture fresh;
    const bool ok = serialize_scene_capture(s, fresh) && s.position == s.size;
    return accept_read(ok, fresh, capture, error);
}

bool capture_and_write_scene(SceneReadFn read, uint64_t user, uint32_t root, const char* path, char* buffer,
                             size_t buffer_size) {
    SceneInputSource source;
    source.user = user;
    source.read = read;
    SceneCapture capture;
    std::string message;
    bool ok = capture_scene_inputs(source, root, capture, message);
    if (ok) ok = write_scene_capture(capture, path, message);
    if (buffer && buffer_size) {
        // One byte is kept for the terminator: with a buffer of 8, "missing scene output path"
        // arrives as "missing". The outcome is in the return value, so a cut message does not hide
        // a failure.
        const size_t n = message.size() < buffer_size - 1 ? message.size() : buffer_size - 1;
        std::memcpy(buffer, message.data(), n);
        buffer[n] = 0;
    }
    return ok;
}
