/*
 * Builds a VST 3 component and its edit controller from the loaded module, links their connection
 * points both ways, and offers the state and parameter calls a host makes on the pair. The
 * constructor creates the component, then the controller, then queries each for IConnectionPoint;
 * the destructor disconnects both directions before terminating the controller. A state restore
 * feeds one memory stream to the component and then, rewound, to the controller. Parameter access
 * maps each index to its ID through the controller.
 */
#include "ConnectedPlugin.h"

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <stdexcept>

namespace quillmar::host
{
namespace
{
Owned<Steinberg::Vst::IEditController> createController (const Vst3Module& module)
{
    // One host context, created on first use, serves every controller created here and lives until
    // the program ends.
    static Steinberg::Vst::HostApplication hostContext;

    Steinberg::TUID cid;
    module.classIdFor (kVstComponentControllerClass).toTUID (cid);

    void* object = nullptr;
    if (module.factory().createInstance (cid, Steinberg::Vst::IEditController::iid, &object) != Steinberg::kResultOk)
        throw std::runtime_error ("the factory did not create the edit controller");

    // The object is wrapped before initialize is called, so it is already held when the next check
    // throws.
    Owned<Steinberg::Vst::IEditController> controller (static_cast<Steinberg::Vst::IEditController*> (object));
    if (controller->initialize (&hostContext) != Steinberg::kResultOk)
        throw std::runtime_error ("the edit controller did not initialise");
    return controller;
}
} // namespace

ConnectedPlugin::ConnectedPlugin (const Vst3Module& module)
    : component (module.createComponent()),
      controller (createController (module)),
      componentConnection (queryInterface<Steinberg::Vst::IConnectionPoint> (component.get())),
      controllerConnection (queryInterface<Steinberg::Vst::IConnectionPoint> (controller.get()))
{
    // Both sides must expose IConnectionPoint; otherwise construction stops before either connect
    // call is made.
    if (componentConnection == nullptr || controllerConnection == nullptr)
        throw std::runtime_error ("component and controller cannot be connected");
    componentConnection->connect (controllerConnection.get());
    controllerConnection->connect (componentConnection.get());
}

ConnectedPlugin::~ConnectedPlugin()
{
    // The link is undone in both directions, mirroring the constructor's two connect calls, before
    // the controller is terminated.
    componentConnection->disconnect (controllerConnection.get());
    controllerConnection->disconnect (componentConnection.get());
    controller->terminate();
}

Bytes ConnectedPlugin::saveState() const
{
    Steinberg::MemoryStream stream;
    if (component->getState (&stream) != Steinberg::kResultOk)
        throw std::runtime_error ("getState failed");
    const auto* data = reinterpret_cast<const uint8_t*> (stream.getData());
    // The range constructor copies the bytes, so the result stays valid after the stream is
    // destroyed.
    return Bytes (data, data + stream.getSize());
}

Steinberg::tresult ConnectedPlugin::restoreState (const Bytes& bytes) const
{
    // The stream only reads from the caller's bytes; it never owns them.
    auto* memory = const_cast<uint8_t*> (bytes.data());
    Steinberg::MemoryStream stream (memory, static_cast<Steinberg::TSize> (bytes.size()));
    const auto result = component->setState (&stream);

    // setState leaves the read position wherever the component stopped, so the stream is rewound
    // for the controller to read the same bytes from the start.
    stream.seek (0, Steinberg::IBStream::kIBSeekSet, nullptr);
    // The controller's result is discarded; only the component's setState result is returned.
    controller->setComponentState (&stream);
    return result;
}

std::vector<double> ConnectedPlugin::parameterValues() const
{
    std::vector<double> values;
    // Values come out in the controller's index order, each read by the ID that index maps to.
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        values.push_back (controller->getParamNormalized (info.id));
    }
    return values;
}

void ConnectedPlugin::setParameterValue (int index, double value) const
{
    Steinberg::Vst::ParameterInfo info {};
    // The index is first mapped to the parameter's ID, because setParamNormalized takes an ID, not
    // an index.
    controller->getParameterInfo (index, info);
    controller->setParamNormalized (info.id, value);
}

Owned<Steinberg::IPlugView> ConnectedPlugin::createEditorView() const
{
    return Owned<Steinberg::IPlugView> (controller->createView (Steinberg::Vst::ViewType::kEditor));
}
} // namespace quillmar::host
