#pragma once

#include "localisation/GTXTStorageLoc.hpp"

#include <memory>
#include <optional>
#include <string>

namespace glintway {

// The game's way to the Java tool class that ships with the Android build,
// plus the system language as one of the game's languages. Off
// Android every query answers a fixed text and no Java class is ever touched.
class PluginScript {
public:
    PluginScript() = delete;

#ifdef __ANDROID__
    // The engine's bridge into the Java VM. The Android start-up installs one
    // before game code runs; errors (no class, no method, a Java exception)
    // are thrown as std::runtime_error and not caught here.
    class JavaBridge {
    public:
        // A loaded Java class, held for as long as the handle lives.
        class ClassHandle {
        public:
            virtual ~ClassHandle() = default;
            // Calls a static method that takes nothing and returns a String;
            // nullopt when it returns null.
            [[nodiscard]] virtual std::optional<std::string> CallStaticString(const std::string& method) = 0;
        };

        virtual ~JavaBridge() = default;
        [[nodiscard]] virtual std::unique_ptr<ClassHandle> FindClass(const std::string& className) = 0;

        static void Install(JavaBridge* bridge) { installed = bridge; }
        // Throws std::runtime_error when none is installed.
        [[nodiscard]] static JavaBridge& Current();

    private:
        inline static JavaBridge* installed = nullptr;
    };
#endif

    // Holds the handle to the tool class; made on the first Java call.
    class AndroidClass {
    public:
        AndroidClass(const AndroidClass&) = delete;
        AndroidClass& operator=(const AndroidClass&) = delete;

        [[nodiscard]] static AndroidClass& GetInstance();
        // Whether the engine reports the Android runtime platform.
        [[nodiscard]] static bool IsAndroidPlatform();

        inline static const std::string toolClassName = "com.orvel.common.Tool";

#ifdef __ANDROID__
        std::unique_ptr<JavaBridge::ClassHandle> _AndroidJavaClass;
#endif

        // The single instance; stays empty off Android.
        inline static std::unique_ptr<AndroidClass> _AndroidClass;

    private:
        AndroidClass();
    };

    // The device id: _GetAndroidId(), cached.
    [[nodiscard]] static std::string GetUUID();
    // Java GetAndroidId(), cached; "android" off Android.
    [[nodiscard]] static std::string _GetAndroidId();
    // Java GetLanguage(), cached; "null" off Android.
    [[nodiscard]] static std::string _GetLanguage();
    // Java GetPackageName(), asked on every call; "" off Android.
    [[nodiscard]] static std::string _GetPackageName();

    // The system language as the game's language
    // (GTXTStorageLoc::LanguageFor, which the text loader uses too).
    [[nodiscard]] static GTXTStorageLoc::ELanguage GetLanguage();

    // Cached answers; empty until asked (a Java null leaves them empty).
    inline static std::string uuid;
    inline static std::string _AndroidId;
    inline static std::string _Language;
};

} // namespace glintway
