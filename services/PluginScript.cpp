/*
 * Answers questions about the device by calling static methods of a Java tool class, or with fixed
 * text where Java cannot be reached. The device id and the language text go through static caches;
 * on a miss the platform is checked, and only then is the single AndroidClass made, which finds
 * the Java class through the installed bridge. GetLanguage takes a separate path through the
 * engine and needs no Java.
 */
#include "services/PluginScript.hpp"

#include "engine/RuntimePlatform.hpp"
#include "engine/World.hpp"

#include <stdexcept>

namespace glintway {

namespace {

// Java exists only in the Android build, and there only when the engine says so.
bool javaReachable() {
#ifdef __ANDROID__
    // The check is static, so asking it neither makes the instance nor needs an installed bridge.
    return PluginScript::AndroidClass::IsAndroidPlatform();
#else
    return false;
#endif
}

#ifdef __ANDROID__
std::string callTool(const char* method) {
    return PluginScript::AndroidClass::GetInstance()._AndroidJavaClass->CallStaticString(method).value_or("");
}
#endif

// A cached query: reuse a present value, else ask (Java, or the fixed text).
template <class AskJava>
std::string cached(std::string& field, const char* offAndroid, AskJava askJava) {
    // Empty means "not asked yet": after a Java null, callTool gives "" and the next call asks
    // again.
    if (field.empty()) {
        field = javaReachable() ? askJava() : std::string(offAndroid);
    }
    return field;
}

} // namespace

#ifdef __ANDROID__
PluginScript::JavaBridge& PluginScript::JavaBridge::Current() {
    if (installed == nullptr) {
        throw std::runtime_error("no Java bridge installed");
    }
    return *installed;
}
#endif

PluginScript::AndroidClass::AndroidClass() {
#ifdef __ANDROID__
    _AndroidJavaClass = JavaBridge::Current().FindClass(toolClassName);
#endif
}

PluginScript::AndroidClass& PluginScript::AndroidClass::GetInstance() {
    if (!_AndroidClass) {
        // The private constructor rules out make_unique. If it throws, _AndroidClass stays empty
        // and the next call tries again.
        _AndroidClass.reset(new AndroidClass());
    }
    return *_AndroidClass;
}

bool PluginScript::AndroidClass::IsAndroidPlatform() {
    return engine::World::current().application().platform() == engine::RuntimePlatform::Android;
}

std::string PluginScript::GetUUID() {
    // A second cache on top of _AndroidId, so clearing only _AndroidId does not change this
    // answer.
    if (uuid.empty()) {
        uuid = _GetAndroidId();
    }
    return uuid;
}

std::string PluginScript::_GetAndroidId() {
    return cached(_AndroidId, "android", [] {
#ifdef __ANDROID__
        return callTool("GetAndroidId");
#else
        return std::string();
#endif
    });
}

std::string PluginScript::_GetLanguage() {
    return cached(_Language, "null", [] {
#ifdef __ANDROID__
        return callTool("GetLanguage");
#else
        return std::string();
#endif
    });
}

GTXTStorageLoc::ELanguage PluginScript::GetLanguage() {
    return GTXTStorageLoc::LanguageFor(engine::World::current().application().systemLanguage());
}

std::string PluginScript::_GetPackageName() {
#ifdef __ANDROID__
    if (javaReachable()) {
        return callTool("GetPackageName");
    }
#endif
    return {};
}

} // namespace glintway
