#pragma once

#include "engine/Application.hpp"
#include "engine/Collider.hpp"
#include "engine/GameObject.hpp"
#include "engine/HttpClient.hpp"
#include "engine/Input.hpp"
#include "engine/Log.hpp"
#include "engine/Platform.hpp"
#include "engine/PreferencesStore.hpp"
#include "engine/Random.hpp"
#include "engine/RenderFrame.hpp"
#include "engine/SceneSettings.hpp"
#include "engine/TaskScheduler.hpp"
#include "engine/UiEventSystem.hpp"
#include "engine/UiLayout.hpp"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace engine {

class AudioBackend;
class Camera;
class Canvas;
class Platform;

struct WorldOptions {
    // ":memory:" or a file; relative paths are taken inside the persistent-data folder.
    std::string preferencesPath = ":memory:";
    std::optional<std::uint64_t> randomSeed;
    ApplicationPaths paths;
    bool echoLog = false;
    // The preferences' disk work on a thread of their own, so a slow disk
    // never holds up a frame (the game itself; tests mostly write at once).
    bool backgroundSaves = false;
};

// The loaded scene and its frame loop. One world is current per process;
// static game code reaches the engine through World::current().
class World {
public:
    // Game logic advances in fixed steps of this length, whatever the display
    // does (see tick()).
    static constexpr std::uint32_t kStepsPerSecond = 240;
    static constexpr double kStepSeconds = 1.0 / kStepsPerSecond;
    // Longest display frame the clocks advance by; a longer stall counts as
    // this, so a slow machine slows the game instead of spiralling.
    static constexpr double kMaxFrameSeconds = 1.0 / 3.0;
    static constexpr int kMaxStepsPerFrame = static_cast<int>(kMaxFrameSeconds * kStepsPerSecond);
    // An onDestroy may ask for more removals, which run in the same step,
    // round after round. A chain that never stops asking (each removal making
    // something that asks for another) would hold the step for ever: after
    // this many rounds the rest waits for the next step, and the log says so.
    static constexpr int kMaxDestructionRounds = 16;
    // Components a copied object has room for beyond its template's, without
    // moving its list (the tweens a tile or the avatar takes on).
    static constexpr std::size_t kComponentRoom = 4;

    explicit World(Platform& platform, const WorldOptions& options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    [[nodiscard]] static World& current();
    [[nodiscard]] static World* currentOrNull();

    // --- Scene -------------------------------------------------------------
    GameObject& createObject(std::string name, GameObject* parent = nullptr);
    // The root of a template kept outside the live scene; its components get
    // no callbacks. Give it children with createObject(name, &prefab).
    GameObject& createPrefab(std::string name);
    // A deep copy of `original` (a prefab or a live object) into the live scene,
    // at a world position and rotation. References inside the copied tree are
    // remapped to the copies; onCreate runs for every copied component.
    GameObject& instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                            GameObject* parent = nullptr);
    GameObject& instantiate(const GameObject& original, GameObject* parent = nullptr);

    // Removal at the end of this frame, or on the first frame `seconds` of game
    // time later. onDestroy runs then, parents before children.
    void destroy(GameObject& object, float seconds = 0.0f);
    void destroy(Component& component, float seconds = 0.0f);

    // The first active component of type T in the live scene, in creation order.
    // (A scan with a cast per component: for look-ups, not for every step.)
    // A type found absent stays known absent, without a scan, until a
    // component of that type joins the scene or is switched on: the game asks
    // again and again for managers a scene may not have (the verifier's has
    // no sound or camera).
    template <class T>
    [[nodiscard]] T* findObjectOfType() const {
        const std::type_info& type = typeid(T);
        for (const Absence& a : absences_) {
            if (a.type == &type) {
                return nullptr;
            }
        }
        for (Component* c : components_) {
            if (c != nullptr && c->isActiveAndEnabled()) {
                if (auto* t = dynamic_cast<T*>(c)) {
                    return t;
                }
            }
        }
        absences_.push_back({&type, [](const Component& c) {
                                 return dynamic_cast<const T*>(&c) != nullptr;
                             }});
        unrelated_.clear(); // each class is tested against the new absence too
        return nullptr;
    }
    // The first active object with this exact name.
    [[nodiscard]] GameObject* find(std::string_view name) const;

    // Replaces the live scene at the end of this frame: every root object not
    // kept is destroyed, then `builder` makes the new scene.
    void loadScene(std::function<void(World&)> builder);
    void keepAcrossLoads(GameObject& object);

    [[nodiscard]] std::size_t rootCount() const { return roots_.size(); }
    [[nodiscard]] GameObject& root(std::size_t i) const { return *roots_.at(i); }
    [[nodiscard]] std::size_t liveComponentCount() const;
    // Every canvas of the live scene, in creation order.
    [[nodiscard]] const std::vector<Canvas*>& canvases() const { return canvases_; }

    // --- Frame -------------------------------------------------------------
    // One display frame: input, as many fixed steps as real time calls for,
    // then render; in the order written at its definition.
    void tick();
    // Display frames so far.
    [[nodiscard]] std::uint64_t frameCount() const { return frame_; }
    // Fixed steps so far.
    [[nodiscard]] std::uint64_t stepCount() const { return step_; }
    // Steps the last display frame ran (0 when the display outpaces the step).
    [[nodiscard]] int stepsLastFrame() const { return stepsLastFrame_; }
    // Destroys the scene (running onDestroy) and commits the preferences. Runs
    // from the destructor when not called before.
    void shutdown();

    // --- Network -----------------------------------------------------------
    // An HTTP client whose answers reach the game at their own stage of every
    // step (2: after the input, before the clocks and any game code), on this
    // thread. The world keeps it until it ends; adding one twice is one.
    void addHttpClient(std::shared_ptr<HttpClient> client);

    // --- Clocks ------------------------------------------------------------
    // The step's game time: kStepSeconds times the time scale.
    [[nodiscard]] float deltaTime() const { return static_cast<float>(deltaTime_); }
    [[nodiscard]] float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    [[nodiscard]] float time() const { return static_cast<float>(time_); }
    [[nodiscard]] double timeAsDouble() const { return time_; }
    [[nodiscard]] float realtimeSinceStartup() const { return static_cast<float>(realtime_); }
    [[nodiscard]] float timeScale() const { return timeScale_; }
    // Negative and not-a-number scales stop time rather than run it backwards.
    void setTimeScale(float scale) { timeScale_ = scale > 0.0f ? scale : 0.0f; }

    // --- Services ----------------------------------------------------------
    [[nodiscard]] Input& input() { return input_; }
    [[nodiscard]] const Input& input() const { return input_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] PreferencesStore& preferences() { return *preferences_; }
    [[nodiscard]] Application& application() { return *application_; }
    [[nodiscard]] TaskScheduler& tasks() { return tasks_; }
    [[nodiscard]] AudioBackend& audio();
    [[nodiscard]] Platform& platform() { return platform_; }
    [[nodiscard]] SceneSettings& sceneSettings() { return sceneSettings_; }
    [[nodiscard]] UiEventSystem& eventSystem() { return eventSystem_; }
    [[nodiscard]] glm::ivec2 screenSize() const;
    [[nodiscard]] EdgeInsets safeAreaInsets() const;

    // The active camera marked main, if any.
    [[nodiscard]] Camera* mainCamera() const;

    // The render frame of the last frame that built one (for tools and tests).
    [[nodiscard]] const RenderFrame& lastRenderFrame() const { return renderFrame_; }
    // Builds the render frame from the scene now.
    void buildRenderFrame(RenderFrame& out) const;
    // The user-interface layout of the scene as it is now, on this screen;
    // kept between steps and frames and built again only when something it
    // depends on has changed. The UI event system and the render frame both
    // read this one.
    [[nodiscard]] const UiDrawList& uiLayout() const;
    // Layouts built so far.
    [[nodiscard]] std::uint64_t uiLayoutBuilds() const noexcept { return uiLayout_.buildCount(); }

    // --- Used by GameObject and Component ----------------------------------
    void registerComponent(Component& component);
    // A registered component was enabled or disabled, or its object
    // activated or deactivated.
    void componentSwitched(Component& component);
    // A registered component left or rejoined the onFrame pass (Component::setFrameCalls).
    void frameCallsSwitched(Component& component);
    // Runs one callback of a component; an exception that escapes it is logged
    // with the object's name and the frame goes on.
    template <class F>
    void guard(const Component& component, std::string_view callback, F&& call) {
        try {
            call();
        } catch (const std::exception& e) {
            reportException(component, callback, e.what());
        } catch (...) {
            reportException(component, callback, "unknown exception");
        }
    }

private:
    // A type findObjectOfType found no active component of.
    struct Absence {
        const std::type_info* type;
        bool (*isOne)(const Component&);
    };
    // A component joined the scene or was switched on: a type it is one of
    // is no longer known absent.
    void forgetAbsences(const Component& component);

    struct PendingDestroy {
        Ref<Referable> target;
        double due;
        std::uint64_t order;
        bool object; // a game object, else a component
    };

    // The components that take one per-step callback, lowest execution order
    // first, creation order among equals. Components join as they are
    // registered; during a pass over the list they wait aside and are sorted
    // in when it ends (they have had no first frame, so the pass would skip
    // them anyway).
    struct RunList {
        explicit RunList(std::uint32_t Component::*slotMember) : slot(slotMember) {}
        std::uint32_t Component::*slot; // each component's index in `items`
        std::vector<Component*> items;  // null where one left
        std::vector<Component*> joining;
        bool passing = false;
        bool holes = false;

        void add(Component& c);
        void remove(Component& c);
        void endPass();
        void compact();
        void clear();

    private:
        void insert(Component& c);
    };
    [[nodiscard]] static bool runsBefore(const Component& a, const Component& b) noexcept;

    // The constructor's work once this world is current.
    void start(const WorldOptions& options);
    // Out of the thread's list of live worlds.
    void unlinkLive();
    void reportException(const Component& component, std::string_view callback, const char* what);
    void step();
    void deliverHttp();
    void queueFirstFrame(Component& component);
    void runFirstFrames();
    [[nodiscard]] static bool runs(const Component* c);
    void runFrames();
    void runAfterFrames();
    void runTriggers();
    void runDestructions();
    void queueDestroy(PendingDestroy pending);
    void runSceneLoad();
    void destroyNow(GameObject& object);
    void destroyNow(Component& component);
    void markRemoved(GameObject& object);
    void callOnDestroy(GameObject& object);
    void unregister(Component& component);
    void compact();
    std::unique_ptr<GameObject> cloneTree(const GameObject& original, GameObject* parent, bool prefab);
    void createComponents(GameObject& object);
    void registerTree(GameObject& object);
    void addHandles(const GameObject& original, detail::RemapScope& scope);
    void adopt(std::unique_ptr<GameObject> object, GameObject* parent);
    std::unique_ptr<GameObject> detach(GameObject& object);
    void collectMeshes(const GameObject& object, const glm::mat4& parentMatrix, RenderFrame& out) const;
    [[nodiscard]] static GameObject* findIn(const std::vector<std::unique_ptr<GameObject>>& objects,
                                            std::string_view name);

    Platform& platform_;
    // The thread's live worlds, oldest to newest.
    World* older_ = nullptr;
    World* newer_ = nullptr;
    Log log_;
    Input input_;
    Random random_;
    TaskScheduler tasks_;
    std::unique_ptr<PreferencesStore> preferences_;
    std::unique_ptr<Application> application_;
    SceneSettings sceneSettings_;
    UiEventSystem eventSystem_;
    RenderFrame renderFrame_;

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<std::unique_ptr<GameObject>> prefabs_;
    std::vector<Component*> components_; // creation order; null once removed
    // Waiting for their first frame, by execution order then creation. A
    // component inactive when its turn comes leaves the list, and joins it
    // again when it is activated or enabled: steps do not rescan components
    // that are hidden for good.
    std::vector<Component*> firstFrames_;
    RunList frames_{&Component::frameSlot_};
    RunList afterFrames_{&Component::afterFrameSlot_};
    // By kind, in creation order.
    std::vector<Collider*> colliders_;
    std::vector<Canvas*> canvases_;
    std::vector<Camera*> cameras_;
    // By due time, then request order.
    std::deque<PendingDestroy> pendingDestroys_;
    using Contact = std::pair<const Collider*, const Collider*>;
    // Sorted.
    std::vector<Contact> contacts_;
    std::vector<Contact> newContacts_;
    // Kept from step to step so that a step allocates nothing.
    struct LiveCollider {
        const Collider* collider;
        const ColliderBounds* bounds; // the collider's own, once this step needed them
        const Collider::Loose* loose; // the collider's own
    };
    // The enabled colliders on active objects, in creation order; made again
    // when one is added, removed or switched.
    std::vector<LiveCollider> liveColliders_;
    bool collidersSwitched_ = true;
    std::vector<Contact> contactsNow_;
    std::vector<PendingDestroy> dueDestroys_;
    mutable UiLayout uiLayout_;
    std::vector<Ref<GameObject>> kept_;
    // The components of the copies instantiate() is making, waiting for onCreate.
    std::vector<Component*> created_;
    std::function<void(World&)> pendingScene_;
    mutable Ref<Camera> mainCamera_;
    mutable std::vector<Absence> absences_;
    // Classes none of the absences is of (each class is tested once).
    mutable std::vector<const std::type_info*> unrelated_;
    std::vector<std::shared_ptr<HttpClient>> httpClients_;

    std::uint64_t frame_ = 0;
    std::uint64_t step_ = 0;
    // Whole and part steps real time has asked for and no step has run yet.
    double pendingSteps_ = 0.0;
    int stepsLastFrame_ = 0;
    std::uint64_t nextCreationIndex_ = 0;
    std::uint64_t destroyOrder_ = 0;
    // No pending removal is due before this game time (a lower bound).
    double nextDestroyDue_ = std::numeric_limits<double>::infinity();
    double time_ = 0.0;
    double deltaTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double realtime_ = 0.0;
    float timeScale_ = 1.0f;
    // Null entries in components_.
    std::size_t componentHoles_ = 0;
    bool shutDown_ = false;
};

} // namespace engine
