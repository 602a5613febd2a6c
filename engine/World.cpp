#include "engine/World.hpp"

#include "engine/AudioBackend.hpp"
#include "engine/Camera.hpp"
#include "engine/Canvas.hpp"
#include "engine/Collider.hpp"
#include "engine/MeshRenderer.hpp"
#include "engine/Platform.hpp"
#include "engine/TextMesh.hpp"
#include "engine/UiLayout.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {

// Per thread (a replay being checked runs in a world of its own on each
// worker thread of the leaderboard server): the newest live world, which is
// current whichever order worlds end in. The live worlds are linked through
// themselves, so nothing here has a destructor that could run before that of
// a world kept until the program ends.
thread_local World* gNewest = nullptr;

bool overlaps(const ColliderBounds& a, const ColliderBounds& b) {
    if (a.sphere && b.sphere) {
        const glm::vec3 d = a.centre - b.centre;
        const float r = a.radius + b.radius;
        return glm::dot(d, d) <= r * r;
    }
    if (a.sphere || b.sphere) {
        const ColliderBounds& s = a.sphere ? a : b;
        const ColliderBounds& box = a.sphere ? b : a;
        const glm::vec3 closest = glm::clamp(s.centre, box.min, box.max);
        const glm::vec3 d = s.centre - closest;
        return glm::dot(d, d) <= s.radius * s.radius;
    }
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// The loose boxes are apart on some axis: the exact bounds, inside them,
// cannot meet. Halves or centres that are not finite never say apart.
bool apart(const Collider::Loose& a, const Collider::Loose& b) {
    const glm::vec3 reach = a.half + b.half;
    return std::abs(a.centre.x - b.centre.x) > reach.x || std::abs(a.centre.y - b.centre.y) > reach.y ||
           std::abs(a.centre.z - b.centre.z) > reach.z;
}

} // namespace

World::World(Platform& platform, const WorldOptions& options) : platform_(platform), tasks_(log_) {
    older_ = gNewest;
    if (gNewest != nullptr) {
        gNewest->newer_ = this;
    }
    gNewest = this;
    try {
        start(options);
    } catch (...) {
        // No destructor runs for a world that never finished being made.
        unlinkLive();
        throw;
    }
}

void World::start(const WorldOptions& options) {
    log_.setEcho(options.echoLog);
    if (options.randomSeed) {
        random_.setSeed(*options.randomSeed);
    } else {
        random_.setSeed(
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    }
    application_ = std::make_unique<Application>(platform_, log_, options.paths);
    std::string prefs = options.preferencesPath;
    if (prefs != ":memory:" && std::filesystem::path(prefs).is_relative()) {
        prefs = (std::filesystem::path(application_->persistentDataPath()) / prefs).string();
    }
    preferences_ = PreferencesStore::open(prefs, log_);
    if (options.backgroundSaves) {
        preferences_->startBackgroundWriter();
    }
    realtime_ = platform_.realtimeSeconds();
}

World::~World() {
    shutdown();
    unlinkLive();
}

void World::unlinkLive() {
    if (newer_ != nullptr) {
        newer_->older_ = older_;
    } else {
        gNewest = older_;
    }
    if (older_ != nullptr) {
        older_->newer_ = newer_;
    }
    older_ = newer_ = nullptr;
}

World& World::current() {
    if (gNewest == nullptr) {
        throw std::logic_error("no world is current");
    }
    return *gNewest;
}

World* World::currentOrNull() {
    return gNewest;
}

AudioBackend& World::audio() {
    return platform_.audio();
}

glm::ivec2 World::screenSize() const {
    return platform_.screenSize();
}

EdgeInsets World::safeAreaInsets() const {
    return platform_.safeAreaInsets();
}

void World::shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    pendingDestroys_.clear();
    // An onDestroy may create objects (growing roots_): walk by index, so
    // those get their onDestroy too and no iterator dangles.
    for (std::size_t i = 0; i < roots_.size(); ++i) {
        callOnDestroy(*roots_[i]);
    }
    for (auto& root : roots_) {
        root->removalPending_ = true;
    }
    components_.clear();
    componentHoles_ = 0;
    firstFrames_.clear();
    frames_.clear();
    afterFrames_.clear();
    colliders_.clear();
    liveColliders_.clear();
    collidersSwitched_ = true;
    canvases_.clear();
    cameras_.clear();
    contacts_.clear();
    absences_.clear();
    unrelated_.clear();
    uiLayout_.markDirty();
    roots_.clear();
    prefabs_.clear();
    // Everything on its way to the disk (saves and files) is written first.
    if (preferences_ && !preferences_->flush()) {
        // The last chance: what is still pending goes with the process.
        log_.logError(fmt::format("preferences: the changes since the last save could not be written to {} "
                                  "and are lost",
                                  preferences_->path()));
    }
}

// --- Scene ---------------------------------------------------------------

GameObject& World::createObject(std::string name, GameObject* parent) {
    const bool prefab = parent != nullptr && parent->isPrefab();
    std::unique_ptr<GameObject> object(new GameObject(*this, std::move(name), prefab));
    GameObject& result = *object;
    adopt(std::move(object), parent);
    return result;
}

GameObject& World::createPrefab(std::string name) {
    std::unique_ptr<GameObject> object(new GameObject(*this, std::move(name), true));
    GameObject& result = *object;
    prefabs_.push_back(std::move(object));
    return result;
}

void World::adopt(std::unique_ptr<GameObject> object, GameObject* parent) {
    object->parent_ = parent;
    // Its world values now come through this parent.
    object->transform_.parent_ = parent != nullptr ? &parent->transform_ : nullptr;
    object->transform_.worldChanged();
    object->initHierarchy(parent == nullptr || parent->activeInHierarchy());
    if (parent != nullptr) {
        parent->children_.push_back(std::move(object));
    } else {
        roots_.push_back(std::move(object));
    }
}

GameObject& World::instantiate(const GameObject& original, GameObject* parent) {
    return instantiate(original, original.transform().position(), original.transform().rotation(), parent);
}

GameObject& World::instantiate(const GameObject& original, glm::vec3 position, glm::quat rotation,
                               GameObject* parent) {
    // A copy made inside a prefab is part of that prefab, not of the scene.
    const bool prefab = parent != nullptr && parent->isPrefab();
    std::unique_ptr<GameObject> copy;
    {
        // Handles of everything in the tree first, so references between
        // copies resolve however the tree is ordered.
        detail::RemapScope scope;
        addHandles(original, scope);
        scope.seal();
        copy = cloneTree(original, parent, prefab);
    }
    GameObject& result = *copy;
    adopt(std::move(copy), parent);
    result.transform().setPosition(position);
    result.transform().setRotation(rotation);
    if (!prefab) {
        createComponents(result);
    }
    return result;
}

void World::addHandles(const GameObject& original, detail::RemapScope& scope) {
    scope.add(original.handle().get(), detail::makeHandle(nullptr));
    for (const auto& c : original.components_) {
        scope.add(c->handle().get(), detail::makeHandle(nullptr));
    }
    for (const auto& child : original.children_) {
        addHandles(*child, scope);
    }
}

std::unique_ptr<GameObject> World::cloneTree(const GameObject& original, GameObject* parent, bool prefab) {
    std::unique_ptr<GameObject> o(
        new GameObject(*this, original.name_, prefab, detail::RemapScope::remap(original.handle())));
    o->activeSelf_ = original.activeSelf_;
    o->parent_ = parent;
    o->transform_.parent_ = parent != nullptr ? &parent->transform_ : nullptr;
    o->transform_.setLocalPosition(original.transform_.localPosition());
    o->transform_.setLocalRotation(original.transform_.localRotation());
    o->transform_.setLocalScale(original.transform_.localScale());
    // Room for the tweens a live object takes on (a tile's two, the avatar's move).
    o->components_.reserve(original.components_.size() + kComponentRoom);
    o->children_.reserve(original.children_.size());
    for (const auto& c : original.components_) {
        if (c->removalPending_) {
            continue;
        }
        std::unique_ptr<Component> copy = c->cloner_(*c);
        copy->owner_ = o.get();
        copy->transform_ = &o->transform_;
        copy->world_ = this;
        o->components_.push_back(std::move(copy));
    }
    for (const auto& child : original.children_) {
        o->children_.push_back(cloneTree(*child, o.get(), prefab));
    }
    return o;
}

void World::createComponents(GameObject& object) {
    // Register the whole tree before any onCreate, so each can find the
    // others. The list is the world's, kept from call to call; a copy made by
    // one of these onCreate calls lists its own after these and takes them
    // off again.
    const std::size_t first = created_.size();
    registerTree(object);
    const std::size_t last = created_.size();
    // Only the copies: a component one of them adds had its onCreate already.
    for (std::size_t i = first; i < last; ++i) {
        Component* c = created_[i];
        guard(*c, "onCreate", [c] { c->onCreate(); });
    }
    created_.resize(first);
}

void World::registerTree(GameObject& object) {
    // Parents before children, children in order.
    for (auto& c : object.components_) {
        registerComponent(*c);
        created_.push_back(c.get());
    }
    for (auto& child : object.children_) {
        registerTree(*child);
    }
}

void World::forgetAbsences(const Component& component) {
    const std::type_info* cls = &typeid(component);
    // Most that join are of a class already tested (a tween, a tile's parts).
    for (const std::type_info* known : unrelated_) {
        if (known == cls) {
            return;
        }
    }
    std::erase_if(absences_, [&component](const Absence& a) { return a.isOne(component); });
    // None of the absences left is of this class.
    unrelated_.push_back(cls);
}

void World::registerComponent(Component& component) {
    if (!absences_.empty()) {
        forgetAbsences(component);
    }
    component.creationIndex_ = nextCreationIndex_++;
    component.slot_ = components_.size();
    component.registered_ = true;
    component.order_ = component.executionOrder();
    components_.push_back(&component);
    queueFirstFrame(component);
    if ((component.hooks_ & Component::kFrameHook) != 0 && !component.frameCallsOff_) {
        frames_.add(component);
    }
    if ((component.hooks_ & Component::kAfterFrameHook) != 0) {
        afterFrames_.add(component);
    }
    switch (component.kind_) {
    case Component::EngineKind::Collider:
        colliders_.push_back(static_cast<Collider*>(&component));
        collidersSwitched_ = true;
        break;
    case Component::EngineKind::Canvas:
        canvases_.push_back(static_cast<Canvas*>(&component));
        break;
    case Component::EngineKind::Camera:
        cameras_.push_back(static_cast<Camera*>(&component));
        break;
    case Component::EngineKind::MeshRenderer:
    case Component::EngineKind::TextMesh:
        for (GameObject* o = component.owner_; o != nullptr; o = o->parent_) {
            ++o->renderersBelow_;
        }
        break;
    default:
        break;
    }
    if (Component::isUiEngineKind(component.kind_)) {
        uiLayout_.markDirty();
    }
}

void World::unregister(Component& component) {
    if (!component.registered_) {
        return;
    }
    component.registered_ = false;
    if (component.slot_ < components_.size() && components_[component.slot_] == &component) {
        components_[component.slot_] = nullptr;
        ++componentHoles_;
    }
    if (component.queued_) {
        component.queued_ = false;
        std::erase(firstFrames_, &component);
    }
    if ((component.hooks_ & Component::kFrameHook) != 0) {
        frames_.remove(component);
    }
    if ((component.hooks_ & Component::kAfterFrameHook) != 0) {
        afterFrames_.remove(component);
    }
    switch (component.kind_) {
    case Component::EngineKind::Collider: {
        auto* collider = static_cast<Collider*>(&component);
        std::erase(colliders_, collider);
        collidersSwitched_ = true;
        std::erase_if(contacts_,
                      [collider](const Contact& p) { return p.first == collider || p.second == collider; });
        break;
    }
    case Component::EngineKind::Canvas:
        std::erase(canvases_, static_cast<Canvas*>(&component));
        break;
    case Component::EngineKind::Camera:
        std::erase(cameras_, static_cast<Camera*>(&component));
        break;
    case Component::EngineKind::MeshRenderer:
    case Component::EngineKind::TextMesh:
        for (GameObject* o = component.owner_; o != nullptr; o = o->parent_) {
            --o->renderersBelow_;
        }
        break;
    default:
        break;
    }
    if (Component::isUiEngineKind(component.kind_)) {
        uiLayout_.markDirty();
    }
}

void World::frameCallsSwitched(Component& component) {
    if (!component.registered_ || (component.hooks_ & Component::kFrameHook) == 0) {
        return;
    }
    if (component.frameCallsOff_) {
        frames_.remove(component);
    } else {
        frames_.add(component);
    }
}

void World::componentSwitched(Component& component) {
    if (!absences_.empty()) {
        forgetAbsences(component);
    }
    if (Component::isUiEngineKind(component.kind_)) {
        uiLayout_.markDirty();
    }
    if (component.kind_ == Component::EngineKind::Collider) {
        collidersSwitched_ = true;
    }
    if (component.enabled_ && component.owner_->activeInHierarchy_) {
        queueFirstFrame(component);
    }
}

void World::compact() {
    frames_.compact();
    afterFrames_.compact();
    // The list has room for as many holes as components: closing them every
    // few steps (a tween leaves) would move the whole list each time.
    if (componentHoles_ == 0 || componentHoles_ * 2 < components_.size()) {
        return;
    }
    componentHoles_ = 0;
    std::erase(components_, nullptr);
    for (std::size_t i = 0; i < components_.size(); ++i) {
        components_[i]->slot_ = i;
    }
}

bool World::runsBefore(const Component& a, const Component& b) noexcept {
    return a.order_ != b.order_ ? a.order_ < b.order_ : a.creationIndex_ < b.creationIndex_;
}

void World::RunList::add(Component& c) {
    if (passing) {
        c.*slot = Component::kNoListSlot;
        joining.push_back(&c);
    } else {
        insert(c);
    }
}

void World::RunList::insert(Component& c) {
    // Nearly always the last (the newest, of the common order).
    auto last = std::find_if(items.rbegin(), items.rend(), [](const Component* x) { return x != nullptr; });
    if (last == items.rend() || runsBefore(**last, c)) {
        c.*slot = static_cast<std::uint32_t>(items.size());
        items.push_back(&c);
        return;
    }
    compact();
    const auto at =
        std::upper_bound(items.begin(), items.end(), &c,
                         [](const Component* x, const Component* y) { return runsBefore(*x, *y); });
    const auto index = static_cast<std::size_t>(at - items.begin());
    items.insert(at, &c);
    for (std::size_t i = index; i < items.size(); ++i) {
        items[i]->*slot = static_cast<std::uint32_t>(i);
    }
}

void World::RunList::remove(Component& c) {
    const std::uint32_t i = c.*slot;
    if (i < items.size() && items[i] == &c) {
        items[i] = nullptr;
        holes = true;
    } else {
        std::erase(joining, &c);
    }
    c.*slot = Component::kNoListSlot;
}

void World::RunList::endPass() {
    passing = false;
    for (Component* c : joining) {
        insert(*c);
    }
    joining.clear();
}

void World::RunList::compact() {
    if (!holes) {
        return;
    }
    holes = false;
    std::erase(items, nullptr);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->*slot = static_cast<std::uint32_t>(i);
    }
}

void World::RunList::clear() {
    items.clear();
    joining.clear();
    passing = false;
    holes = false;
}

void World::queueFirstFrame(Component& component) {
    if (component.started_ || component.queued_ || !component.registered_) {
        return;
    }
    component.queued_ = true;
    // In its place by (order, creation). During the first-frame pass one that
    // lands after the pass's position gets its first frame in this pass, one
    // that lands before it in the next step's, as a list walked in creation
    // order would have it.
    if (firstFrames_.empty() || runsBefore(*firstFrames_.back(), component)) {
        firstFrames_.push_back(&component);
        return;
    }
    const auto at =
        std::upper_bound(firstFrames_.begin(), firstFrames_.end(), &component,
                         [](const Component* x, const Component* y) { return runsBefore(*x, *y); });
    firstFrames_.insert(at, &component);
}

std::size_t World::liveComponentCount() const {
    return static_cast<std::size_t>(std::count_if(components_.begin(), components_.end(),
                                                  [](const Component* c) { return c != nullptr; }));
}

void World::destroy(GameObject& object, float seconds) {
    if (object.isPrefab()) {
        return;
    }
    const double due = seconds > 0.0f ? time_ + seconds : -std::numeric_limits<double>::infinity();
    queueDestroy({Ref<Referable>(static_cast<Referable*>(&object)), due, destroyOrder_++, true});
}

void World::destroy(Component& component, float seconds) {
    if (component.gameObject().isPrefab()) {
        return;
    }
    const double due = seconds > 0.0f ? time_ + seconds : -std::numeric_limits<double>::infinity();
    queueDestroy({Ref<Referable>(static_cast<Referable*>(&component)), due, destroyOrder_++, false});
}

void World::queueDestroy(PendingDestroy pending) {
    // By due time, in request order among equal times: nearly every request
    // is due later than all before it (a finished tween's second) or at once.
    if (pendingDestroys_.empty() || pendingDestroys_.back().due <= pending.due) {
        pendingDestroys_.push_back(std::move(pending));
    } else {
        const auto at = std::upper_bound(pendingDestroys_.begin(), pendingDestroys_.end(), pending.due,
                                         [](double due, const PendingDestroy& p) { return due < p.due; });
        pendingDestroys_.insert(at, std::move(pending));
    }
    nextDestroyDue_ = pendingDestroys_.front().due;
}

GameObject* World::find(std::string_view name) const {
    return findIn(roots_, name);
}

GameObject* World::findIn(const std::vector<std::unique_ptr<GameObject>>& objects, std::string_view name) {
    // Depth first, parents before children; game code calls this every step,
    // so it allocates nothing.
    for (const auto& o : objects) {
        if (!o->activeInHierarchy() || o->removalPending()) {
            continue;
        }
        if (o->name() == name) {
            return o.get();
        }
        if (GameObject* found = findIn(o->children_, name)) {
            return found;
        }
    }
    return nullptr;
}

void World::loadScene(std::function<void(World&)> builder) {
    pendingScene_ = std::move(builder);
}

void World::keepAcrossLoads(GameObject& object) {
    GameObject* root = &object;
    while (root->parent() != nullptr) {
        root = root->parent();
    }
    // Kept roots destroyed since (house-ad cards, one per game over) go here,
    // not only at a scene load, which may never come.
    std::erase_if(kept_, [root](const Ref<GameObject>& r) { return !r || r.get() == root; });
    kept_.emplace_back(root);
}

Camera* World::mainCamera() const {
    if (Camera* c = mainCamera_.get(); c != nullptr && c->isMain && c->isActiveAndEnabled()) {
        return c;
    }
    mainCamera_.reset();
    for (Camera* cam : cameras_) {
        if (cam->isMain && cam->isActiveAndEnabled()) {
            mainCamera_ = cam;
            return cam;
        }
    }
    return nullptr;
}

// --- Frame ---------------------------------------------------------------

// One display frame. Game logic runs in fixed steps of kStepSeconds, as many
// as the display frame's real time calls for (an accumulator carries the
// rest to the next frame), so a run is the same game at every display rate
// and on every machine: it depends only on its seed and on the step at which
// each input arrives. The input is read once per display frame and reaches
// exactly one step, the first of the frame; a frame that runs no step keeps
// it for the next one, so nothing is seen twice or lost. Rendering and
// end-of-frame tasks run once per display frame, after its last step, and the
// preferences reach the disk then.
void World::tick() {
    ++frame_;

    // 1. Input of this display frame, kept until a step has seen it.
    platform_.pollInput(input_);

    // 3. Real time from the platform's monotonic clock; game time by steps.
    const double raw = platform_.frameSeconds();
    realtime_ = platform_.realtimeSeconds();
    pendingSteps_ += std::clamp(raw, 0.0, kMaxFrameSeconds) * kStepsPerSecond;
    // A hair of tolerance: 1/60 s is four steps, not three and a remainder.
    int steps = static_cast<int>(std::floor(pendingSteps_ + 1e-6));
    steps = std::min(steps, kMaxStepsPerFrame);
    pendingSteps_ = std::max(0.0, pendingSteps_ - steps);
    stepsLastFrame_ = steps;

    for (int i = 0; i < steps; ++i) {
        step();
        if (i == 0) {
            // Later steps of this frame see no edges: a press counts once.
            input_.endStep();
        }
    }

    // 11. Render and present; then tasks waiting for the end of the frame.
    if (platform_.wantsRenderFrame()) {
        buildRenderFrame(renderFrame_);
        platform_.render(renderFrame_);
    }
    tasks_.resumeEndOfFrame(step_);

    // 12. What changed in the preferences goes to the disk in one
    // transaction; what the writer finished since is taken in.
    preferences_->commit();
}

// One fixed step. Its order is written here once, and components rely on it:
// input and the pointer's UI targets are known before any game code runs;
// answers from the network arrive at a stage of their own, right after the
// input, never from a network thread and never where a component happens to
// be made;
// first-frame set-up precedes the first per-frame call; tasks and tweens see
// the state the per-frame calls left; after-frame calls (the camera follow)
// see every move of the step; trigger contacts test the final positions;
// removals happen when no callback is running. Within a pass the lowest
// execution order runs first, so a component can claim the step's input
// (Input::consume) before the others see it.
void World::step() {
    ++step_;

    // 1. This step's input (tick() polled it): nothing has claimed it yet.
    input_.beginStep();

    // 2. HTTP answers that arrived since the last step: their callbacks run
    // here, before any component of the step, so a menu that asked sees the
    // answer in the same step whichever object was made first. Nothing to
    // deliver costs a look at each client. Whether a browser took an address
    // is told here too, once the desktop's opener of it has ended.
    deliverHttp();
    application_->deliverUrlOutcomes();

    // 3. Clocks: game time by the fixed step, scaled.
    unscaledDeltaTime_ = kStepSeconds;
    deltaTime_ = unscaledDeltaTime_ * static_cast<double>(timeScale_);
    time_ += deltaTime_;
    tasks_.setClock(step_, time_);

    // 4. The UI event system, on the kept layout (built again only when
    // something changed since): pointer over UI, button press/release/click.
    // Without a canvas (the verifier's world) nothing can be hit, and only a
    // press begun on a canvas since removed would still want its release.
    if (canvases_.empty() && eventSystem_.pressedButton() == nullptr) {
        input_.setPointerOverUI(false);
    } else {
        eventSystem_.update(*this, input_);
    }

    // 5. onFirstFrame of components that have not had it (execution order,
    // then creation order; so are 6 and 8).
    runFirstFrames();
    // 6. onFrame of every active component.
    runFrames();
    // 7. Tasks waiting for the next step or whose game-time wait is over.
    tasks_.resumeDue(step_, time_);
    // 8. onAfterFrame of every active component.
    runAfterFrames();
    // 9. Trigger contacts that began this step.
    runTriggers();
    // 10. Deferred and delayed removals, then a requested scene load.
    runDestructions();
    runSceneLoad();
    compact();
}

void World::addHttpClient(std::shared_ptr<HttpClient> client) {
    if (client != nullptr &&
        std::find(httpClients_.begin(), httpClients_.end(), client) == httpClients_.end()) {
        httpClients_.push_back(std::move(client));
    }
}

void World::deliverHttp() {
    for (const std::shared_ptr<HttpClient>& http : httpClients_) {
        // A callback is game code: what escapes it is logged, as for a component.
        try {
            http->deliver();
        } catch (const std::exception& e) {
            log_.logError(fmt::format("Exception in an HTTP answer's callback: {}", e.what()));
        } catch (...) {
            log_.logError("Exception in an HTTP answer's callback: unknown exception");
        }
    }
}

void World::reportException(const Component& component, std::string_view callback, const char* what) {
    const std::string& name = component.owner_ != nullptr ? component.gameObject().name() : std::string();
    log_.logError(fmt::format("Exception in {} of '{}': {}", callback, name, what));
}

void World::runFirstFrames() {
    if (firstFrames_.empty()) {
        return;
    }
    // Components created or activated by a first-frame call join the list in
    // their place (queueFirstFrame); the walk reads its length as it goes.
    for (std::size_t i = 0; i < firstFrames_.size(); ++i) {
        Component* c = firstFrames_[i];
        if (c->started_ || !c->isActiveAndEnabled()) {
            continue;
        }
        c->started_ = true;
        guard(*c, "onFirstFrame", [c] { c->onFirstFrame(); });
    }
    // The started leave, and so do the inactive: activating or enabling one
    // queues it again.
    std::erase_if(firstFrames_, [](Component* c) {
        if (c->started_ || !c->isActiveAndEnabled()) {
            c->queued_ = false;
            return true;
        }
        return false;
    });
}

bool World::runs(const Component* c) {
    // Registered components are never prefab parts; this is the hot test.
    return c != nullptr && c->started_ && c->enabled_ && !c->removalPending_ && c->objectActive_;
}

void World::runFrames() {
    frames_.passing = true;
    const std::size_t count = frames_.items.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = frames_.items[i];
        if (runs(c)) {
            guard(*c, "onFrame", [c] { c->onFrame(); });
        }
    }
    frames_.endPass();
}

void World::runAfterFrames() {
    afterFrames_.passing = true;
    const std::size_t count = afterFrames_.items.size();
    for (std::size_t i = 0; i < count; ++i) {
        Component* c = afterFrames_.items[i];
        if (runs(c)) {
            guard(*c, "onAfterFrame", [c] { c->onAfterFrame(); });
        }
    }
    afterFrames_.endPass();
}

void World::runTriggers() {
    if (colliders_.size() < 2) {
        contacts_.clear();
        return;
    }
    std::vector<LiveCollider>& live = liveColliders_;
    if (collidersSwitched_) {
        // Only when a collider came, went, or was switched on or off: most
        // steps test the same few (the avatar and the gates shown).
        collidersSwitched_ = false;
        live.clear();
        for (const Collider* c : colliders_) {
            // isActiveAndEnabled() for a registered component, read off the component alone.
            if (c->enabled_ && !c->removalPending_ && c->objectActive_) {
                live.push_back({c, nullptr, nullptr});
            }
        }
    }
    // The exact bounds only of colliders whose loose cubes meet another's:
    // most steps, the avatar is far from every gate and the gates from each
    // other, and a moving tile's gate would need its whole chain of matrices.
    for (LiveCollider& l : live) {
        l.bounds = nullptr;
        l.loose = &l.collider->looseBounds();
    }
    auto exact = [](LiveCollider& l) -> const ColliderBounds& {
        if (l.bounds == nullptr) {
            l.bounds = &l.collider->worldBounds();
        }
        return *l.bounds;
    };
    std::vector<Contact>& now = contactsNow_;
    now.clear();
    newContacts_.clear();
    for (std::size_t i = 0; i < live.size(); ++i) {
        for (std::size_t j = i + 1; j < live.size(); ++j) {
            const Collider* a = live[i].collider;
            const Collider* b = live[j].collider;
            if ((!a->isTrigger && !b->isTrigger) || &a->gameObject() == &b->gameObject()) {
                continue;
            }
            if (apart(*live[i].loose, *live[j].loose) || !overlaps(exact(live[i]), exact(live[j]))) {
                continue;
            }
            const Contact key = a < b ? std::make_pair(a, b) : std::make_pair(b, a);
            now.push_back(key);
            if (!std::binary_search(contacts_.begin(), contacts_.end(), key)) {
                newContacts_.push_back(key);
            }
        }
    }
    std::sort(now.begin(), now.end());
    contacts_.swap(now);
    for (const auto& [a, b] : newContacts_) {
        Ref<GameObject> objA(&a->gameObject());
        Ref<GameObject> objB(&b->gameObject());
        auto deliver = [this](const Ref<GameObject>& self, const Ref<GameObject>& other) {
            GameObject* s = self.get();
            GameObject* o = other.get();
            if (s == nullptr || o == nullptr) {
                return;
            }
            const std::size_t count = s->componentCount();
            for (std::size_t k = 0; k < count && k < s->componentCount(); ++k) {
                Component& c = s->component(k);
                if (c.isActiveAndEnabled()) {
                    guard(c, "onTriggerBegin", [&c, o] { c.onTriggerBegin(*o); });
                }
            }
        };
        deliver(objA, objB);
        deliver(objB, objA);
    }
}

void World::runDestructions() {
    // Same tolerance as task waits: a delay of whole frames is not a frame late.
    const double now = time_ + 1e-6;
    // Most steps have removals waiting (each finished tween for a second) and
    // none due: one comparison instead of a pass over them.
    if (pendingDestroys_.empty() || nextDestroyDue_ > now) {
        return;
    }
    // Removals requested by onDestroy calls run in the same step, up to the cap.
    for (int round = 0; !pendingDestroys_.empty(); ++round) {
        if (round == kMaxDestructionRounds) {
            const bool more =
                std::any_of(pendingDestroys_.begin(), pendingDestroys_.end(),
                            [now](const PendingDestroy& p) { return p.due <= now && p.target; });
            if (more) {
                log_.errorOnce(
                    "destruction rounds",
                    fmt::format("removals still asked for more removals after {} rounds in one step; "
                                "the rest wait for the next step",
                                kMaxDestructionRounds));
            }
            break;
        }
        // The due ones lead the queue; they go in the order they were asked for.
        dueDestroys_.clear();
        while (!pendingDestroys_.empty() && pendingDestroys_.front().due <= now) {
            dueDestroys_.push_back(std::move(pendingDestroys_.front()));
            pendingDestroys_.pop_front();
        }
        if (dueDestroys_.empty()) {
            break;
        }
        if (dueDestroys_.size() > 1) {
            std::sort(dueDestroys_.begin(), dueDestroys_.end(),
                      [](const PendingDestroy& a, const PendingDestroy& b) { return a.order < b.order; });
        }
        for (PendingDestroy& p : dueDestroys_) {
            Referable* target = p.target.get();
            if (target == nullptr) {
                continue;
            }
            if (p.object) {
                destroyNow(*static_cast<GameObject*>(target));
            } else {
                destroyNow(*static_cast<Component*>(target));
            }
        }
    }
    dueDestroys_.clear();
    nextDestroyDue_ =
        pendingDestroys_.empty() ? std::numeric_limits<double>::infinity() : pendingDestroys_.front().due;
}

void World::callOnDestroy(GameObject& object) {
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.registered_ && !c.removalPending_) {
            guard(c, "onDestroy", [&c] { c.onDestroy(); });
        }
        c.stopAllTasks();
    }
    for (std::size_t i = 0; i < object.children_.size(); ++i) {
        callOnDestroy(*object.children_[i]);
    }
}

void World::destroyNow(GameObject& object) {
    if (object.removalPending_) {
        return;
    }
    // onDestroy of the whole tree, parents before children, then removal.
    callOnDestroy(object);
    markRemoved(object);
    std::unique_ptr<GameObject> gone = detach(object);
    // Freed here; every Ref to the tree now reads as empty.
}

void World::markRemoved(GameObject& object) {
    object.removalPending_ = true;
    for (auto& c : object.components_) {
        c->removalPending_ = true;
        unregister(*c);
    }
    for (auto& child : object.children_) {
        markRemoved(*child);
    }
}

void World::destroyNow(Component& component) {
    if (component.removalPending_) {
        return;
    }
    guard(component, "onDestroy", [&component] { component.onDestroy(); });
    component.stopAllTasks();
    component.removalPending_ = true;
    unregister(component);
    GameObject& owner = component.gameObject();
    auto it = std::find_if(owner.components_.begin(), owner.components_.end(),
                           [&component](const auto& c) { return c.get() == &component; });
    if (it != owner.components_.end()) {
        std::unique_ptr<Component> gone = std::move(*it);
        owner.components_.erase(it);
    }
}

std::unique_ptr<GameObject> World::detach(GameObject& object) {
    auto& siblings = object.parent_ != nullptr ? object.parent_->children_ : roots_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [&object](const auto& o) { return o.get() == &object; });
    if (it == siblings.end()) {
        return nullptr;
    }
    std::unique_ptr<GameObject> result = std::move(*it);
    siblings.erase(it);
    return result;
}

void World::runSceneLoad() {
    if (!pendingScene_) {
        return;
    }
    auto builder = std::move(pendingScene_);
    pendingScene_ = nullptr;
    std::erase_if(kept_, [](const Ref<GameObject>& r) { return !r; });
    std::vector<GameObject*> doomed;
    for (auto& root : roots_) {
        const bool keep = std::any_of(kept_.begin(), kept_.end(),
                                      [&root](const Ref<GameObject>& r) { return r.get() == root.get(); });
        if (!keep) {
            doomed.push_back(root.get());
        }
    }
    for (GameObject* o : doomed) {
        destroyNow(*o);
    }
    std::erase_if(pendingDestroys_, [](const PendingDestroy& p) { return !p.target; });
    nextDestroyDue_ =
        pendingDestroys_.empty() ? std::numeric_limits<double>::infinity() : pendingDestroys_.front().due;
    compact();
    // A builder that throws leaves what it made so far; the game goes on.
    try {
        builder(*this);
    } catch (const std::exception& e) {
        log_.logError(fmt::format("scene load: {}", e.what()));
    } catch (...) {
        log_.logError("scene load: unknown exception");
    }
}

// --- Rendering -----------------------------------------------------------

void World::collectMeshes(const GameObject& object, const glm::mat4& parentMatrix, RenderFrame& out) const {
    // In the order of the tree, as the renderers have always had them.
    if (!object.activeInHierarchy() || object.renderersBelow_ == 0) {
        return;
    }
    const glm::mat4 m = parentMatrix * object.transform().localMatrix();
    for (const auto& c : object.components_) {
        if (!c->enabled()) {
            continue;
        }
        if (c->kind_ == Component::EngineKind::MeshRenderer) {
            const auto* mesh = static_cast<const MeshRenderer*>(c.get());
            out.meshes.push_back({mesh->mesh, m, mesh->color, mesh->emission});
        } else if (c->kind_ == Component::EngineKind::TextMesh) {
            const auto* text = static_cast<const TextMesh*>(c.get());
            out.texts.push_back({&text->text, glm::vec3(m[3]), text->color, text->characterSize, text});
        }
    }
    for (const auto& child : object.children_) {
        collectMeshes(*child, m, out);
    }
}

void World::buildRenderFrame(RenderFrame& out) const {
    out.screenSize = platform_.screenSize();
    out.scene = sceneSettings_;
    out.meshes.clear();
    out.texts.clear();
    out.camera = CameraView{};
    if (const Camera* cam = mainCamera()) {
        out.camera.valid = true;
        out.camera.position = cam->transform().position();
        out.camera.rotation = cam->transform().rotation();
        out.camera.fieldOfView = cam->fieldOfView;
        out.camera.nearClip = cam->nearClip;
        out.camera.farClip = cam->farClip;
        out.camera.clearColor = cam->clearColor;
    }
    for (const auto& root : roots_) {
        collectMeshes(*root, glm::mat4(1.0f), out);
    }
    // A copy into storage the frame keeps: no allocation once it has grown.
    out.ui = uiLayout_.current(*this, out.screenSize, true);
}

const UiDrawList& World::uiLayout() const {
    // With draw items when the platform draws, so the render frame can
    // take the layout the steps built.
    return uiLayout_.current(*this, platform_.screenSize(), platform_.wantsRenderFrame());
}

} // namespace engine
