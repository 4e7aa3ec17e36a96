// Key and mouse events: the copy of a key event and making both by type name.
#include "media/input/KeyEvent.h"

#include "InputTestDoubles.h"
#include "core/objects/Ptr.h"
#include "media/input/MouseEvent.h"

#include <gtest/gtest.h>

#include <string>

namespace KeyEventTestLocal {

using Ro3::Ptr;
using namespace Ro3Test;

TEST(KeyEvent, ACopyOwnsItsOwnCopyOfTheMouseEvent)
{
    Ptr<Ro3::MouseEvent> mouse(new Ro3::MouseEvent(0.25f, 0.75f));
    Ptr<Ro3::KeyEvent> original(new Ro3::KeyEvent());
    original->Set(1, 19, L'x', false, mouse.Get());
    Ptr<Ro3::KeyEvent> copy(new Ro3::KeyEvent());
    copy->CopyFrom(*original);
    EXPECT_EQ(DescribeEvent(copy.Get()), "key 1 19 1 0.25 0.75");
    EXPECT_EQ(copy->GetValue(), L'x');
    ASSERT_NE(copy->GetMouseEvent(), nullptr);
    EXPECT_NE(copy->GetMouseEvent(), mouse.Get());
    // Moving the original's pointer leaves the copy's where it was.
    mouse->SetPosition(0.5f, 0.5f);
    EXPECT_EQ(DescribeEvent(copy.Get()), "key 1 19 1 0.25 0.75");
    EXPECT_EQ(mouse->GetReferenceCount(), 2);

    // Copying an event without a mouse event drops the one the copy had.
    Ptr<Ro3::KeyEvent> plain(new Ro3::KeyEvent());
    copy->CopyFrom(*plain);
    EXPECT_EQ(DescribeEvent(copy.Get()), "key -1 58 0 -");
    EXPECT_EQ(copy->GetValue(), static_cast<wchar_t>(-1));
}

TEST(KeyEvent, TypesAreMadeByName)
{
    Ptr<Ro3::Object> key(Ro3::Object::New("Ro3.KeyEvent"));
    Ptr<Ro3::Object> mouse(Ro3::Object::New("Ro3.MouseEvent"));
    ASSERT_TRUE(key);
    ASSERT_TRUE(mouse);
    EXPECT_TRUE(key->IsDerived(Ro3::KeyEvent::TYPE));
    EXPECT_TRUE(key->IsDerived(Ro3::Event::TYPE));
    EXPECT_TRUE(mouse->IsDerived(Ro3::MouseEvent::TYPE));
}

} // namespace KeyEventTestLocal
