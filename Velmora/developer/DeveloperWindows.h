#pragma once
// The developer windows the main presenter makes: the event stream, the
// document records, the usage events, the browser extension's messages, the
// upload queue and the audio upload.
#include "Velmora/developer/AudioTranscriptionPanel.h"
#include "Velmora/developer/DORListWindow.h"
#include "Velmora/developer/DeveloperWindow.h"
#include "Velmora/developer/EventStreamWindow.h"
#include "Velmora/developer/ExtensionDebugPanel.h"
#include "Velmora/developer/TelemetryPanel.h"
#include "Velmora/developer/UploadQueueStreamWindow.h"

