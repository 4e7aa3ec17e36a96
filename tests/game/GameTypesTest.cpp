// The game layer's type records: every record the program has carries the
// name of its base, the ones that exist now are found by name, and only the
// streamed ones are made by type name.
#include "game/GameTypes.h"

#include "core/objects/Object.h"
#include "core/objects/Rtti.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace GameTypesTestLocal {

// A record may name a type that does not exist yet. Such a record is skipped and counted as
// missing, while one that is found must have the base its record names.
TEST(GameTypes, EveryPresentRecordDerivesFromItsBase)
{
    const auto& records = Ro3::GetGameTypeRecords();
    EXPECT_EQ(records.size(), 46u);
    std::set<std::string> names;
    int present = 0;
    for (const Ro3::GameTypeRecord& record : records) {
        // The insert reports false for a name already in the set, so a duplicate record fails
        // here.
        EXPECT_TRUE(names.insert(record.name).second) << record.name;
        const Ro3::Rtti* type = Ro3::Rtti::Find(record.name);
        if (type == nullptr)
            continue;
        ++present;
        EXPECT_STREQ(type->GetName(), record.name);
        ASSERT_NE(type->GetBase(), nullptr) << record.name;
        EXPECT_STREQ(type->GetBase()->GetName(), record.base) << record.name;
        const Ro3::Rtti* base = Ro3::Rtti::Find(record.base);
        ASSERT_NE(base, nullptr) << record.base;
        EXPECT_TRUE(type->IsDerived(*base)) << record.name;
    }
    // The program's own count of missing types must agree with this loop: with 40 of 46 present it
    // would be 6.
    EXPECT_EQ(Ro3::CountMissingGameTypes(), static_cast<int32_t>(records.size()) - present);
}

TEST(GameTypes, TheEngineRecordsTheGameDerivesFromExist)
{
    for (const char* name : {"Ro3.Appearance", "Ro3.Controls", "Ro3.GuiResource", "GameProtocol", "Physics.Material"})
        EXPECT_NE(Ro3::Rtti::Find(name), nullptr) << name;
}

TEST(GameTypes, OnlyStreamedRecordsAreMadeByName)
{
    for (const Ro3::GameTypeRecord& record : Ro3::GetGameTypeRecords()) {
        if (Ro3::Rtti::Find(record.name) == nullptr)
            continue;
        Ro3::Object* object = Ro3::Object::New(record.name);
        // For a type that is not streamed, New must return null and not an object.
        EXPECT_EQ(object != nullptr, record.streamed) << record.name;
        if (object != nullptr) {
            EXPECT_STREQ(object->GetType().GetName(), record.name);
            // Release gives up a reference, so the test takes one of its own first to keep the
            // count balanced.
            object->IncrementReferences();
            Ro3::Object::Release(object);
        }
    }
}

} // namespace GameTypesTestLocal
