#include "render/images/FileImageDefinition.h"
#include "render/images/ImageDefinition.h"
#include "render/images/SettableImageDefinition.h"
#include "render/images/SlicedImageDefinition.h"

#include "core/objects/Stream.h"
#include "support/ObjectFileRoundTrip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ImageDefinitionTestLocal {

using namespace Ro3;
using namespace Ro3Test;

TEST(ImageDefinition, TypeTreeAndFactories)
{
    EXPECT_TRUE(FileImageDefinition::TYPE.IsDerived(StaticImageDefinition::TYPE));
    EXPECT_TRUE(SlicedImageDefinition::TYPE.IsDerived(StaticImageDefinition::TYPE));
    EXPECT_TRUE(SettableImageDefinition::TYPE.IsDerived(DynamicImageDefinition::TYPE));
    EXPECT_TRUE(DynamicImageDefinition::TYPE.IsDerived(ImageDefinition::TYPE));
    EXPECT_TRUE(ImageDefinition::TYPE.IsDerived(SceneObject::TYPE));
    EXPECT_EQ(Object::FindFactory(FileImageDefinition::TYPE) != nullptr, true);
    EXPECT_EQ(Object::FindFactory(SlicedImageDefinition::TYPE) != nullptr, true);
    EXPECT_EQ(Object::FindFactory(SettableImageDefinition::TYPE), nullptr);
    EXPECT_EQ(Object::FindFactory(ImageDefinition::TYPE), nullptr);
    EXPECT_EQ(Object::FindFactory(StaticImageDefinition::TYPE), nullptr);
    EXPECT_EQ(Object::FindFactory(DynamicImageDefinition::TYPE), nullptr);
}

TEST(FileImageDefinition, NamesUseForwardSlashes)
{
    FileImageDefinition definition("textures\\snow\\flake.dds", "textures\\snow\\flake_alpha.jpg");
    EXPECT_EQ(definition.GetImageFileName(), String("textures/snow/flake.dds"));
    EXPECT_EQ(definition.GetAlphaFileName(), String("textures/snow/flake_alpha.jpg"));
    definition.SetImageFileName("a\\b.png");
    EXPECT_EQ(definition.GetImageFileName(), String("a/b.png"));
    FileImageDefinition plain;
    EXPECT_TRUE(plain.GetImageFileName().IsEmpty());
    EXPECT_EQ(plain.GetMipmapsToOmit().GetQuantity(), 0);
}

TEST(FileImageDefinition, RecordRoundTripsAndNormalisesStoredBackslashes)
{
    Ptr<FileImageDefinition> definition(new FileImageDefinition("a.dds", ""));
    definition->SetName("def");
    definition->GetMipmapsToOmit().Append(0);
    definition->GetMipmapsToOmit().Append(2);
    Stream sizing;
    EXPECT_EQ(definition->GetDiskUsed(sizing) - definition->SceneObject::GetDiskUsed(sizing), 12 + 5 + 0 + 8);
    EXPECT_EQ(definition->GetMemoryUsed(), 5 + 0 + 8 + 50);
    std::vector<uint8_t> bytes = SaveOne(definition);
    ASSERT_FALSE(bytes.empty());
    const Ptr<Object> loaded = LoadOne(bytes);
    FileImageDefinition* copy = As<FileImageDefinition>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetImageFileName(), String("a.dds"));
    ASSERT_EQ(copy->GetMipmapsToOmit().GetQuantity(), 2);
    EXPECT_EQ(copy->GetMipmapsToOmit()[1], 2);

    // A stored name written with a backslash by another tool: "a\dds" in place
    // of "a.dds" keeps every length, so only the separator changes.
    const std::string stored = "a.dds";
    for (size_t i = 0; i + stored.size() <= bytes.size(); ++i) {
        if (std::equal(stored.begin(), stored.end(), bytes.begin() + static_cast<long>(i))) {
            bytes[i + 1] = '\\';
            break;
        }
    }
    // The record's own id is its checksum; the file loads by any id.
    const Ptr<Object> reloaded = LoadOne(bytes);
    FileImageDefinition* slashed = As<FileImageDefinition>(reloaded);
    ASSERT_NE(slashed, nullptr);
    EXPECT_EQ(slashed->GetImageFileName(), String("a/dds"));
}

TEST(FileImageDefinition, HugeOmissionCountFailsTheLoad)
{
    Ptr<FileImageDefinition> definition(new FileImageDefinition("a.dds", "b"));
    std::vector<uint8_t> bytes = SaveOne(definition);
    ASSERT_FALSE(bytes.empty());
    // The count follows the alpha name "b" (length 1); no entries follow it.
    const uint8_t alphaName[5] = {1, 0, 0, 0, 'b'};
    size_t countAt = 0;
    for (size_t i = 0; i + 5 <= bytes.size(); ++i)
        if (std::memcmp(&bytes[i], alphaName, 5) == 0)
            countAt = i + 5;
    ASSERT_NE(countAt, 0u);
    const int32_t huge = 0x10000000;
    std::memcpy(&bytes[countAt], &huge, 4);
    EXPECT_EQ(LoadOne(bytes), nullptr);
}

TEST(SettableImageDefinition, HandsOutTheImageItWasGiven)
{
    Ptr<SettableImageDefinition> definition(new SettableImageDefinition());
    EXPECT_EQ(definition->GetImage(), nullptr);
    EXPECT_FALSE(definition->LoadsInBackground());
    Ptr<Image> image(new Image(Image::RGB8, 2, 2, 1, 1, 1, "x", false));
    definition->SetImage(image);
    EXPECT_EQ(image->GetReferenceCount(), 2);
    definition->SetImage(image);
    EXPECT_EQ(image->GetReferenceCount(), 2);
    EXPECT_EQ(definition->GetImage().Get(), image.Get());
    definition->SetImage(nullptr);
    EXPECT_EQ(image->GetReferenceCount(), 1);
    // It stores nothing of its own.
    Stream sizing;
    EXPECT_EQ(definition->GetDiskUsed(sizing), definition->SceneObject::GetDiskUsed(sizing));
}

TEST(SlicedImageDefinition, RecordKeepsTheRectangleNotTheSource)
{
    Ptr<FileImageDefinition> source(new FileImageDefinition("big.png", ""));
    Ptr<SlicedImageDefinition> slice(new SlicedImageDefinition(256, 512, 128, 64, source));
    Stream sizing;
    EXPECT_EQ(slice->GetDiskUsed(sizing) - slice->SceneObject::GetDiskUsed(sizing), 16);
    const Ptr<Object> loaded = LoadOne(SaveOne(slice));
    SlicedImageDefinition* copy = As<SlicedImageDefinition>(loaded);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetX(), 256);
    EXPECT_EQ(copy->GetY(), 512);
    EXPECT_EQ(copy->GetWidth(), 128);
    EXPECT_EQ(copy->GetHeight(), 64);
    EXPECT_EQ(copy->GetSource(), nullptr);
}

} // namespace ImageDefinitionTestLocal
