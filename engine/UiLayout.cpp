#include "engine/UiLayout.hpp"

#include "engine/Button.hpp"
#include "engine/Canvas.hpp"
#include "engine/CanvasGroup.hpp"
#include "engine/GameObject.hpp"
#include "engine/Image.hpp"
#include "engine/Outline.hpp"
#include "engine/RectTransform.hpp"
#include "engine/Text.hpp"
#include "engine/World.hpp"

#include <glm/common.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

using Access = detail::ComponentAccess;
using EngineKind = Access::EngineKind;

// An element's rectangle in its own frame (origin at its pivot) and the map
// from that frame to screen pixels: screen = offset + scale * p.
struct Frame {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 scale{1.0f};

    [[nodiscard]] glm::vec2 toScreen(glm::vec2 p) const { return offset + scale * p; }
};

// The canvas's scale (screen pixels per canvas unit) and size in canvas units.
Frame canvasFrame(const Canvas& canvas, glm::ivec2 screen) {
    const glm::vec2 ref = glm::max(canvas.referenceResolution, glm::vec2(1.0f));
    const glm::vec2 scr = glm::max(glm::vec2(screen), glm::vec2(1.0f));
    float s = 1.0f;
    glm::vec2 size = ref;
    if (canvas.scaleMode == Canvas::ScaleMode::MatchShortSide) {
        // The reference turned to the screen's orientation always fits; the
        // canvas is the whole screen.
        const float refShort = std::min(ref.x, ref.y);
        const float refLong = std::max(ref.x, ref.y);
        const float scrShort = std::min(scr.x, scr.y);
        const float scrLong = std::max(scr.x, scr.y);
        s = std::min(scrShort / refShort, scrLong / refLong);
        size = scr / s;
    } else {
        s = std::min(scr.x / ref.x, scr.y / ref.y);
    }
    Frame f;
    f.min = -size * 0.5f;
    f.max = size * 0.5f;
    f.scale = glm::vec2(s);
    f.offset = scr * 0.5f;
    return f;
}

// The screen's safe area in screen pixels.
UiRect safeRect(glm::ivec2 screen, const EdgeInsets& insets) {
    const glm::vec2 scr(screen);
    UiRect r{{insets.left, insets.bottom}, {scr.x - insets.right, scr.y - insets.top}};
    r.min = glm::clamp(r.min, glm::vec2(0.0f), scr);
    r.max = glm::clamp(r.max, r.min, scr);
    return r;
}

// `rt` is the child's placement (its first RectTransform); `safe` the
// screen's safe area, for the rectangles kept inside it.
Frame childFrame(const Frame& parent, const RectTransform* rt, const GameObject& child, const UiRect& safe) {
    if (rt == nullptr) {
        return parent; // an element without placement shares its parent's
    }
    const glm::vec2 parentSize = parent.max - parent.min;
    glm::vec2 aMin = parent.min + parentSize * rt->anchorMin;
    glm::vec2 aMax = parent.min + parentSize * rt->anchorMax;
    if (rt->keepInSafeArea && parent.scale.x > 0.0f && parent.scale.y > 0.0f) {
        // The safe area in the parent's units (a parent mirrored by a
        // negative scale is left alone).
        const glm::vec2 lo = (safe.min - parent.offset) / parent.scale;
        const glm::vec2 hi = (safe.max - parent.offset) / parent.scale;
        aMin = glm::clamp(aMin, lo, hi);
        aMax = glm::clamp(aMax, aMin, glm::max(hi, aMin));
    }
    const glm::vec2 size = (aMax - aMin) + rt->sizeDelta;
    const glm::vec2 pivotPos = aMin + (aMax - aMin) * rt->pivot + rt->anchoredPosition;
    const glm::vec3 ls = child.transform().localScale();
    Frame f;
    f.min = -size * rt->pivot;
    f.max = size * (glm::vec2(1.0f) - rt->pivot);
    f.offset = parent.toScreen(pivotPos);
    f.scale = parent.scale * glm::vec2(ls.x, ls.y);
    return f;
}

UiRect screenRectOf(const Frame& f) {
    const glm::vec2 a = f.toScreen(f.min);
    const glm::vec2 b = f.toScreen(f.max);
    return {glm::min(a, b), glm::max(a, b)};
}

// The first component of a kind that is not being removed (getComponent<T>
// without the casts).
const Component* firstOfKind(const GameObject& object, EngineKind kind) {
    for (std::size_t i = 0; i < object.componentCount(); ++i) {
        const Component& c = object.component(i);
        if (Access::kind(c) == kind && !c.removalPending()) {
            return &c;
        }
    }
    return nullptr;
}

// Every field of a component that the layout reads, in a fixed order, handed
// to `put`: what the kept layout compares to see whether it still holds.
// A field read below and missing here would leave the layout stale.
template <class Put>
void readValues(const Component& c, Put& put) {
    switch (Access::kind(c)) {
    case EngineKind::Canvas: {
        const auto& v = static_cast<const Canvas&>(c);
        put(v.referenceResolution);
        put(v.scaleMode);
        put(v.sortOrder);
        break;
    }
    case EngineKind::RectTransform: {
        const auto& v = static_cast<const RectTransform&>(c);
        put(v.anchorMin);
        put(v.anchorMax);
        put(v.pivot);
        put(v.anchoredPosition);
        put(v.sizeDelta);
        put(v.keepInSafeArea);
        put(c.gameObject().transform().localScale());
        break;
    }
    case EngineKind::CanvasGroup: {
        const auto& v = static_cast<const CanvasGroup&>(c);
        put(v.alpha);
        put(v.interactable);
        put(v.blocksRaycasts);
        break;
    }
    case EngineKind::Button: {
        const auto& v = static_cast<const Button&>(c);
        put(v.interactable);
        put(v.disabledAlpha);
        break;
    }
    case EngineKind::Image: {
        // The sprite's name is handed on by address, so it needs no check.
        const auto& v = static_cast<const Image&>(c);
        put(v.color);
        put(v.cornerRadius);
        put(v.preserveAspect);
        put(v.raycastTarget);
        break;
    }
    case EngineKind::Text: {
        // The text itself is handed on by address: only whether there is one
        // changes the layout.
        const auto& v = static_cast<const Text&>(c);
        put(v.text.empty());
        put(v.color);
        put(v.fontSize);
        put(v.minFontSize);
        put(v.alignment);
        put(v.bold);
        put(v.wrap);
        put(v.bestFit);
        put(v.raycastTarget);
        break;
    }
    case EngineKind::Outline: {
        const auto& v = static_cast<const Outline&>(c);
        put(v.effectColor);
        put(v.effectDistance);
        break;
    }
    default:
        break;
    }
}

// Appends the bytes of each value to `out`, of which `used` are taken;
// grows it seldom, so that a build once it has grown writes in place.
struct ValueWriter {
    std::vector<std::byte>& out;
    std::size_t& used;
    template <class T>
    void operator()(const T& value) {
        if (used + sizeof(T) > out.size()) {
            out.resize(std::max<std::size_t>(2 * out.size(), used + sizeof(T) + 256));
        }
        std::memcpy(out.data() + used, &value, sizeof(T));
        used += sizeof(T);
    }
};

// Compares the bytes of each value with those kept, in the same order.
struct ValueChecker {
    const std::byte* kept;
    std::size_t size;
    std::size_t at = 0;
    bool same = true;
    template <class T>
    void operator()(const T& value) {
        // Bytes, not values: -0 and 0 differ (one layout too many), a NaN
        // equals itself (none missed). NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (same && (at + sizeof(T) > size || std::memcmp(kept + at, &value, sizeof(T)) != 0)) {
            same = false;
        }
        at += sizeof(T);
    }
};

struct Walker {
    UiDrawList& out;
    bool withDrawItems;
    // Where the values read go, for a kept layout; null for a fresh one.
    std::vector<const Component*>* watched = nullptr;
    std::vector<std::byte>* values = nullptr;
    std::size_t valueBytes = 0;
    UiRect safe;

    void watch(const Component& c) {
        if (watched != nullptr) {
            watched->push_back(&c);
            ValueWriter writer{*values, valueBytes};
            readValues(c, writer);
        }
    }

    void visit(const GameObject& object, const Frame& parent, float alpha, bool interactable, bool blocks,
               float disabled) {
        if (!object.activeInHierarchy() || object.removalPending()) {
            return;
        }
        const auto* rt = static_cast<const RectTransform*>(firstOfKind(object, EngineKind::RectTransform));
        if (rt != nullptr) {
            watch(*rt);
        }
        const Frame frame = childFrame(parent, rt, object, safe);
        const Image* image = nullptr;
        const Text* text = nullptr;
        const Outline* outline = nullptr;
        for (std::size_t i = 0; i < object.componentCount(); ++i) {
            const Component& c = object.component(i);
            if (!c.enabled() || c.removalPending()) {
                continue;
            }
            switch (Access::kind(c)) {
            case EngineKind::CanvasGroup: {
                watch(c);
                const auto& g = static_cast<const CanvasGroup&>(c);
                alpha *= g.alpha;
                interactable = interactable && g.interactable;
                blocks = blocks && g.blocksRaycasts;
                break;
            }
            case EngineKind::Button: {
                watch(c);
                const auto& b = static_cast<const Button&>(c);
                if (!b.interactable) {
                    disabled *= b.disabledAlpha;
                }
                break;
            }
            case EngineKind::Image:
                watch(c);
                image = static_cast<const Image*>(&c);
                break;
            case EngineKind::Text:
                watch(c);
                text = static_cast<const Text*>(&c);
                break;
            case EngineKind::Outline:
                watch(c);
                outline = static_cast<const Outline*>(&c);
                break;
            default:
                break;
            }
        }
        const UiRect rect = screenRectOf(frame);
        const float pixelScale = std::abs(frame.scale.y);
        if (withDrawItems) {
            const float a = alpha * disabled;
            auto addOutline = [&](UiDrawItem& item) {
                if (outline != nullptr) {
                    item.outline = true;
                    item.outlineColor = outline->effectColor.withAlpha(outline->effectColor.a * a);
                    item.outlineDistance = outline->effectDistance * glm::abs(frame.scale);
                }
            };
            if (image != nullptr) {
                UiDrawItem item;
                item.kind = UiDrawItem::Kind::Image;
                item.min = rect.min;
                item.max = rect.max;
                item.color = image->color.withAlpha(image->color.a * a);
                item.groupAlpha = a;
                item.source = image;
                item.sprite = &image->sprite;
                item.cornerRadius = image->cornerRadius * pixelScale;
                item.preserveAspect = image->preserveAspect;
                if (text == nullptr) {
                    addOutline(item);
                }
                out.items.push_back(item);
            }
            if (text != nullptr && !text->text.empty()) {
                UiDrawItem item;
                item.kind = UiDrawItem::Kind::Text;
                item.min = rect.min;
                item.max = rect.max;
                item.color = text->color.withAlpha(text->color.a * a);
                item.groupAlpha = a;
                item.source = text;
                item.text = &text->text;
                item.fontSize = text->fontSize * pixelScale;
                item.minFontSize = text->minFontSize * pixelScale;
                item.alignment = text->alignment;
                item.bold = text->bold;
                item.wrap = text->wrap;
                item.bestFit = text->bestFit;
                addOutline(item);
                out.items.push_back(item);
            }
        }
        if (blocks &&
            ((image != nullptr && image->raycastTarget) || (text != nullptr && text->raycastTarget))) {
            out.hitTargets.push_back({rect.min, rect.max, const_cast<GameObject*>(&object), interactable});
        }
        for (std::size_t i = 0; i < object.childCount(); ++i) {
            visit(object.child(i), frame, alpha, interactable, blocks, disabled);
        }
        out.scale = pixelScale;
    }
};

// A canvas inside another canvas is laid out as part of the outer one.
bool insideAnotherCanvas(const GameObject& object) {
    for (const GameObject* o = object.parent(); o != nullptr; o = o->parent()) {
        if (firstOfKind(*o, EngineKind::Canvas) != nullptr) {
            return true;
        }
    }
    return false;
}

// The layout into `out`; `canvases` is scratch storage.
void layOut(const World& world, glm::ivec2 screenSize, UiDrawList& out, bool withDrawItems,
            std::vector<const Canvas*>& canvases, std::vector<const Component*>* watched,
            std::vector<std::byte>* values, std::size_t* valueBytes) {
    out.clear();
    canvases.clear();
    for (const Canvas* c : world.canvases()) {
        if (c->isActiveAndEnabled() && !insideAnotherCanvas(c->gameObject())) {
            canvases.push_back(c);
        }
    }
    // By sort order, creation order among equals: a stable insertion sort,
    // which needs no buffer, for the handful of canvases a scene has.
    for (std::size_t i = 1; i < canvases.size(); ++i) {
        const Canvas* c = canvases[i];
        std::size_t j = i;
        for (; j > 0 && c->sortOrder < canvases[j - 1]->sortOrder; --j) {
            canvases[j] = canvases[j - 1];
        }
        canvases[j] = c;
    }
    if (watched != nullptr) {
        watched->clear();
    }
    Walker walker{out, withDrawItems, watched, values, 0, safeRect(screenSize, world.safeAreaInsets())};
    for (const Canvas* canvas : canvases) {
        walker.watch(*canvas);
        const GameObject& object = canvas->gameObject();
        const Frame root = canvasFrame(*canvas, screenSize);
        out.scale = root.scale.y;
        for (std::size_t i = 0; i < object.childCount(); ++i) {
            walker.visit(object.child(i), root, 1.0f, true, true, 1.0f);
        }
    }
    if (valueBytes != nullptr) {
        *valueBytes = walker.valueBytes;
    }
}

} // namespace

const UiDrawList& UiLayout::current(const World& world, glm::ivec2 screenSize, bool withDrawItems) {
    const EdgeInsets safe = world.safeAreaInsets();
    if (!dirty_ && screenSize == screen_ && safe == safe_ && (withDrawItems_ || !withDrawItems) &&
        valuesUnchanged()) {
        return list_;
    }
    layOut(world, screenSize, list_, withDrawItems, canvases_, &watched_, &values_, &valueBytes_);
    screen_ = screenSize;
    safe_ = safe;
    withDrawItems_ = withDrawItems;
    dirty_ = false;
    ++builds_;
    return list_;
}

bool UiLayout::valuesUnchanged() const {
    ValueChecker checker{values_.data(), valueBytes_};
    for (const Component* c : watched_) {
        readValues(*c, checker);
        if (!checker.same) {
            return false;
        }
    }
    return checker.at == valueBytes_;
}

void UiLayout::build(const World& world, glm::ivec2 screenSize, UiDrawList& out, bool withDrawItems) {
    std::vector<const Canvas*> canvases;
    layOut(world, screenSize, out, withDrawItems, canvases, nullptr, nullptr, nullptr);
}

UiRect UiLayout::screenRect(const GameObject& element, glm::ivec2 screenSize) {
    std::vector<const GameObject*> chain;
    const Canvas* canvas = nullptr;
    for (const GameObject* o = &element; o != nullptr; o = o->parent()) {
        if ((canvas = o->getComponent<Canvas>()) != nullptr) {
            break;
        }
        chain.push_back(o);
    }
    if (canvas == nullptr) {
        return {};
    }
    Frame f = canvasFrame(*canvas, screenSize);
    const UiRect safe = safeRect(screenSize, element.world().safeAreaInsets());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        f = childFrame(f, (*it)->getComponent<RectTransform>(), **it, safe);
    }
    return screenRectOf(f);
}

} // namespace engine
