#pragma once

// Prompts for the set-up tool's tests: every message is recorded, Yes/No
// questions are answered from a list (Yes when the list runs out) and modal
// dialogs are handed to a callback instead of waiting for a click.

#include "ui/recordingprompts.h"

using RecordingPrompts = ktv::ui::RecordingPrompts;
