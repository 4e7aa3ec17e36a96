/*
 * Defines the global log categories and their default levels. Each constructor enters its object
 * in the shared category list during static initialisation, in the order written here, and each
 * destructor takes it out again at exit. With no sink name, their lines go to the default sink.
 */
#include "core/system/LogCategories.h"

namespace Ro3 {

// Every category: no sink name, debug output on, time stamps on, wide lines.
LogCategory gLogHud("hud", 0, nullptr, true, true, true);
// Level 0, as for the entries down to "xml": only errors are written until the level is raised.
LogCategory gLogStatechange("statechange", 0, nullptr, true, true, true);
LogCategory gLogSendstatistics("sendstatistics", 0, nullptr, true, true, true);
LogCategory gLogOmrageneral("omrageneral", 0, nullptr, true, true, true);
LogCategory gLogOmrainput("omrainput", 0, nullptr, true, true, true);
LogCategory gLogOmraoutput("omraoutput", 0, nullptr, true, true, true);
LogCategory gLogOmraoutputcsv("omraoutputcsv", 0, nullptr, true, true, true);
LogCategory gLogXmpp("xmpp", 0, nullptr, true, true, true);
LogCategory gLogImageloader("imageloader", 0, nullptr, true, true, true);
LogCategory gLogProfile("profile", 0, nullptr, true, true, true);
LogCategory gLogGui("gui", 0, nullptr, true, true, true);
// Not the same category as "net" below, which has its own level; raising one leaves the other as
// it is.
LogCategory gLogNetwork("network", 0, nullptr, true, true, true);
LogCategory gLogInput("input", 0, nullptr, true, true, true);
LogCategory gLogBoxpacker("boxpacker", 0, nullptr, true, true, true);
LogCategory gLogShader("shader", 0, nullptr, true, true, true);
LogCategory gLogTexture("texture", 0, nullptr, true, true, true);
LogCategory gLogRenderer("renderer", 0, nullptr, true, true, true);
LogCategory gLogRenderer2("renderer2", 0, nullptr, true, true, true);
LogCategory gLogVideorenderer("videorenderer", 0, nullptr, true, true, true);
LogCategory gLogObjectsystem("objectsystem", 0, nullptr, true, true, true);
LogCategory gLogXml("xml", 0, nullptr, true, true, true);
// Level 1 from here to "net": warnings are written as well as errors.
LogCategory gLogSound("sound", 1, nullptr, true, true, true);
LogCategory gLogVideo("video", 1, nullptr, true, true, true);
LogCategory gLogFerix("ferix", 1, nullptr, true, true, true);
LogCategory gLogEco("eco", 1, nullptr, true, true, true);
LogCategory gLogParticles("particles", 1, nullptr, true, true, true);
LogCategory gLogNet("net", 1, nullptr, true, true, true);
// Level 2 from here on: info messages pass too, while debug messages, level 3, are still dropped.
// SetMinimumLogLevel(2) would bring the entries above up to this level and leave these unchanged.
LogCategory gLogBroadcast("broadcast", 2, nullptr, true, true, true);
LogCategory gLogAvatar("avatar", 2, nullptr, true, true, true);
LogCategory gLogPhysics("physics", 2, nullptr, true, true, true);
LogCategory gLogTexturestatistics("texturestatistics", 2, nullptr, true, true, true);
LogCategory gLogLoading("loading", 2, nullptr, true, true, true);

} // namespace Ro3
