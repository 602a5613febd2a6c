// The world values a transform keeps (matrices, rotation, scale) against the
// same values worked out from the local ones up the parent chain, to the bit:
// kept values must change nothing a step computes.
#include "engine/World.hpp"
#include "tests/TestWorld.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::GameObject;
using engine::Transform;

class TransformCacheTest : public engine::TestWorld {};

// Float by float, the same bits; two NaN count as the same (which NaN an
// operation on two of them gives depends on how the compiler ordered it).
template <class T>
bool sameBits(const T& a, const T& b) {
    static_assert(sizeof(T) % sizeof(float) == 0);
    for (std::size_t i = 0; i < sizeof(T) / sizeof(float); ++i) {
        float x = 0.0f;
        float y = 0.0f;
        std::memcpy(&x, reinterpret_cast<const char*>(&a) + i * sizeof(float), sizeof(float));
        std::memcpy(&y, reinterpret_cast<const char*>(&b) + i * sizeof(float), sizeof(float));
        if (std::memcmp(&x, &y, sizeof(float)) != 0 && !(std::isnan(x) && std::isnan(y))) {
            return false;
        }
    }
    return true;
}

glm::mat4 referenceLocal(const Transform& t) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), t.localPosition());
    m *= glm::mat4_cast(t.localRotation());
    return glm::scale(m, t.localScale());
}

glm::mat4 referenceWorld(const Transform& t) {
    const Transform* p = t.parent();
    return p != nullptr ? referenceWorld(*p) * referenceLocal(t) : referenceLocal(t);
}

glm::quat referenceRotation(const Transform& t) {
    const Transform* p = t.parent();
    return p != nullptr ? referenceRotation(*p) * t.localRotation() : t.localRotation();
}

glm::vec3 referenceScale(const Transform& t) {
    const Transform* p = t.parent();
    return p != nullptr ? referenceScale(*p) * t.localScale() : t.localScale();
}

glm::vec3 referencePosition(const Transform& t) {
    const Transform* p = t.parent();
    return p != nullptr ? glm::vec3(referenceWorld(*p) * glm::vec4(t.localPosition(), 1.0f))
                        : t.localPosition();
}

// Every kept value of `o` against the reference; reading them also fills the
// caches for the next change.
void expectFresh(const GameObject& o, const std::string& when) {
    const Transform& t = o.transform();
    EXPECT_TRUE(sameBits(t.localMatrix(), referenceLocal(t))) << o.name() << " local matrix " << when;
    EXPECT_TRUE(sameBits(t.localToWorldMatrix(), referenceWorld(t))) << o.name() << " world matrix " << when;
    EXPECT_TRUE(sameBits(t.rotation(), referenceRotation(t))) << o.name() << " rotation " << when;
    EXPECT_TRUE(sameBits(t.lossyScale(), referenceScale(t))) << o.name() << " scale " << when;
    EXPECT_TRUE(sameBits(t.position(), referencePosition(t))) << o.name() << " position " << when;
}

} // namespace

// A tree read before each change and after it: whatever changes, on whichever
// level, everything at and below it reads as the chain gives it now.
TEST_F(TransformCacheTest, KeptWorldValuesFollowEveryChangeAtAnyLevel) {
    GameObject& root = world().createObject("root");
    GameObject& child = world().createObject("child", &root);
    GameObject& grandchild = world().createObject("grandchild", &child);
    GameObject& sibling = world().createObject("sibling", &root);
    GameObject& other = world().createObject("other");
    child.transform().setLocalPosition({0.0f, 0.7f, 0.0f});
    grandchild.transform().setLocalPosition({1.0f, 0.0f, -2.0f});
    sibling.transform().setLocalScale({0.07f, 0.72f, 0.72f});
    const std::vector<GameObject*> all{&root, &child, &grandchild, &sibling, &other};

    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"root moved",
         [&] {
             root.transform().setPosition({3.0f, -1.0f, 6.0f});
         }},
        {"root turned",
         [&] {
             root.transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
         }},
        {"root scaled",
         [&] {
             root.transform().setLocalScale({2.0f, 0.5f, 1.5f});
         }},
        {"root scaled to nothing",
         [&] {
             root.transform().setLocalScale(glm::vec3(0.0f));
         }},
        {"root back to size",
         [&] {
             root.transform().setLocalScale(glm::vec3(1.0f));
         }},
        {"child moved in world space",
         [&] {
             child.transform().setPosition({-4.0f, 2.0f, 1.0f});
         }},
        {"child turned in world space",
         [&] {
             child.transform().setRotation(Transform::fromEuler({0, -90, 0}));
         }},
        {"child aimed",
         [&] {
             child.transform().lookAt({10.0f, 0.0f, 10.0f});
         }},
        {"grandchild scaled",
         [&] {
             grandchild.transform().setLocalScale({-1.0f, 1.0f, 3.0f});
         }},
        {"grandchild moved locally",
         [&] {
             grandchild.transform().setLocalPosition({0.0f, -0.0f, 5.0f});
         }},
        {"sibling turned",
         [&] {
             sibling.transform().setLocalRotation(Transform::fromEuler({35, 315, 0}));
         }},
        {"other moved",
         [&] {
             other.transform().setLocalPosition({1e-7f, -1e7f, 0.0f});
         }},
        {"root moved twice before a read",
         [&] {
             root.transform().setLocalPosition({1.0f, 1.0f, 1.0f});
             root.transform().setLocalPosition({-1.0f, 2.0f, 0.5f});
         }},
    };
    for (const GameObject* o : all) {
        expectFresh(*o, "at first");
    }
    for (const Change& c : changes) {
        c.apply();
        for (const GameObject* o : all) {
            expectFresh(*o, std::string("after ") + c.name);
        }
    }
}

// Only a child's values were read: a change of its grandparent still reaches it.
TEST_F(TransformCacheTest, AChangeReachesDescendantsWhoseParentWasNeverRead) {
    GameObject& root = world().createObject("root");
    GameObject& child = world().createObject("child", &root);
    GameObject& grandchild = world().createObject("grandchild", &child);
    grandchild.transform().setLocalPosition({0.0f, 1.0f, 0.0f});
    expectFresh(grandchild, "at first");
    root.transform().setLocalEulerAngles({90.0f, 0.0f, 0.0f});
    expectFresh(grandchild, "after the root turned");
    child.transform().setLocalScale(glm::vec3(3.0f));
    root.transform().setLocalPosition({0.0f, 0.0f, 2.0f});
    expectFresh(grandchild, "after both ancestors changed");
}

// Objects made under a parent (created, or copied in by instantiate) take
// their world values through it, whatever it had kept before they came.
TEST_F(TransformCacheTest, ObjectsMadeUnderAParentTakeTheirWorldFromIt) {
    GameObject& parent = world().createObject("parent");
    parent.transform().setPosition({5.0f, 0.0f, 0.0f});
    parent.transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
    expectFresh(parent, "before children");

    GameObject& made = world().createObject("made", &parent);
    made.transform().setLocalPosition({0.0f, 0.0f, 1.0f});
    expectFresh(made, "created under the parent");

    GameObject& prefab = world().createPrefab("prefab");
    prefab.transform().setLocalPosition({9.0f, 9.0f, 9.0f});
    GameObject& prefabChild = world().createObject("prefabChild", &prefab);
    prefabChild.transform().setLocalPosition({0.0f, 1.0f, 0.0f});
    expectFresh(prefabChild, "in the prefab");
    GameObject& copy =
        world().instantiate(prefab, glm::vec3(1.0f, 2.0f, 3.0f), glm::quat(1, 0, 0, 0), &parent);
    ASSERT_EQ(copy.childCount(), 1u);
    expectFresh(copy, "copied under the parent");
    expectFresh(copy.child(0), "copied under the parent");
    EXPECT_NEAR(copy.transform().position().x, 1.0f, 1e-5f);
    EXPECT_NEAR(copy.transform().position().z, 3.0f, 1e-5f);

    parent.transform().setLocalScale(glm::vec3(2.0f));
    expectFresh(copy.child(0), "after the parent grew");
    expectFresh(prefabChild, "after the parent grew (the prefab is apart)");
}

// Deactivated objects keep their transforms: a move while inactive is seen
// once they are active again.
TEST_F(TransformCacheTest, AMoveWhileInactiveIsSeenOnceActive) {
    GameObject& parent = world().createObject("parent");
    GameObject& child = world().createObject("child", &parent);
    expectFresh(child, "at first");
    parent.setActive(false);
    parent.transform().setPosition({0.0f, -2.0f, 4.0f});
    step();
    parent.setActive(true);
    expectFresh(child, "after moving while inactive");
}

// Positions alone change a moving object's local matrix by its last column;
// a run of them (signs flipping, zeros of both signs, huge and tiny values,
// infinities and NaN, rotations and scales now and then) stays the product's.
TEST_F(TransformCacheTest, AMovingObjectsLocalMatrixIsTheFullProductToTheBit) {
    GameObject& o = world().createObject("o");
    o.transform().setLocalEulerAngles({0.0f, 90.0f, 0.0f});
    std::mt19937 random(29);
    const float special[] = {0.0f,
                             -0.0f,
                             1.0f,
                             -1.0f,
                             1e-30f,
                             -1e30f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    std::uniform_real_distribution<float> spread(-20.0f, 20.0f);
    std::uniform_int_distribution<int> pick(0, 99);
    auto coordinate = [&] {
        const int p = pick(random);
        return p < 15 ? special[static_cast<std::size_t>(p) % std::size(special)] : spread(random);
    };
    for (int i = 0; i < 4000; ++i) {
        const int what = pick(random);
        if (what < 3) {
            o.transform().setLocalRotation(
                Transform::fromEuler({spread(random), spread(random) * 18.0f, 0.0f}));
        } else if (what < 7) {
            // Quarter and half turns with zeros of both signs: matrices with
            // zero entries, where the sign of a position's zero products shows.
            const float parts[] = {0.0f, -0.0f, 0.70710677f, -0.70710677f, 1.0f, -1.0f, 0.5f, -0.5f};
            std::uniform_int_distribution<std::size_t> part(0, std::size(parts) - 1);
            o.transform().setLocalRotation(glm::quat(parts[part(random)], parts[part(random)],
                                                     parts[part(random)], parts[part(random)]));
        } else if (what < 10) {
            o.transform().setLocalScale({coordinate(), 1.0f, spread(random)});
        } else {
            o.transform().setLocalPosition({coordinate(), coordinate(), coordinate()});
        }
        if (pick(random) < 80) {
            ASSERT_TRUE(sameBits(o.transform().localMatrix(), referenceLocal(o.transform())))
                << "change " << i << " at " << o.transform().localPosition().x << ", "
                << o.transform().localPosition().y << ", " << o.transform().localPosition().z;
        }
    }
}
