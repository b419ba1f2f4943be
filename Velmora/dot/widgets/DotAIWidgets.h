#pragma once
// The AI widgets of the dot's card: the summary, the highlighter's operations
// and answers, the turn-off page and text generation with references.
#include "Velmora/dot/widgets/HighlighterViews.h"
#include "Velmora/dot/widgets/SummarizeWidget.h"
#include "Velmora/dot/widgets/TurnOffInvokedWidget.h"
#include "Velmora/dot/widgets/ZidozerivViews.h"
