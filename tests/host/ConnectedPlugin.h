#pragma once

// A component and its edit controller from the built bundle, connected as a
// host connects them, with the state and parameter calls a host makes.

#include "Vst3Module.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdint>
#include <vector>

namespace quillmar::host
{
using Bytes = std::vector<uint8_t>;

class ConnectedPlugin
{
public:
    explicit ConnectedPlugin (const Vst3Module& module);
    ~ConnectedPlugin();

    ConnectedPlugin (const ConnectedPlugin&) = delete;
    ConnectedPlugin& operator= (const ConnectedPlugin&) = delete;

    // The whole stream as IComponent::getState writes it.
    Bytes saveState() const;

    // IComponent::setState from the bytes, then IEditController::setComponentState
    // with the same stream, as a host reopening a project does.
    Steinberg::tresult restoreState (const Bytes& stream) const;

    // The controller's normalised value of each of its parameters, in its order.
    std::vector<double> parameterValues() const;

    // IEditController::setParamNormalized for the controller's index-th parameter.
    void setParameterValue (int index, double value) const;

    // The plug-in's editor view, as a host asks for it; empty when there is none.
    Owned<Steinberg::IPlugView> createEditorView() const;

private:
    Component component;
    Owned<Steinberg::Vst::IEditController> controller;
    Owned<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
};
} // namespace quillmar::host
