#pragma once

// Prompts for the editors' tests: every message is recorded, questions are
// answered from a list, input boxes and file dialogs from lists, and modal
// windows are handed to a callback instead of waiting for a click.

#include "ui/recordingprompts.h"

namespace ktv::barstation::test {

using RecordingEditorPrompts = ui::RecordingPrompts;

}  // namespace ktv::barstation::test
