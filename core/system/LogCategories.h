#pragma once
// The log categories of the game, each with its default level. "default" is the
// category of the unnamed logging operations (DefaultLogCategory in core/system/Log.h).
#include "core/system/Log.h"

namespace Ro3 {

extern LogCategory gLogHud;
extern LogCategory gLogStatechange;
extern LogCategory gLogSendstatistics;
extern LogCategory gLogOmrageneral;
extern LogCategory gLogOmrainput;
extern LogCategory gLogOmraoutput;
extern LogCategory gLogOmraoutputcsv;
extern LogCategory gLogXmpp;
extern LogCategory gLogImageloader;
extern LogCategory gLogProfile;
extern LogCategory gLogGui;
extern LogCategory gLogNetwork;
extern LogCategory gLogInput;
extern LogCategory gLogBoxpacker;
extern LogCategory gLogShader;
extern LogCategory gLogTexture;
extern LogCategory gLogRenderer;
extern LogCategory gLogRenderer2;
extern LogCategory gLogVideorenderer;
extern LogCategory gLogObjectsystem;
extern LogCategory gLogXml;
extern LogCategory gLogSound;
extern LogCategory gLogVideo;
extern LogCategory gLogFerix;
extern LogCategory gLogEco;
extern LogCategory gLogParticles;
extern LogCategory gLogNet;
extern LogCategory gLogBroadcast;
extern LogCategory gLogAvatar;
extern LogCategory gLogPhysics;
extern LogCategory gLogTexturestatistics;
extern LogCategory gLogLoading;

} // namespace Ro3
