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

namespace engine {

namespace {

// An element's rectangle in its own frame (origin at its pivot) and the map
// from that frame to screen pixels: screen = offset + scale * p.
struct Frame {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 offset{0.0f};
    glm::vec2 scale{1.0f};

    [[nodiscard]] glm::vec2 toScreen(glm::vec2 p) const { return offset + scale * p; }
};

Frame canvasFrame(const Canvas& canvas, glm::ivec2 screen) {
    const glm::vec2 ref = glm::max(canvas.referenceResolution, glm::vec2(1.0f));
    const glm::vec2 scr(static_cast<float>(screen.x), static_cast<float>(screen.y));
    const float s = std::min(scr.x / ref.x, scr.y / ref.y);
    Frame f;
    f.min = -ref * 0.5f;
    f.max = ref * 0.5f;
    f.scale = glm::vec2(s);
    f.offset = scr * 0.5f;
    return f;
}

Frame childFrame(const Frame& parent, const GameObject& child) {
    const RectTransform* rt = child.getComponent<RectTransform>();
    if (rt == nullptr) {
        return parent; // an element without placement shares its parent's
    }
    const glm::vec2 parentSize = parent.max - parent.min;
    const glm::vec2 aMin = parent.min + parentSize * rt->anchorMin;
    const glm::vec2 aMax = parent.min + parentSize * rt->anchorMax;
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

struct Walker {
    UiDrawList& out;
    bool withDrawItems;

    void visit(const GameObject& object, const Frame& parent, float alpha, bool interactable, bool blocks,
               float disabled) {
        if (!object.activeInHierarchy() || object.removalPending()) {
            return;
        }
        const Frame frame = childFrame(parent, object);
        const Image* image = nullptr;
        const Text* text = nullptr;
        const Outline* outline = nullptr;
        for (std::size_t i = 0; i < object.componentCount(); ++i) {
            const Component& c = object.component(i);
            if (!c.enabled() || c.removalPending()) {
                continue;
            }
            if (const auto* g = dynamic_cast<const CanvasGroup*>(&c)) {
                alpha *= g->alpha;
                interactable = interactable && g->interactable;
                blocks = blocks && g->blocksRaycasts;
            } else if (const auto* b = dynamic_cast<const Button*>(&c)) {
                if (!b->interactable) {
                    disabled *= b->disabledAlpha;
                }
            } else if (const auto* im = dynamic_cast<const Image*>(&c)) {
                image = im;
            } else if (const auto* t = dynamic_cast<const Text*>(&c)) {
                text = t;
            } else if (const auto* o = dynamic_cast<const Outline*>(&c)) {
                outline = o;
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
        if (blocks && ((image != nullptr && image->raycastTarget) || (text != nullptr && text->raycastTarget))) {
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
        if (o->getComponent<Canvas>() != nullptr) {
            return true;
        }
    }
    return false;
}

} // namespace

void UiLayout::build(const World& world, glm::ivec2 screenSize, UiDrawList& out, bool withDrawItems) {
    out.clear();
    std::vector<std::pair<const Canvas*, const GameObject*>> canvases;
    for (const Canvas* c : world.canvases()) {
        if (c->isActiveAndEnabled() && !insideAnotherCanvas(c->gameObject())) {
            canvases.emplace_back(c, &c->gameObject());
        }
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.first->sortOrder < b.first->sortOrder; });
    Walker walker{out, withDrawItems};
    for (const auto& [canvas, object] : canvases) {
        const Frame root = canvasFrame(*canvas, screenSize);
        out.scale = root.scale.y;
        for (std::size_t i = 0; i < object->childCount(); ++i) {
            walker.visit(object->child(i), root, 1.0f, true, true, 1.0f);
        }
    }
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
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        f = childFrame(f, **it);
    }
    return screenRectOf(f);
}

} // namespace engine
