// glintway_spritegen OUTDIR: draws the UI sprites into OUTDIR as PNG files.
//
// button.png  a rounded button face, white with a soft top-to-bottom shade, a
//             thin rim and a shadow lip underneath; tinted by the Image colour.
// play.png    a rounded "play" triangle pointing right.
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
    const bool ok = write((dir / "button.png").string(), 480, 144, button) &&
                    write((dir / "play.png").string(), 128, 128, play);
    return ok ? 0 : 1;
}
