/*
 * Loads the bundle's shared object, runs its ModuleEntry and keeps its plug-in factory. Teardown
 * runs in reverse: the factory is released, then ModuleExit is called, then the library is closed.
 * Components come from the factory's audio-effect class, each initialised with one host context
 * that all of them share.
 */
#include "Vst3Module.h"

#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace quillmar::host
{
namespace
{
using EntryFunction = bool (*) (void*);
using ExitFunction = bool (*)();
using FactoryFunction = Steinberg::IPluginFactory* (*)();

// Looks up an exported function by name and throws if it is absent, so every entry point is
// checked before it is called.
template <typename Function>
Function symbol (void* library, const char* name)
{
    auto* address = dlsym (library, name);
    if (address == nullptr)
        throw std::runtime_error (std::string ("bundle exports no ") + name);
    return reinterpret_cast<Function> (address);
}
} // namespace

std::string builtBundlePath()
{
    // A non-empty environment variable overrides the build-time path; an empty one counts as
    // unset.
    if (const char* installed = std::getenv ("QUILLMAR_TEST_VST3_BUNDLE"); installed != nullptr && *installed != '\0')
        return installed;
    return QUILLMAR_VST3_BUNDLE;
}

Vst3Module::Vst3Module (const std::string& bundlePath)
{
    const auto binary = bundlePath + "/Contents/x86_64-linux/Quillmar.so";
    library = dlopen (binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        throw std::runtime_error ("cannot load " + binary + ": " + dlerror());

    // ModuleEntry takes the library handle and must succeed before the factory is asked for.
    if (! symbol<EntryFunction> (library, "ModuleEntry") (library))
        throw std::runtime_error ("ModuleEntry failed");

    pluginFactory.reset (symbol<FactoryFunction> (library, "GetPluginFactory")());
    if (pluginFactory == nullptr)
        throw std::runtime_error ("GetPluginFactory returned nothing");
}

Vst3Module::~Vst3Module()
{
    // The factory goes before ModuleExit and dlclose, so no reference into the library remains
    // when it is unloaded.
    pluginFactory.reset();
    symbol<ExitFunction> (library, "ModuleExit")();
    dlclose (library);
}

Steinberg::FUID Vst3Module::classIdFor (const char* category) const
{
    for (Steinberg::int32 i = 0; i < pluginFactory->countClasses(); ++i)
    {
        Steinberg::PClassInfo info {};
        if (pluginFactory->getClassInfo (i, &info) == Steinberg::kResultOk
            && std::strcmp (info.category, category) == 0)
            return Steinberg::FUID::fromTUID (info.cid);
    }
    throw std::runtime_error (std::string ("no factory class of category ") + category);
}

Component Vst3Module::createComponent() const
{
    // One host context, created on the first call, serves every component and lives until the
    // program exits.
    static Steinberg::Vst::HostApplication hostContext;

    Steinberg::TUID cid;
    classIdFor (kVstAudioEffectClass).toTUID (cid);

    void* object = nullptr;
    if (pluginFactory->createInstance (cid, Steinberg::Vst::IComponent::iid, &object) != Steinberg::kResultOk)
        throw std::runtime_error ("the factory did not create the component");

    auto* component = static_cast<Steinberg::Vst::IComponent*> (object);
    // A failed initialize releases the bare reference without terminate, since Terminator is only
    // for an initialised component.
    if (component->initialize (&hostContext) != Steinberg::kResultOk)
    {
        component->release();
        throw std::runtime_error ("the component did not initialise");
    }
    return Component (component);
}
} // namespace quillmar::host
