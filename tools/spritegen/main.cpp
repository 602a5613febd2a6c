// glintway_spritegen OUTDIR: draws the UI sprites into OUTDIR as PNG files.
//
// button.png  a rounded button face, white with a soft top-to-bottom shade, a
//             thin rim and a shadow lip underneath; tinted by the Image colour.
// play.png    a rounded "play" triangle pointing right.
// button_large/_medium/_round(.png, _pressed.png)
//             the menu's button faces in three proportions, normal (lip
//             showing) and pressed (face pushed down onto the lip, darker).
// badge_rate.png, badge_more.png
//             the badges beside the rate and more-games links: a gold disc
//             with a star, a red disc with an exclamation mark.
// shift.png   the keyboard's shift arrow.
// pause.png   the run's pause button: two bars.
// arrow.png   an arrow pointing right, between the steps of the cycle order.
// shape_cube.png, shape_sphere.png, shape_tetra.png
//             the runner's three shapes as white pictures with a little
//             shading, tinted like the runner.
// icon.png    the application icon (256 x 256), icon_128.png, icon_64.png.
//
// Shapes are signed distance fields with one pixel of smoothing, so the edges
// are anti-aliased at any size the sprites are drawn.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Distance to a rounded box centred at the origin (negative inside).
float roundedBox(float px, float py, float hx, float hy, float r) {
    const float qx = std::abs(px) - hx + r;
    const float qy = std::abs(py) - hy + r;
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// `a` over `b`, straight alpha.
Rgba over(Rgba a, Rgba b) {
    const float outA = a.a + b.a * (1.0f - a.a);
    if (outA <= 0.0f) {
        return {0, 0, 0, 0};
    }
    auto ch = [&](float x, float y) {
        return (x * a.a + y * b.a * (1.0f - a.a)) / outA;
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), outA};
}

bool write(const std::string& path, int w, int h, const std::function<Rgba(float, float)>& shade) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba c = shade(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(std::lround(clamp01(c.r) * 255.0f));
            p[1] = static_cast<std::uint8_t>(std::lround(clamp01(c.g) * 255.0f));
            p[2] = static_cast<std::uint8_t>(std::lround(clamp01(c.b) * 255.0f));
            p[3] = static_cast<std::uint8_t>(std::lround(clamp01(c.a) * 255.0f));
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "glintway_spritegen: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

Rgba button(float x, float y) {
    constexpr float w = 480.0f;
    constexpr float h = 144.0f;
    constexpr float radius = 40.0f;
    constexpr float lip = 8.0f; // shadow below the face
    const float cx = x - w * 0.5f;
    // The face sits at the top; the lip shows under it.
    const float faceH = (h - lip) * 0.5f;
    const float face = roundedBox(cx, y - faceH, w * 0.5f - 1.0f, faceH - 1.0f, radius);
    const float shadow = roundedBox(cx, y - faceH - lip, w * 0.5f - 1.0f, faceH - 1.0f, radius);
    Rgba out{0, 0, 0, 0};
    out = over({0.55f, 0.55f, 0.6f, clamp01(0.5f - shadow)}, out);
    // Face: lighter at the top, with a rim a little darker than the middle.
    const float t = clamp01(y / (2.0f * faceH));
    const float shade = 1.0f - 0.14f * t;
    const float rim = clamp01(1.0f - std::abs(face + 3.0f) / 2.5f);
    const float light = shade * (1.0f - 0.12f * rim);
    out = over({light, light, light, clamp01(0.5f - face)}, out);
    // A soft highlight along the top inside edge.
    const float gloss = clamp01(1.0f - y / (faceH * 0.9f)) * clamp01(-face / 6.0f) * 0.35f;
    out = over({1.0f, 1.0f, 1.0f, gloss * clamp01(0.5f - face)}, out);
    return out;
}

Rgba play(float x, float y) {
    // A triangle pointing right, corners rounded by shrinking and offsetting its distance.
    constexpr float size = 128.0f;
    const float px = x - size * 0.5f + 6.0f;
    const float py = y - size * 0.5f;
    const float k = std::sqrt(3.0f);
    // Equilateral triangle distance (pointing +x) with circumradius r.
    const float r = 40.0f;
    float qx = -py;
    float qy = px;
    // Rotate so the classic up-pointing formula applies, then fold.
    qx = std::abs(qx) - r * k * 0.5f;
    qy = qy + r * 0.5f;
    if (qx + k * qy > 0.0f) {
        const float nx = (qx - k * qy) * 0.5f;
        const float ny = (-k * qx - qy) * 0.5f;
        qx = nx;
        qy = ny;
    }
    qx -= std::clamp(qx, -r * k, 0.0f);
    const float d = -std::sqrt(qx * qx + qy * qy) * (qy < 0.0f ? -1.0f : 1.0f) - 10.0f;
    return {1.0f, 1.0f, 1.0f, clamp01(0.5f - d)};
}

// Distance to a disc (negative inside).
float disc(float px, float py, float r) {
    return std::sqrt(px * px + py * py) - r;
}

// Distance to a segment from a to b, minus a radius: a capsule.
float capsule(float px, float py, float ax, float ay, float bx, float by, float r) {
    const float pax = px - ax;
    const float pay = py - ay;
    const float bax = bx - ax;
    const float bay = by - ay;
    const float h = std::clamp((pax * bax + pay * bay) / (bax * bax + bay * bay), 0.0f, 1.0f);
    const float dx = pax - bax * h;
    const float dy = pay - bay * h;
    return std::sqrt(dx * dx + dy * dy) - r;
}

// A five-pointed star: inside when the angle-dependent radius holds the point.
float star(float px, float py, float outer, float inner) {
    const float a = std::atan2(px, py); // 0 points up (y grows downwards, so flip below)
    const float sector = 2.0f * 3.14159265f / 5.0f;
    float t = std::fmod(a + sector * 10.0f, sector) / sector; // 0..1 within a point
    t = std::abs(t - 0.5f) * 2.0f;                            // 1 at the tips, 0 between
    const float r = inner + (outer - inner) * t * t;
    return std::sqrt(px * px + py * py) - r;
}

// A button face of w x h: `pressed` pushes the face onto its lip and darkens it.
Rgba buttonFace(float x, float y, float w, float h, float radius, bool pressed) {
    const float lip = h * 0.07f;
    const float faceH = (h - lip) * 0.5f;
    const float cx = x - w * 0.5f;
    const float top = pressed ? lip : 0.0f;
    const float face = roundedBox(cx, y - top - faceH, w * 0.5f - 1.5f, faceH - 1.5f, radius);
    const float shadow = roundedBox(cx, y - faceH - lip, w * 0.5f - 1.5f, faceH - 1.5f, radius);
    Rgba out{0, 0, 0, 0};
    out = over({0.42f, 0.42f, 0.48f, clamp01(0.5f - shadow)}, out);
    const float t = clamp01((y - top) / (2.0f * faceH));
    const float base = pressed ? 0.80f : 1.0f;
    const float shade = base * (1.0f - 0.16f * t);
    const float rim = clamp01(1.0f - std::abs(face + 3.0f) / 2.5f);
    const float light = shade * (1.0f - 0.10f * rim);
    out = over({light, light, light, clamp01(0.5f - face)}, out);
    if (!pressed) {
        const float gloss = clamp01(1.0f - (y - top) / (faceH * 0.8f)) * clamp01(-face / 6.0f) * 0.30f;
        out = over({1.0f, 1.0f, 1.0f, gloss * clamp01(0.5f - face)}, out);
    }
    return out;
}

Rgba badgeRate(float x, float y) {
    const float c = 48.0f;
    const float d = disc(x - c, y - c, 44.0f);
    Rgba out{0, 0, 0, 0};
    out = over({0.0f, 0.0f, 0.0f, 0.35f * clamp01(0.5f - disc(x - c, y - c - 3.0f, 44.0f))}, out);
    out = over({1.0f, 0.74f, 0.16f, clamp01(0.5f - d)}, out);
    const float ring = std::abs(d + 4.0f) - 1.5f;
    out = over({1.0f, 0.92f, 0.6f, 0.8f * clamp01(0.5f - ring) * clamp01(0.5f - d)}, out);
    // y grows downwards in the image: mirror so the star points up.
    out = over({1.0f, 1.0f, 1.0f, clamp01(0.5f - star(x - c, -(y - c) + 2.0f, 30.0f, 13.0f))}, out);
    return out;
}

Rgba badgeMore(float x, float y) {
    const float c = 48.0f;
    const float d = disc(x - c, y - c, 44.0f);
    Rgba out{0, 0, 0, 0};
    out = over({0.0f, 0.0f, 0.0f, 0.35f * clamp01(0.5f - disc(x - c, y - c - 3.0f, 44.0f))}, out);
    out = over({0.93f, 0.22f, 0.28f, clamp01(0.5f - d)}, out);
    const float ring = std::abs(d + 4.0f) - 1.5f;
    out = over({1.0f, 0.6f, 0.62f, 0.8f * clamp01(0.5f - ring) * clamp01(0.5f - d)}, out);
    const float bar = capsule(x, y, c, c - 22.0f, c, c + 6.0f, 7.0f);
    const float dot = disc(x - c, y - (c + 22.0f), 7.5f);
    out = over({1.0f, 1.0f, 1.0f, clamp01(0.5f - std::min(bar, dot))}, out);
    return out;
}

Rgba shiftArrow(float x, float y) {
    // An up arrow: a triangle head and a stem, drawn as the union of their boxes.
    const float c = 48.0f;
    const float px = x - c;
    const float py = y - c;
    // Head: between two 45-degree edges from the apex, above the head's base.
    const float headDist = std::max((std::abs(px) - (py + 34.0f)) / 1.41421f, py - 4.0f);
    const float stem = roundedBox(px, py - 20.0f, 14.0f, 18.0f, 3.0f);
    const float d = std::min(headDist, stem);
    return {1.0f, 1.0f, 1.0f, clamp01(0.5f - d)};
}

Rgba pauseBars(float x, float y) {
    const float left = roundedBox(x - 34.0f, y - 48.0f, 9.0f, 28.0f, 4.0f);
    const float right = roundedBox(x - 62.0f, y - 48.0f, 9.0f, 28.0f, 4.0f);
    return {1.0f, 1.0f, 1.0f, clamp01(0.5f - std::min(left, right))};
}

Rgba arrowRight(float x, float y) {
    const float px = x - 48.0f;
    const float py = y - 48.0f;
    const float shaft = roundedBox(px + 10.0f, py, 22.0f, 7.0f, 3.0f);
    // The head: a triangle pointing right, between two 45-degree edges.
    const float head = std::max((std::abs(py) + px - 30.0f) / 1.41421f, 4.0f - px);
    return {1.0f, 1.0f, 1.0f, clamp01(0.5f - std::min(shaft, head))};
}

// Grey levels of a face lit from the upper left, for a white tint to keep.
Rgba shaded(float light, float alpha) {
    const float v = 0.72f + 0.28f * clamp01(light);
    return {v, v, v, clamp01(alpha)};
}

Rgba shapeCube(float x, float y) {
    // Seen a little from above: the top face, then the front face below it.
    const float front = roundedBox(x - 48.0f, y - 56.0f, 28.0f, 26.0f, 4.0f);
    const float top = roundedBox(x - 48.0f, y - 24.0f, 28.0f, 8.0f, 3.0f);
    Rgba out = shaded(0.55f, 0.5f - front);
    return over(shaded(1.0f, 0.5f - top), out);
}

Rgba shapeSphere(float x, float y) {
    const float d = disc(x - 48.0f, y - 48.0f, 36.0f);
    // Brighter towards the upper left.
    const float light = 1.0f - std::hypot(x - 36.0f, y - 36.0f) / 60.0f;
    return shaded(light, 0.5f - d);
}

Rgba shapeTetra(float x, float y) {
    // A triangle standing on its base, its right face in shade.
    const float px = x - 48.0f;
    const float py = y - 50.0f;
    const float base = py - 30.0f;
    const float sides = (std::abs(px) * 1.7320508f - (py + 36.0f)) / 2.0f;
    const float d = std::max(base, sides);
    return shaded(px < 0.0f ? 1.0f : 0.5f, 0.5f - d);
}

// The application icon at `size` pixels: a staircase of stones on a dusk
// gradient with the runner on it.
Rgba icon(float x, float y, float size) {
    const float k = size / 256.0f;
    const float u = x / k;
    const float v = y / k;
    const float box = roundedBox(u - 128.0f, v - 128.0f, 124.0f, 124.0f, 52.0f);
    const float t = clamp01(v / 256.0f);
    Rgba out{0, 0, 0, 0};
    const Rgba top{0.25f, 0.31f, 0.58f, 1.0f};
    const Rgba bottom{0.07f, 0.08f, 0.19f, 1.0f};
    Rgba bg{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t,
            clamp01(0.5f - box / k)};
    out = over(bg, out);
    // Stones along a zig-zag from the lower right to the upper left.
    const float stones[][2] = {{166, 206}, {136, 182}, {106, 158}, {132, 130},
                               {158, 102}, {128, 78},  {98, 54}};
    for (const auto& s : stones) {
        const float d = roundedBox(u - s[0], v - s[1], 15.0f, 11.0f, 4.0f);
        out = over({0.93f, 0.91f, 0.86f, clamp01(0.5f - d / k) * bg.a}, out);
        const float side = roundedBox(u - s[0], v - s[1] - 15.0f, 12.0f, 6.0f, 2.0f);
        out = over({0.36f, 0.40f, 0.58f, clamp01(0.5f - side / k) * bg.a * 0.9f}, out);
    }
    // A glowing gate and the runner cube.
    const float glow = disc(u - 106.0f, v - 140.0f, 34.0f);
    out = over({1.0f, 0.45f, 0.45f, 0.35f * clamp01(-glow / 30.0f) * bg.a}, out);
    const float cube = roundedBox(u - 106.0f, v - 140.0f, 17.0f, 17.0f, 4.0f);
    out = over({0.94f, 0.31f, 0.36f, clamp01(0.5f - cube / k) * bg.a}, out);
    const float shine = roundedBox(u - 101.0f, v - 134.0f, 6.0f, 6.0f, 2.0f);
    out = over({1.0f, 0.8f, 0.8f, 0.7f * clamp01(0.5f - shine / k) * bg.a}, out);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glintway_spritegen OUTDIR\n");
        return 2;
    }
    const std::filesystem::path dir(argv[1]);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "glintway_spritegen: cannot make %s: %s\n", dir.c_str(), ec.message().c_str());
        return 1;
    }
    bool ok = write((dir / "button.png").string(), 480, 144, button) &&
              write((dir / "play.png").string(), 128, 128, play);
    struct Face {
        const char* name;
        int w, h;
        float radius;
    };
    // Drawn at the size they show on the 1080-wide canvas, so they stay crisp.
    const Face faces[] = {{"button_large", 780, 170, 60.0f},
                          {"button_medium", 320, 116, 40.0f},
                          {"button_round", 128, 128, 60.0f}};
    for (const Face& f : faces) {
        for (bool pressed : {false, true}) {
            const std::string file = std::string(f.name) + (pressed ? "_pressed.png" : ".png");
            ok = ok && write((dir / file).string(), f.w, f.h, [&](float x, float y) {
                     return buttonFace(x, y, static_cast<float>(f.w), static_cast<float>(f.h), f.radius,
                                       pressed);
                 });
        }
    }
    ok = ok && write((dir / "badge_rate.png").string(), 96, 96, badgeRate) &&
         write((dir / "badge_more.png").string(), 96, 96, badgeMore) &&
         write((dir / "shift.png").string(), 96, 96, shiftArrow) &&
         write((dir / "pause.png").string(), 96, 96, pauseBars) &&
         write((dir / "arrow.png").string(), 96, 96, arrowRight) &&
         write((dir / "shape_cube.png").string(), 96, 96, shapeCube) &&
         write((dir / "shape_sphere.png").string(), 96, 96, shapeSphere) &&
         write((dir / "shape_tetra.png").string(), 96, 96, shapeTetra);
    for (int size : {256, 128, 64}) {
        const std::string file = size == 256 ? "icon.png" : "icon_" + std::to_string(size) + ".png";
        ok = ok && write((dir / file).string(), size, size,
                         [size](float x, float y) { return icon(x, y, static_cast<float>(size)); });
    }
    return ok ? 0 : 1;
}
