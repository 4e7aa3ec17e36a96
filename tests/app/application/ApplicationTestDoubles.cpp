/*
 * Holds the parts of the test doubles that need full type definitions or manage something: the
 * profile document, the application configuration and the swapped key event reader.
 */
#include "app/application/ApplicationTestDoubles.h"

#include "app/application/ServiceFactories.h"
#include "app/config/AppConfig.h"

#include <tinyxml.h>

namespace Ro3Test {

RO3_IMPLEMENT_RTTI(JournalMode, "Test.JournalMode", Ro3::Mode);
RO3_IMPLEMENT_RTTI(TestInputKeyEvent, "Test.InputKeyEvent", Ro3::Event);

void JournalMode::Update(double frameTime)
{
    // The time is cut to four characters, not rounded: 0.016 becomes 0.016000 and is written as
    // 0.01.
    journal.push_back("update:" + name + ":" + std::to_string(frameTime).substr(0, 4));
}

TestProfileConfig::~TestProfileConfig()
{
    delete document;
}

bool TestProfileConfig::Load(TiXmlDocument* loaded)
{
    // The object owns its document, so the earlier one is freed before the new one is kept.
    // Passing the same document twice would leave a dangling pointer.
    delete document;
    document = loaded;
    return true;
}

Ro3::AppConfig* TestApplication::CreateAppConfig(TiXmlDocument* document)
{
    return new Ro3::AppConfig(document);
}

KeyEventReaderScope::KeyEventReaderScope() : mPrevious(Ro3::GetServiceFactories().keyEventReader)
{
    Ro3::GetServiceFactories().keyEventReader = [](const Ro3::Event& event, Ro3::KeyEventFields& fields) {
        const auto* key = dynamic_cast<const TestInputKeyEvent*>(&event);
        // Events of other types are turned down and leave the fields untouched.
        if (key == nullptr)
            return false;
        fields.device = key->device;
        fields.key = key->key;
        fields.value = key->value;
        fields.state = key->state;
        return true;
    };
}

KeyEventReaderScope::~KeyEventReaderScope()
{
    Ro3::GetServiceFactories().keyEventReader = mPrevious;
}

} // namespace Ro3Test
