#pragma once
// What the hosts that serve lower libraries (texture and shader managers) read
// of the application the process-wide system runs. They keep no state: each
// answer reads the system anew, so it holds whichever application runs now.
#include "core/text/String.h"

class TiXmlElement;

namespace Ro3 {

class AppConfig;
class Application;

// The application the process-wide system runs; null without a system or an
// application.
Application* GetSystemApplication();

// The application's property of that name; empty without an application or
// its properties.
String GetSystemApplicationProperty(const String& name);

// Sets element to what pick finds in the application's configuration (null
// when the application has no configuration); without an application, sets it
// to null and returns false.
bool GetSystemConfigElement(TiXmlElement*& element, TiXmlElement* (AppConfig::*pick)());

} // namespace Ro3
