#pragma once
// What the GUI tests share: a platform system whose window size, screen ratio
// and pixel aspect the test sets, installed as the process-wide system with a
// GUI system read from a document text; a plain element that records what
// reaches it; and a builder that makes an element tree from XML text without
// dialogs (tags "tr", "td", "layout" make layouts, any other tag a test element).
#include "app/system/SystemTestDouble.h"
#include "gui/elements/GuiElement.h"
#include "gui/layout/GuiLayout.h"
#include "gui/system/GuiSystem.h"
#include "media/input/KeyEvent.h"
#include "media/input/MouseEvent.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace Ro3GuiTest {

class GuiTestSystem : public Ro3Test::TestSystem {
public:
    using Ro3Test::TestSystem::SetGuiSystem;
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
    float GetScreenRatio() override { return ratio; }
    float GetAspectCorrection() override { return aspect; }

    int32_t width = 1024;
    int32_t height = 768;
    float ratio = 4.0f / 3.0f;
    float aspect = 1.0f;
};

// Installs a test system holding a GUI system initialised from the document
// text (no configuration); the former system comes back at the end.
class GuiScope {
public:
    explicit GuiScope(const char* guiXml = "<gui/>")
    {
        document.Parse(guiXml);
        previous = Ro3::GetSystem();
        Ro3::SetSystem(&system);
        gui = new Ro3::GuiSystem();
        system.SetGuiSystem(gui);
        gui->Initialize(document.RootElement(), nullptr);
    }
    ~GuiScope() { Ro3::SetSystem(previous); }
    GuiScope(const GuiScope&) = delete;
    GuiScope& operator=(const GuiScope&) = delete;

    TiXmlDocument document;
    GuiTestSystem system;
    Ro3::GuiSystem* gui = nullptr;
    Ro3::System* previous = nullptr;
};

// A leaf element that records the events and actions that reach it and can
// take input events.
class RecordingElement : public Ro3::GuiElement {
public:
    RecordingElement(Ro3::GuiDialog* owner, TiXmlElement* xml) : Ro3::GuiElement(owner, xml) {}

    bool OnInputEvent(Ro3::Event* event) override
    {
        inputEvents.push_back(Ro3::Ptr<Ro3::Event>(event));
        float x = 0.0f;
        float y = 0.0f;
        if (GetLocalMousePosition(event, x, y))
            localPositions.emplace_back(x, y);
        Ro3::GuiElement::OnInputEvent(event);
        return takesInput && IsMouseInside(event);
    }
    bool OnGuiEvent(Ro3::Event* event) override
    {
        guiEvents.push_back(event->GetType().GetName());
        return false;
    }
    void NotifyElementAction(Ro3::GuiElement* element) override { actions.push_back(element); }
    float ScaleWidth(float factor) override
    {
        ++scaleWidthCalls;
        return Ro3::GuiElement::ScaleWidth(factor);
    }
    bool ExpandHeight(float h) override
    {
        ++expandHeightCalls;
        return Ro3::GuiElement::ExpandHeight(h);
    }

    bool takesInput = false;
    int scaleWidthCalls = 0;
    int expandHeightCalls = 0;
    // Held, so that the copies containers hand down outlive the dispatch.
    std::vector<Ro3::Ptr<Ro3::Event>> inputEvents;
    std::vector<std::pair<float, float>> localPositions;
    std::vector<std::string> guiEvents;
    std::vector<Ro3::GuiElement*> actions;
};

// Builds an element and its children the way the GUI system loads a template.
inline Ro3::GuiElement* BuildElement(TiXmlElement* xml)
{
    const std::string tag = xml->Value();
    Ro3::GuiElement* element = nullptr;
    if (tag == "tr")
        element = new Ro3::GuiLayout(nullptr, xml, Ro3::GuiLayout::DIRECTION_HORIZONTAL);
    else if (tag == "td" || tag == "layout")
        element = new Ro3::GuiLayout(nullptr, xml, Ro3::GuiLayout::DIRECTION_VERTICAL);
    else
        element = new RecordingElement(nullptr, xml);
    element->ReleaseAttributeReader();
    element->BuildSceneNode();
    if (Ro3::GuiContainer* container = dynamic_cast<Ro3::GuiContainer*>(element))
        for (TiXmlElement* child = xml->FirstChildElement(); child != nullptr; child = child->NextSiblingElement())
            container->AddChild(BuildElement(child));
    return element;
}

// A parsed template and the tree built from it.
struct Tree {
    explicit Tree(const char* xml)
    {
        document.Parse(xml);
        root.reset(BuildElement(document.RootElement()));
    }
    template <class T = Ro3::GuiElement> T* Find(const char* id)
    {
        return dynamic_cast<T*>(root->FindElementById(id, false));
    }

    TiXmlDocument document;
    std::unique_ptr<Ro3::GuiElement> root;
};

inline Ro3::Ptr<Ro3::KeyEvent> MakeKey(int32_t device, int32_t key, bool pressed, Ro3::MouseEvent* mouse)
{
    Ro3::Ptr<Ro3::KeyEvent> event(new Ro3::KeyEvent());
    event->Set(device, key, 0, pressed, mouse);
    return event;
}

} // namespace Ro3GuiTest
