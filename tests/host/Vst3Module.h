#pragma once

// Opens the built Quillmar.vst3 through its exported entry points, as a host
// does, and hands out the raw VST3 interfaces.

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <memory>
#include <string>

namespace quillmar::host
{
// The bundle that the build produced, or the copy that QUILLMAR_TEST_VST3_BUNDLE
// names (the package's installed layout, which runs these tests too).
std::string builtBundlePath();

// Releases a VST3 interface when it goes out of scope.
struct Releaser
{
    void operator() (Steinberg::FUnknown* object) const
    {
        if (object != nullptr)
            object->release();
    }
};

template <typename Interface>
using Owned = std::unique_ptr<Interface, Releaser>;

// An initialised component is terminated before its last reference goes.
struct Terminator
{
    void operator() (Steinberg::Vst::IComponent* component) const
    {
        component->terminate();
        component->release();
    }
};

using Component = std::unique_ptr<Steinberg::Vst::IComponent, Terminator>;

// Queries another interface of the same object; empty when it has none.
template <typename Interface>
Owned<Interface> queryInterface (Steinberg::FUnknown* object)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != Steinberg::kResultOk)
        return {};
    return Owned<Interface> (static_cast<Interface*> (result));
}

class Vst3Module
{
public:
    explicit Vst3Module (const std::string& bundlePath = builtBundlePath());
    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    Steinberg::IPluginFactory& factory() const { return *pluginFactory; }

    // The class ID of the first factory class in the given category.
    Steinberg::FUID classIdFor (const char* category) const;

    // A component initialised with a host context, ready for setState/getState
    // and, after setupProcessing and setActive, for processing.
    Component createComponent() const;

private:
    void* library = nullptr;
    Owned<Steinberg::IPluginFactory> pluginFactory;
};
} // namespace quillmar::host
