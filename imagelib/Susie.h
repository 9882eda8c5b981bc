// The Susie plug-in bridge: each call loads a plug-in by its full path, calls one entry point
// and unloads it again. Nothing is kept between calls. The plug-in convention (types, the two
// picture blocks and who frees them) is in SusiePlugin.h.
#pragma once

#include "KavrelApi.h"
#include "SusiePlugin.h"

// Results common to the three calls; any other value is the plug-in's own.
constexpr int32_t kSpiCannotLoad = -2;   // not a loadable shared object, or no full path
constexpr int32_t kSpiNoEntryPoint = -3; // the plug-in lacks the entry point

// GetPluginInfo(infoNo, buf, bufLen).
KAVREL_API int32_t SpiInfo(const char* pluginPath, int32_t infoNo, char* buf, int32_t bufLen);
// GetPictureInfo(fileName, 0, 0, info).
KAVREL_API int32_t SpiPicInfo(const char* pluginPath, const char* fileName, SusieInfoRec* info);
// GetPicture(fileName, 0, 0, infoBlock, bitsBlock, no progress routine, 0). On success the two
// blocks are the caller's, to be freed with free().
KAVREL_API int32_t SpiPicDraw(const char* pluginPath, const char* fileName, void** infoBlock, void** bitsBlock);
