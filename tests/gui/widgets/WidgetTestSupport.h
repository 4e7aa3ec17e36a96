#pragma once
// What the widget tests share: a GUI scene of pictures (quads of known sizes,
// one with texture coordinates), dialogs built from gui.xml templates by the
// GUI system's own factories, laid out and completed, and a listener that
// records the actions reaching the stack.
#include "app/modes/GuiListener.h"
#include "core/files/FileIO.h"
#include "gui/GuiDialogTestSupport.h"
#include "gui/GuiTestSupport.h"
#include "gui/dialogs/GuiDialog.h"
#include "gui/events/GuiEventLayoutComplete.h"
#include "gui/fonts/GuiFontManager.h"
#include "gui/stack/GuiStack.h"
#include "gui/system/GuiSystem.h"
#include "render/LockableEffect.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexAccess.h"
#include "render/states/MaterialState.h"
#include "scene/Node.h"
#include "scene/geometry/IndexInterface.h"
#include "scene/geometry/IndexValues.h"
#include "scene/geometry/LMesh.h"
#include "scene/geometry/VertexDeclaration.h"
#include "scene/geometry/VertexInterface.h"

#include <tinyxml.h>

#include <memory>
#include <string>
#include <vector>

namespace Ro3WidgetTest {

// A quad from (0, 0) to (w, h) with texture coordinates (0, 0) to (1, 1)
// in one set, drawn in the colour.
inline Ro3::Ptr<Ro3::LMesh> Quad(const char* name, float w, float h, const Ro3::ColorRGBA& color,
                                  bool withCoordinates = true)
{
    using VD = Ro3::VertexDeclaration;
    Ro3::Ptr<Ro3::LMesh> mesh(
        new Ro3::LMesh(6, 4, Ro3::IndexBuffer::HINT_DYNAMIC_READ_WRITE, VD::HINT_DYNAMIC_READ_WRITE, 0));
    mesh->SetName(name);
    Ro3::VertexInterface& vertices = *mesh->GetVertices();
    const float corners[4][3] = {{0, 0, 0}, {w, 0, 0}, {w, h, 0}, {0, h, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Ro3::VertexAccess* positions =
        vertices.GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_POSITION, 0, true);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            positions->Get<float>(i)[k] = corners[i][k];
    vertices.ReleaseVertexAccess(positions);
    Ro3::VertexAccess* indices = mesh->GetIndices()->GetIndexAccess(Ro3::IndexInterface::WRITE, true);
    // Wound as the GUI camera (y down) sees a front face.
    const uint32_t order[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        Ro3::WriteIndexValue(*indices, i, order[i]);
    mesh->GetIndices()->ReleaseIndexAccess(indices);
    Ro3::Ptr<Ro3::MaterialState> material(new Ro3::MaterialState());
    material->Ambient = color;
    material->Diffuse = Ro3::ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->SetGlobalState(material.Get());
    mesh->UpdateMS(false);
    if (!withCoordinates)
        return mesh;
    Ro3::Ptr<VD> declaration(new VD());
    declaration->AddElement(VD::USAGE_TEXCOORD, VD::TYPE_FLOAT2, 0, VD::HINT_DYNAMIC_READ_WRITE);
    Ro3::Ptr<Ro3::VertexInterface> own(new Ro3::VertexInterface(declaration.Get(), 4));
    Ro3::VertexAccess* coordinates = own->GetVertexAccess(Ro3::VertexInterface::WRITE, VD::USAGE_TEXCOORD, 0, true);
    for (int i = 0; i < 4; ++i) {
        coordinates->Get<float>(i)[0] = uv[i][0];
        coordinates->Get<float>(i)[1] = uv[i][1];
    }
    own->ReleaseVertexAccess(coordinates);
    mesh->AttachEffect(new Ro3::LockableEffect(own.Get(), nullptr));
    return mesh;
}

// A named node holding a quad, as GUI scenes hold their pictures.
inline void AddPicture(Ro3::Node& scene, const char* name, float w, float h, const Ro3::ColorRGBA& color,
                       bool withCoordinates = true)
{
    Ro3::Ptr<Ro3::Node> node(new Ro3::Node());
    node->SetName(name);
    std::string mesh = std::string(name) + "-mesh";
    node->AttachChild(Quad(mesh.c_str(), w, h, color, withCoordinates).Get());
    scene.AttachChild(node.Get());
}

const Ro3::ColorRGBA kRed(1.0f, 0.0f, 0.0f, 1.0f);
const Ro3::ColorRGBA kGreen(0.0f, 1.0f, 0.0f, 1.0f);
const Ro3::ColorRGBA kBlue(0.0f, 0.0f, 1.0f, 1.0f);
const Ro3::ColorRGBA kYellow(1.0f, 1.0f, 0.0f, 1.0f);

// The pictures the tests name: a button in three states (no "_dwnmo"), a
// lone picture "plain" for every state, a 256 x 128 picture, a flat one, a
// thin one (0.5 wide), a handle, a check mark, a gauge bar and an input field.
// GUI pictures are one unit wide and as high as their aspect makes them.
inline Ro3::Ptr<Ro3::Node> Pictures(bool withCoordinates = true)
{
    Ro3::Ptr<Ro3::Node> scene(new Ro3::Node());
    scene->SetName("pictures");
    const bool c = withCoordinates;
    AddPicture(*scene, "simpleButton_n", 1.0f, 0.5f, kRed, c);
    AddPicture(*scene, "simpleButton_mo", 1.0f, 0.5f, kGreen, c);
    AddPicture(*scene, "simpleButton_dwn", 1.0f, 0.5f, kBlue, c);
    AddPicture(*scene, "plain", 1.0f, 0.25f, kRed, c);
    AddPicture(*scene, "wide", 256.0f, 128.0f, kRed, c);
    AddPicture(*scene, "flat", 3.0f, 0.0f, kRed, c);
    AddPicture(*scene, "thin", 0.5f, 1.0f, kRed, c);
    AddPicture(*scene, "sliderHandle_n", 1.0f, 1.0f, kRed, c);
    AddPicture(*scene, "mark", 1.0f, 1.0f, kYellow, c);
    AddPicture(*scene, "bar", 1.0f, 1.0f, kGreen, c);
    AddPicture(*scene, "textfield", 1.0f, 0.2f, kBlue, c);
    return scene;
}

struct RecordingListener : Ro3::GuiListener {
    void OnElementAction(Ro3::GuiElement* element) override { actions.push_back(element->GetId().GetText()); }
    std::vector<std::string> actions;
};

// The GUI system of the document, the pictures registered, a stack whose
// actions the listener records.
class WidgetScope {
public:
    explicit WidgetScope(const char* guiXml) : gui(guiXml), stack(gui.gui, "widgets")
    {
        gui.gui->RegisterScene(Pictures().Get());
        stack.SetListener(&listener);
    }
    ~WidgetScope() { dialogs.clear(); }
    WidgetScope(const WidgetScope&) = delete;
    WidgetScope& operator=(const WidgetScope&) = delete;

    // The template of that id built by the GUI system, laid out on the full
    // width and told its layout is complete.
    Ro3::GuiDialog* Build(const char* id)
    {
        TiXmlElement* xml = gui.gui->FindDialogNode(id, "", nullptr);
        if (xml == nullptr)
            return nullptr;
        auto* dialog = dynamic_cast<Ro3::GuiDialog*>(gui.gui->Load(xml, &stack, nullptr));
        if (dialog == nullptr)
            return nullptr;
        dialogs.emplace_back(dialog);
        dialog->ScaleWidth(1.0f);
        Ro3::GuiEventLayoutComplete complete;
        dialog->OnGuiEvent(&complete);
        return dialog;
    }
    template <class T> T* Find(Ro3::GuiDialog* dialog, const char* id)
    {
        return dynamic_cast<T*>(dialog->FindElementById(id, false));
    }

    Ro3GuiTest::GuiScope gui;
    Ro3::GuiStack stack;
    RecordingListener listener;
    std::vector<std::unique_ptr<Ro3::GuiDialog>> dialogs;
};

inline Ro3::Ptr<Ro3::KeyEvent> Click(float x, float y, bool pressed, Ro3::Ptr<Ro3::MouseEvent>& mouse)
{
    mouse = new Ro3::MouseEvent(x, y);
    Ro3::Ptr<Ro3::KeyEvent> event(new Ro3::KeyEvent());
    event->Set(1, 19, 0, pressed, mouse.Get());
    return event;
}

// A pressed keyboard key with its character.
inline Ro3::Ptr<Ro3::KeyEvent> Type(wchar_t character, int32_t key = 0)
{
    Ro3::Ptr<Ro3::KeyEvent> event(new Ro3::KeyEvent());
    event->Set(0, key, character, true, nullptr);
    return event;
}

} // namespace Ro3WidgetTest

namespace Ro3WidgetTest {

// The point at fractions of the element's box, in the coordinates its dialog gets.
inline std::pair<float, float> PointIn(Ro3::GuiElement* element, float fx, float fy)
{
    float x = 0.0f;
    float y = 0.0f;
    element->GetAbsolutePosition(x, y);
    return {x + fx * element->GetWidth(), y + fy * element->GetHeight()};
}

// Moves the pointer there, then presses and releases the left button there
// (or releases at the second point when given).
inline void ClickOn(Ro3::GuiDialog* dialog, std::pair<float, float> press, std::pair<float, float> release)
{
    Ro3::Ptr<Ro3::MouseEvent> mouse(new Ro3::MouseEvent(press.first, press.second));
    dialog->OnInputEvent(mouse.Get());
    dialog->OnInputEvent(Click(press.first, press.second, true, mouse).Get());
    Ro3::Ptr<Ro3::MouseEvent> moved(new Ro3::MouseEvent(release.first, release.second));
    dialog->OnInputEvent(moved.Get());
    dialog->OnInputEvent(Click(release.first, release.second, false, mouse).Get());
}

inline void ClickOn(Ro3::GuiDialog* dialog, Ro3::GuiElement* element, float fx = 0.5f, float fy = 0.5f)
{
    ClickOn(dialog, PointIn(element, fx, fy), PointIn(element, fx, fy));
}

// A widget scope whose document defines the DejaVu Sans font of the text
// tests, its font manager reading the installed DejaVu folder or the files
// under the given folder (a pak archive is served by its path).
class CaptionScope : public WidgetScope {
public:
    CaptionScope(const char* guiXml, const Ro3::String& fontFolder) : WidgetScope(guiXml), fileAccess(new Ro3::FileIO())
    {
        fileAccess->AddSearchPath(fontFolder, false, false);
        gui.gui->CreateCamera();
        fonts = gui.gui->GetFontManager();
        if (fonts != nullptr)
            fonts->SetFileAccess(fileAccess.Get());
    }

    Ro3::Ptr<Ro3::FileIO> fileAccess;
    Ro3::GuiFontManager* fonts = nullptr;
};

} // namespace Ro3WidgetTest
